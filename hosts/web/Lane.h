// One conversation's handlers, run one at a time and in order, on two pools:
// the quick one for everything that does not parse (silent ticks, the
// page's messages, idle checks), the turn pool for a tick that may parse.
// With one pool for both, every tick queued behind the parses in flight, and
// the pool's timers were looked at only when a thread reached them in that
// queue: near the pool's capacity the ticks fell behind by both waits.
#ifndef WEB_LANE_H
#define WEB_LANE_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/thread_pool.hpp>

namespace web {

class Lane : public std::enable_shared_from_this<Lane> {
public:
    // How many lanes have work queued or running; the hub waits for none
    // before it stops the pools, since a lane moves between them.
    struct Busy {
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t lanes = 0;
        void Add();
        void Done();
        void WaitIdle();
    };

    Lane(boost::asio::thread_pool& quick, boost::asio::thread_pool& heavy, Busy& busy);
    ~Lane() = default;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;
    Lane(Lane&&) = delete;
    Lane& operator=(Lane&&) = delete;

    // Any thread: runs `handler` after everything posted before it, on the
    // turn pool if it is `heavy` (it parses), else on the quick one.
    template <typename F>
    void Post(F handler, bool heavy = false) {
        Add(Task(std::move(handler)), heavy);
    }
    // From a handler of this lane only: runs `handler` next, before anything
    // else queued, on the turn pool.
    template <typename F>
    void Hop(F handler) {
        const std::lock_guard<std::mutex> lock(mutex);
        queue.push_front({Task(std::move(handler)), true});
    }
    // From a handler of this lane only: whether it runs on the turn pool.
    bool OnHeavy() const { return onHeavy; }

private:
    // A handler, which may hold what cannot be copied (an engine on its way).
    class Task {
    public:
        Task() = default;
        template <typename F>
        explicit Task(F f) : body(std::make_unique<Body<F>>(std::move(f))) {}
        void operator()() { body->Run(); }

    private:
        struct Base {
            virtual ~Base() = default;
            virtual void Run() = 0;
        };
        template <typename F>
        struct Body final : Base {
            explicit Body(F f) : call(std::move(f)) {}
            void Run() override { call(); }
            F call;
        };
        std::unique_ptr<Base> body;
    };
    struct Entry {
        Task handler;
        bool heavy = false;
    };
    class DrainCall;
    void Add(Task handler, bool heavy);
    // Runs the queued handlers on the pool of the first, until the queue is
    // empty or the next belongs on the other pool; a few at a time, so that
    // one busy conversation does not hold a thread from the others.
    void Drain(bool heavy);
    void Schedule(bool heavy);
    // What a Drain that will never run leaves: the queued handlers are let
    // go. They hold their conversation, which holds this lane, so kept they
    // would keep both alive for good.
    void Abandon();

    boost::asio::thread_pool& quickPool;
    boost::asio::thread_pool& turnPool;
    Busy& busy;
    std::mutex mutex;
    std::deque<Entry> queue;
    bool scheduled = false;  // a Drain is posted or running (guarded by `mutex`)
    bool onHeavy = false;    // written by the running Drain only
};

}  // namespace web

#endif
