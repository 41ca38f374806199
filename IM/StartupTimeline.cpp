#include "StartupTimeline.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace im::startup {

namespace {

// The start in seconds on the boot-time clock, which the kernel's start time
// is counted on; negative if /proc cannot say.
double ProcessStartSeconds() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The program's name, in parentheses, may hold spaces: count the fields
    // after its closing parenthesis. The start time is the 22nd field.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int n = 3; n <= 22; ++n)
        if (!(fields >> field)) return -1;
    const long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks) : -1;
}

double BootClockSeconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

bool Enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("KOVA_STARTUP_TIMELINE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

double MillisecondsSinceStart() {
    // Without /proc, the first call stands in for the start.
    static const double start = [] {
        const double fromKernel = ProcessStartSeconds();
        return fromKernel >= 0 ? fromKernel : BootClockSeconds();
    }();
    return (BootClockSeconds() - start) * 1000.0;
}

void Mark(const char* what) {
    if (!Enabled()) return;
    std::fprintf(stderr, "startup: %7.1f ms %s\n", MillisecondsSinceStart(), what);
}

}  // namespace im::startup
