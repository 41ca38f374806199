#include "Lane.h"

#include <utility>

#include <boost/asio/post.hpp>

namespace web {

namespace {

// Handlers a Drain runs before it gives its thread back to the pool's queue.
constexpr int kBatch = 16;

}  // namespace

void Lane::Busy::Add() {
    const std::lock_guard<std::mutex> lock(mutex);
    ++lanes;
}

void Lane::Busy::Done() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (--lanes == 0) idle.notify_all();
}

void Lane::Busy::WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [&] { return lanes == 0; });
}

Lane::Lane(boost::asio::thread_pool& quick, boost::asio::thread_pool& heavy, Busy& busy)
    : quickPool(quick), turnPool(heavy), busy(busy) {}

void Lane::Add(Task handler, bool heavy) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        queue.push_back({std::move(handler), heavy});
        if (scheduled) return;
        scheduled = true;
    }
    busy.Add();
    Schedule(heavy);
}

// A Drain posted to a pool. A pool that is destroyed with it still queued
// (posted after the pool was joined, as the journal's last saves are)
// destroys it unrun; then it abandons the lane's queue.
class Lane::DrainCall {
public:
    DrainCall(std::shared_ptr<Lane> lane, bool onTurnPool) : lane(std::move(lane)), onTurnPool(onTurnPool) {}
    DrainCall(DrainCall&&) noexcept = default;
    DrainCall(const DrainCall&) = delete;
    DrainCall& operator=(const DrainCall&) = delete;
    DrainCall& operator=(DrainCall&&) = delete;
    ~DrainCall() {
        if (lane) lane->Abandon();
    }
    void operator()() {
        const std::shared_ptr<Lane> running = std::move(lane);
        running->Drain(onTurnPool);
    }

private:
    std::shared_ptr<Lane> lane;  // empty once run or moved from
    bool onTurnPool;
};

void Lane::Schedule(bool onTurnPool) {
    boost::asio::post(onTurnPool ? turnPool : quickPool, DrainCall(shared_from_this(), onTurnPool));
}

void Lane::Abandon() {
    std::deque<Entry> dropped;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        dropped.swap(queue);
        scheduled = false;
    }
    busy.Done();
    dropped.clear();  // outside the lock: its handlers may end conversations
}

void Lane::Drain(bool onTurnPool) {
    onHeavy = onTurnPool;
    for (int run = 0;; ++run) {
        Entry next;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (queue.empty()) {
                scheduled = false;
                break;
            }
            if (queue.front().heavy != onTurnPool || run == kBatch) {
                const bool there = queue.front().heavy;
                // Still scheduled: nothing else may start a Drain meanwhile.
                Schedule(there);
                return;
            }
            next = std::move(queue.front());
            queue.pop_front();
        }
        next.handler();
    }
    busy.Done();
}

}  // namespace web
