#ifndef LINKPARSER_TASKTHREAD_H
#define LINKPARSER_TASKTHREAD_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace linkparser {

// Runs one task at a time on a thread of its own, so that the caller can stop
// waiting for a task that overruns: nothing inside link-grammar can be
// interrupted, but a caller can leave it behind. A task left behind runs to
// its end and must own whatever it uses; the next task waits for it.
class TaskThread {
public:
    using Clock = std::chrono::steady_clock;
    enum class Result {
        kDone,     // the task ran to its end by the deadline
        kLate,     // the task is still running; it goes on alone
        kBusy,     // a task left behind still runs; this one was not started
        kNoThread  // the thread could not be started; the task was not run
    };

    TaskThread() = default;
    // Waits for a task left behind to end.
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    Result Run(std::function<void()> task, Clock::time_point deadline);

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> task_;  // the task waiting to run or running
    bool running_ = false;        // task_ is set and has not ended
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace linkparser

#endif
