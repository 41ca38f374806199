/*
 * Appends formatted lines to a log file opened once and kept open.
 */
#include "core/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace kova {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::FILE* LogFile() {
    // A failed open is not retried; every later line is then dropped.
    static std::unique_ptr<std::FILE, FileCloser> file(std::fopen(kTraceFileName, "a"));
    return file.get();
}

}  // namespace

void TraceWrite(const char* format, ...) {
    std::FILE* f = LogFile();
    if (!f) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    // Flushing after each line keeps it through a crash.
    std::fflush(f);
}

void TraceTimer(const char* label, double seconds) { TraceWrite("%s : %7.5f sec", label, seconds); }

}  // namespace kova
