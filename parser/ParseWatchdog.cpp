#include "ParseWatchdog.h"

#include <system_error>

namespace linkparser {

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

void ParseWatchdog::Arm(Parse_Options options, Clock::duration budget) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        parse_options_set_max_parse_time(options, kBackstopSeconds);
        armed_ = options;
        deadline_ = Clock::now() + budget;
        ++arming_;
    }
    wake_.notify_one();
}

void ParseWatchdog::Disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = nullptr;
}

void ParseWatchdog::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (armed_ == nullptr) {
            wake_.wait(lock);
            continue;
        }
        const uint64_t arming = arming_;
        const Clock::time_point deadline = deadline_;
        if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && armed_ != nullptr &&
            arming_ == arming) {
            parse_options_set_max_parse_time(armed_, 0);
            armed_ = nullptr;
        }
    }
}

}  // namespace linkparser
