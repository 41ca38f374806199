// Trace points of the engine. The delivered build compiles them out entirely:
// no argument is evaluated and nothing is formatted. A development build
// (CMake option KOVA_TRACE) writes them to "kova engine log.txt".
#ifndef KOVA_CORE_TRACE_H
#define KOVA_CORE_TRACE_H

namespace kova {

// Appends one formatted line to the log file, opening it on first use.
void TraceWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A labelled timer line, the timer's elapsed time in seconds.
void TraceTimer(const char* label, double seconds);

inline constexpr const char* kTraceFileName = "kova engine log.txt";

#if defined(KOVA_TRACE_ENABLED)
#define KOVA_TRACE(...) ::kova::TraceWrite(__VA_ARGS__)
#define KOVA_TRACE_TIMER(label, timer) ::kova::TraceTimer((label), (timer).Seconds())
#else
#define KOVA_TRACE(...) ((void)0)
#define KOVA_TRACE_TIMER(label, timer) ((void)0)
#endif

}  // namespace kova

#endif
