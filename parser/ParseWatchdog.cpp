#include "ParseWatchdog.h"

#include <pthread.h>

#include <system_error>

namespace linkparser {
namespace {

// Zero if the clock cannot be read: no budget is then ever spent, and parses
// keep link-grammar's own limit.
std::chrono::nanoseconds CpuTime(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return std::chrono::nanoseconds{0};
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

std::chrono::nanoseconds ThreadCpuTime() { return CpuTime(CLOCK_THREAD_CPUTIME_ID); }

ParseWatchdog::ParseWatchdog() {
    try {
        thread_ = std::thread(&ParseWatchdog::Run, this);
    } catch (const std::system_error&) {
        // Parses then run under link-grammar's own limit.
    }
}

ParseWatchdog::~ParseWatchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void ParseWatchdog::Arm(Parse_Options options, std::chrono::nanoseconds budget) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        parse_options_set_max_parse_time(options, kBackstopSeconds);
        if (pthread_getcpuclockid(pthread_self(), &parserClock_) != 0) return;
        armed_ = options;
        start_ = CpuTime(parserClock_);
        budget_ = budget;
        ++arming_;
    }
    wake_.notify_one();
}

void ParseWatchdog::Disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = nullptr;
}

// A thread's processor time grows no faster than wall time, so sleeping for
// the budget still unspent never sleeps past its end.
void ParseWatchdog::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (armed_ == nullptr) {
            wake_.wait(lock);
            continue;
        }
        const std::chrono::nanoseconds used = CpuTime(parserClock_) - start_;
        if (used >= budget_) {
            parse_options_set_max_parse_time(armed_, 0);
            armed_ = nullptr;
            continue;
        }
        const uint64_t arming = arming_;
        wake_.wait_for(lock, budget_ - used,
                       [&] { return stop_ || arming_ != arming || armed_ == nullptr; });
    }
}

}  // namespace linkparser
