#include "ParseWatchdog.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace linkparser {
namespace {

// Zero if the clock cannot be read: no budget is then ever spent, and parses
// keep link-grammar's own limit.
std::chrono::nanoseconds CpuTime(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return std::chrono::nanoseconds{0};
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// link-grammar's own limit while the watchdog runs: none. With any limit set,
// link-grammar reads the processor time of the whole process (a system call
// that visits every thread) each time it checks its limit, several times a
// parse; with none it reads no clock until the watchdog sets the limit to 0,
// and the next check then finds it spent.
constexpr int kNoLimit = -1;

std::atomic<int> timeLimitDivisor{1};

}  // namespace

void SetTimeLimitDivisor(int divisor) { timeLimitDivisor.store(std::max(divisor, 1)); }

std::chrono::nanoseconds ScaledTimeLimit(std::chrono::nanoseconds limit) { return limit / timeLimitDivisor.load(); }

std::chrono::nanoseconds ThreadCpuTime() { return CpuTime(CLOCK_THREAD_CPUTIME_ID); }

// The thread behind every ParseWatchdog of the process: it runs while at
// least one exists. Never destroyed, so that a parser still alive at exit
// finds it.
class WatchdogThread {
public:
    static WatchdogThread& Get() {
        static WatchdogThread* const shared = new WatchdogThread;
        return *shared;
    }

    bool Running() const { return running_.load(std::memory_order_acquire); }

    void Join() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++users_;
        if (thread_.joinable()) return;
        try {
            thread_ = std::thread(&WatchdogThread::Run, this, generation_);
            running_.store(true, std::memory_order_release);
        } catch (const std::system_error&) {
            // Parses then run under link-grammar's own limit.
        }
    }

    void Leave() {
        std::thread finished;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--users_ > 0 || !thread_.joinable()) return;
            ++generation_;
            running_.store(false, std::memory_order_release);
            finished = std::move(thread_);
        }
        wake_.notify_all();
        finished.join();
    }

    void Arm(ParseWatchdog& watchdog, Parse_Options options, ParseWatchdog::Clock::time_point deadline) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            watchdog.cut_ = false;
            if (!thread_.joinable() || pthread_getcpuclockid(pthread_self(), &watchdog.parserClock_) != 0) {
                const auto seconds = ScaledTimeLimit(std::chrono::seconds(ParseWatchdog::kBackstopSeconds));
                parse_options_set_max_parse_time(
                    options,
                    std::max(1, static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(seconds).count())));
                return;
            }
            parse_options_set_max_parse_time(options, kNoLimit);
            watchdog.armed_ = options;
            watchdog.budget_ = ScaledTimeLimit(ParseWatchdog::kBackstop);
            watchdog.deadline_ = deadline;
            // Processor time grows no faster than wall time: the budget cannot
            // be spent before now + budget. A deadline no later than that
            // always cuts first, so the parse's processor time is not read
            // (a system call that locks the processor's run queue).
            const auto now = ParseWatchdog::Clock::now();
            watchdog.timed_ = deadline - now > watchdog.budget_;
            if (watchdog.timed_) watchdog.start_ = CpuTime(watchdog.parserClock_);
            armed_.push_back(&watchdog);
            const auto earliest = watchdog.timed_ ? now + watchdog.budget_ : deadline;
            if (earliest < wakeAt_) {
                ++changes_;
                wake = true;
            }
        }
        if (wake) wake_.notify_all();
    }

    bool Disarm(ParseWatchdog& watchdog) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (watchdog.armed_ != nullptr) {
            watchdog.armed_ = nullptr;
            armed_.erase(std::find(armed_.begin(), armed_.end(), &watchdog));
        }
        return watchdog.cut_;
    }

private:
    // Sleeps until the earliest moment a parse could have spent its budget or
    // reached its deadline: a thread's processor time grows no faster than
    // wall time, so sleeping for the smallest budget still unspent never
    // sleeps past its end. With nothing armed it sleeps a whole backstop,
    // which no parse armed meanwhile can spend before it wakes.
    // A thread runs until the generation moves on; a new one may start before
    // the old one has seen that.
    void Run(uint64_t generation) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (generation_ == generation) {
            const auto now = ParseWatchdog::Clock::now();
            std::chrono::nanoseconds sleep = ScaledTimeLimit(ParseWatchdog::kBackstop);
            for (size_t i = 0; i < armed_.size();) {
                ParseWatchdog& watchdog = *armed_[i];
                const std::chrono::nanoseconds used =
                    watchdog.timed_ ? CpuTime(watchdog.parserClock_) - watchdog.start_ : std::chrono::nanoseconds{0};
                if (used >= watchdog.budget_ || now >= watchdog.deadline_) {
                    parse_options_set_max_parse_time(watchdog.armed_, 0);
                    watchdog.armed_ = nullptr;
                    watchdog.cut_ = true;
                    armed_.erase(armed_.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                sleep = std::min(sleep, watchdog.budget_ - used);
                if (watchdog.deadline_ - now < sleep) sleep = watchdog.deadline_ - now;
                ++i;
            }
            wakeAt_ = now + sleep;
            const uint64_t changes = changes_;
            wake_.wait_for(lock, sleep, [&] { return generation_ != generation || changes_ != changes; });
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<ParseWatchdog*> armed_;
    uint64_t changes_ = 0;  // counts armings that end the sleep
    ParseWatchdog::Clock::time_point wakeAt_ = ParseWatchdog::Clock::time_point::min();  // the sleep's end
    std::atomic<bool> running_{false};
    int users_ = 0;
    uint64_t generation_ = 0;
    std::thread thread_;
};

ParseWatchdog::ParseWatchdog() { WatchdogThread::Get().Join(); }

ParseWatchdog::~ParseWatchdog() { WatchdogThread::Get().Leave(); }

bool ParseWatchdog::Running() { return WatchdogThread::Get().Running(); }

void ParseWatchdog::Arm(Parse_Options options, Clock::time_point deadline) {
    WatchdogThread::Get().Arm(*this, options, deadline);
}

bool ParseWatchdog::Disarm() { return WatchdogThread::Get().Disarm(*this); }

}  // namespace linkparser
