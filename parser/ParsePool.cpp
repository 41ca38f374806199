#include "ParsePool.h"

#include "LinkGrammar.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace linkparser {

struct ParsePool::Worker {
    ParseWorkspace workspace;
    std::condition_variable wake;
    std::shared_ptr<Job> job;  // handed over while idle; guarded by the mutex
};

struct ParsePool::State {
    State(size_t cap, Clock::duration idleTime) : cap(cap), idleTime(idleTime) {}

    const size_t cap;
    const Clock::duration idleTime;
    std::mutex mutex;
    std::condition_variable ended;           // a worker ended
    std::deque<std::shared_ptr<Job>> queue;  // jobs no worker was free for, oldest first
    std::vector<Worker*> idle;               // last in first out: the warmest worker takes the next job
    size_t workers = 0;                      // started (or starting) and not yet ended
    bool stopping = false;
};

size_t ParsePool::DefaultCap() { return std::max<size_t>(4, size_t{2} * std::thread::hardware_concurrency()); }

ParsePool& ParsePool::Shared() {
    static ParsePool* const shared = new ParsePool(DefaultCap(), kDefaultIdleTime);
    return *shared;
}

ParsePool::ParsePool(size_t cap, Clock::duration idleTime)
    : state_(std::make_shared<State>(std::max<size_t>(cap, 1), idleTime)) {}

ParsePool::~ParsePool() {
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.stopping = true;
    for (Worker* worker : s.idle) worker->wake.notify_one();
    s.ended.wait(lock, [&] { return s.workers == 0; });
}

size_t ParsePool::Cap() const { return state_->cap; }

size_t ParsePool::Workers() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->workers;
}

ParsePool::Result ParsePool::Run(const std::shared_ptr<Job>& job, Clock::time_point deadline) {
    State& s = *state_;
    const auto handToIdle = [&] {
        Worker* const worker = s.idle.back();
        s.idle.pop_back();
        job->state_ = Job::State::kRunning;
        worker->job = job;
        worker->wake.notify_one();  // under the lock: an idle worker may end once it is released
    };
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.idle.empty()) {
        handToIdle();
    } else if (s.workers < s.cap && !s.stopping) {
        // The slot is taken under the lock, the thread started outside it.
        ++s.workers;
        job->state_ = Job::State::kRunning;
        lock.unlock();
        const bool started = Start(job);
        lock.lock();
        if (!started) {
            if (--s.workers == 0) {
                s.ended.notify_all();
                job->state_ = Job::State::kNew;
                return Result::kNoThread;
            }
            if (!s.idle.empty()) {  // one fell idle meanwhile
                handToIdle();
            } else {
                job->state_ = Job::State::kQueued;  // a running worker takes it
                s.queue.push_back(job);
            }
        }
    } else {
        job->state_ = Job::State::kQueued;
        s.queue.push_back(job);
    }
    if (job->done_.wait_until(lock, deadline, [&] { return job->state_ == Job::State::kDone; })) return Result::kDone;
    if (job->state_ == Job::State::kRunning) return Result::kLate;
    s.queue.erase(std::find(s.queue.begin(), s.queue.end(), job));
    job->state_ = Job::State::kWithdrawn;
    return Result::kWithdrawn;
}

bool ParsePool::Wait(Job& job, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return job.done_.wait_until(lock, deadline, [&] { return job.state_ != Job::State::kRunning; });
}

bool ParsePool::Start(const std::shared_ptr<Job>& job) {
    try {
        auto worker = std::make_unique<Worker>();
        std::thread(&ParsePool::Work, state_, std::move(worker), job).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Detached: nothing joins a worker, so exit never waits for one; what it uses
// is its own or shared with it (`state` is the thread's own copy).
void ParsePool::Work(const std::shared_ptr<State>& state, std::unique_ptr<Worker> worker, std::shared_ptr<Job> job) {
    State& s = *state;
    std::unique_lock<std::mutex> lock(s.mutex);
    // Takes the oldest queued job, or else joins the idle list; false if the
    // pool is stopping.
    const auto next = [&] {
        if (!s.queue.empty()) {
            job = std::move(s.queue.front());
            s.queue.pop_front();
            job->state_ = Job::State::kRunning;
            return true;
        }
        if (s.stopping) return false;
        s.idle.push_back(worker.get());
        return true;
    };
    while (true) {
        if (job) {
            lock.unlock();
            job->Run(worker->workspace);
            lock.lock();
            job->state_ = Job::State::kDone;
            // Before the caller wakes, so that its next job (the line's next
            // piece) finds this worker idle rather than starting another.
            std::shared_ptr<Job> done;
            done.swap(job);
            const bool more = next();
            lock.unlock();
            done->done_.notify_all();  // after the unlock, so that the caller wakes to a free mutex
            done.reset();              // a job left behind is freed here, outside the lock
            lock.lock();
            if (!more) break;
            if (job) continue;
        } else if (!next()) {
            break;
        } else if (job) {
            continue;
        }
        worker->wake.wait_for(lock, s.idleTime, [&] { return worker->job != nullptr || s.stopping; });
        if (worker->job) {  // whoever handed it over took this worker off the idle list
            job = std::move(worker->job);
            continue;
        }
        s.idle.erase(std::find(s.idle.begin(), s.idle.end(), worker.get()));
        break;
    }
    // The workspace goes before the worker counts as ended, so that a pool
    // destroyed after that holds nothing of it.
    lock.unlock();
    worker.reset();
    lock.lock();
    if (--s.workers == 0) s.ended.notify_all();
}

}  // namespace linkparser
