#ifndef LINKPARSER_PARSEWATCHDOG_H
#define LINKPARSER_PARSEWATCHDOG_H

#include <link-grammar/link-includes.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace linkparser {

// Cuts a parse short after a budget of milliseconds. link-grammar only takes a
// time limit in whole seconds of processor time, and checks it while it counts
// linkages; this thread waits beside the parse and, once the budget is spent,
// lowers the limit of the running parse to zero, so the parse stops at its next
// check and reports the timer as expired. link-grammar reads that limit without
// a lock: an int store by one thread, read by the other, is all its API offers.
// Without the thread (if it cannot be started) a parse keeps the one-second limit.
class ParseWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBackstopSeconds = 1;

    ParseWatchdog();
    ~ParseWatchdog();
    ParseWatchdog(const ParseWatchdog&) = delete;
    ParseWatchdog& operator=(const ParseWatchdog&) = delete;

    // Call right before sentence_parse with the options it will use.
    void Arm(Parse_Options options, Clock::duration budget);
    // Call right after sentence_parse.
    void Disarm();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    Parse_Options armed_ = nullptr;
    Clock::time_point deadline_;
    uint64_t arming_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace linkparser

#endif
