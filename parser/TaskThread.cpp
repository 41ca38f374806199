/*
 * Runs tasks one at a time on a single thread that the first Run starts, while the caller waits
 * for the result until a deadline. Both sides meet under one mutex and one condition variable,
 * with running_ set by Run and cleared by Loop.
 */
#include "TaskThread.h"

#include <system_error>

namespace linkparser {

TaskThread::~TaskThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

TaskThread::Result TaskThread::Run(std::function<void()> task, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&TaskThread::Loop, this);
        } catch (const std::system_error&) {
            return Result::kNoThread;
        }
    }
    if (!wake_.wait_until(lock, deadline, [&] { return !running_; })) return Result::kBusy;
    task_ = std::move(task);
    running_ = true;
    wake_.notify_all();
    // A late task is not cancelled, so whatever it refers to must outlive this call.
    return wake_.wait_until(lock, deadline, [&] { return !running_; }) ? Result::kDone : Result::kLate;
}

void TaskThread::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stop_ || running_; });
        if (!running_) return;  // stopped with no task
        std::function<void()> task = std::move(task_);
        lock.unlock();
        task();
        // Done before running_ is cleared, so the captures are gone when Run returns kDone.
        task = nullptr;  // what a task left behind owns goes with it
        lock.lock();
        running_ = false;
        wake_.notify_all();
    }
}

}  // namespace linkparser
