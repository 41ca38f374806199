#ifndef LINKPARSER_PARSEWATCHDOG_H
#define LINKPARSER_PARSEWATCHDOG_H

#include <link-grammar/link-includes.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>

namespace linkparser {

// Processor time used by the calling thread.
std::chrono::nanoseconds ThreadCpuTime();

// Cuts a parse short once it has used a budget of processor time. link-grammar
// only takes a limit in whole seconds, checked while it counts linkages; this
// thread waits beside the parse and, when the parsing thread has spent its
// budget, lowers the limit of the running parse to zero, so the parse stops at
// its next check and reports its timer as expired. link-grammar reads that
// limit without a lock: an int stored by one thread and read by the other is
// all its interface offers. Budgets are processor time, not wall time, so a
// line gives the same entries on a busy machine as on an idle one. Without the
// thread (if it cannot be started) a parse keeps link-grammar's one second.
class ParseWatchdog {
public:
    static constexpr int kBackstopSeconds = 1;

    ParseWatchdog();
    ~ParseWatchdog();
    ParseWatchdog(const ParseWatchdog&) = delete;
    ParseWatchdog& operator=(const ParseWatchdog&) = delete;

    // Call right before sentence_parse, on the thread that parses, with the
    // options the parse will use.
    void Arm(Parse_Options options, std::chrono::nanoseconds budget);
    // Call right after sentence_parse.
    void Disarm();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    Parse_Options armed_ = nullptr;
    clockid_t parserClock_{};
    std::chrono::nanoseconds start_{0};
    std::chrono::nanoseconds budget_{0};
    uint64_t arming_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace linkparser

#endif
