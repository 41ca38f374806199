#ifndef LINKPARSER_PARSEWATCHDOG_H
#define LINKPARSER_PARSEWATCHDOG_H

#include <link-grammar/link-includes.h>

#include <chrono>
#include <ctime>

namespace linkparser {

#if defined(__SANITIZE_THREAD__)
#define LINKPARSER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LINKPARSER_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LINKPARSER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LINKPARSER_ADDRESS_SANITIZER 1
#endif
#endif

// ThreadSanitizer multiplies the processor time of parses running on several
// threads many times over (its shadow memory faults in page by page, with a
// TLB flush on every processor), and AddressSanitizer several times; the
// backstops grow with them, so that they stay as far out of reach in a
// sanitized run, also on a small machine running several tests at once.
#if defined(LINKPARSER_THREAD_SANITIZER)
inline constexpr int kBudgetScale = 20;
#elif defined(LINKPARSER_ADDRESS_SANITIZER)
inline constexpr int kBudgetScale = 8;
#else
inline constexpr int kBudgetScale = 1;
#endif

// Processor time used by the calling thread.
std::chrono::nanoseconds ThreadCpuTime();

// Divides every time limit of the parser (its backstops and the line's
// deadline) by `divisor` from now on, for tests that show that no result
// depends on them; 1 unless a test sets it. Any thread.
void SetTimeLimitDivisor(int divisor);
std::chrono::nanoseconds ScaledTimeLimit(std::chrono::nanoseconds limit);

// The backstop of a parse: ends it once it has used far more processor time
// than any piece the parser's count bounds let through (see LinkGrammar.h).
// link-grammar only takes a limit in whole seconds, checked between the
// passes of its count (one pass for each number of null words); one thread,
// shared by every parser of the process, waits beside the running parses and,
// when a parsing thread has spent the backstop, lowers the limit of its parse
// to zero, so the parse stops at its next check and reports its timer as
// expired. link-grammar reads that limit without a lock: an int stored by one
// thread and read by the other is all its interface offers. The backstop is
// processor time of the parsing thread, so that load alone does not reach it.
// link-grammar's own limit counts more than the thread's time (and reading
// it costs a system call at every check), so while the thread runs a parse
// has none; without the thread (if it cannot be started) a parse keeps
// link-grammar's limit of kBackstopSeconds.
//
// A parse may also be given a wall-clock deadline (its line's), which the
// thread enforces the same way, so that a parse may run on the thread that
// waits for it. Arming wakes the thread only if it would otherwise sleep past
// the earliest moment the new parse could be cut: while it sleeps through a
// whole backstop between parses, arming a parse costs a lock and no wake-up.
// A line's deadline comes no later than its backstop would, so a line's
// linked parses (see LineParser) never have their processor time read.
//
// One object per ParseWorkspace; Arm and Disarm are called by the thread that
// parses.
class ParseWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kBackstop{10 * kBudgetScale};
    static constexpr int kBackstopSeconds = 10 * kBudgetScale;

    ParseWatchdog();  // starts the shared thread unless another parser has
    ~ParseWatchdog();
    ParseWatchdog(const ParseWatchdog&) = delete;
    ParseWatchdog& operator=(const ParseWatchdog&) = delete;

    // Whether the shared thread runs, so that a deadline given to Arm is kept.
    static bool Running();

    // Call right before the parse, with the options it will use and the
    // moment after which it is to be cut whatever its processor time.
    void Arm(Parse_Options options, Clock::time_point deadline = Clock::time_point::max());
    // Call right after it. Returns whether a backstop or the deadline cut it.
    bool Disarm();

private:
    friend class WatchdogThread;

    // Guarded by the shared thread's mutex.
    Parse_Options armed_ = nullptr;
    clockid_t parserClock_{};
    std::chrono::nanoseconds start_{0};  // read only if timed_
    std::chrono::nanoseconds budget_{0};
    bool timed_ = false;  // whether the budget can be spent before the deadline
    Clock::time_point deadline_ = Clock::time_point::max();
    bool cut_ = false;
};

}  // namespace linkparser

#endif
