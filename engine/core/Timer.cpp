#include "core/Timer.h"

#include <atomic>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define KOVA_HAVE_TSC 1
#endif

namespace kova {

uint64_t ReadTicks() {
#if defined(KOVA_HAVE_TSC)
    return __rdtsc();
#else
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
#endif
}

namespace {
std::atomic<bool> calibrated{false};
}

const Timer& CalibratedTimer() {
    // Calibrating while the library loads would make every program, even one
    // asked only for --help, wait a second before main.
    static const Timer prototype = [] {
        Timer t(1000);
        calibrated.store(true, std::memory_order_release);
        return t;
    }();
    return prototype;
}

bool TimerCalibrated() { return calibrated.load(std::memory_order_acquire); }

}  // namespace kova

Timer::Timer(int calibrationMs) {
    overhead = 0;
    Start();
    Stop();
    overhead = elapsed;
    Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(calibrationMs));
    Stop();
    ticksPerSecond = calibrationMs > 0 ? static_cast<uint64_t>(static_cast<double>(elapsed) * 1000.0 / calibrationMs) : 0;
}

void Timer::Start() { start = kova::ReadTicks(); }

uint64_t Timer::Stop() {
    // An interval shorter than the calibrated overhead reads as 0 rather than
    // wrapping round to an absurd duration.
    const uint64_t interval = kova::ReadTicks() - start;
    elapsed = interval > overhead ? interval - overhead : 0;
    return elapsed;
}

double Timer::Seconds() const {
    if (ticksPerSecond == 0) return 0.0;
    return static_cast<double>(elapsed * 1000000ull / ticksPerSecond) * 1e-6;
}
