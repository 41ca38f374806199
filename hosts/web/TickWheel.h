// The timers of every conversation's next tick, in a hashed wheel: adding a
// timer and firing it cost the same however many conversations are open, and
// one timer on the network's threads drives the lot, where a timer each put
// every tick through a queue that grows with the conversations.
#ifndef WEB_TICK_WHEEL_H
#define WEB_TICK_WHEEL_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

namespace web {

// What a wheel's timer calls when it falls due, on a network thread: it
// should hand the work to its own thread at once.
class Ticking {
public:
    virtual ~Ticking() = default;
    // `generation` is the one given to Add: a timer replaced since is stale.
    virtual void Due(std::chrono::steady_clock::time_point at, std::uint64_t generation) = 0;
};

class TickWheel {
public:
    using Clock = std::chrono::steady_clock;

    // A timer fires within `resolution` after it falls due; one that falls
    // due more than `slots` resolutions ahead waits its turns of the wheel.
    explicit TickWheel(boost::asio::io_context& io, Clock::duration resolution = std::chrono::milliseconds(1),
                       std::size_t slots = 4096);
    ~TickWheel() = default;
    TickWheel(const TickWheel&) = delete;
    TickWheel& operator=(const TickWheel&) = delete;
    TickWheel(TickWheel&&) = delete;
    TickWheel& operator=(TickWheel&&) = delete;

    // Any thread. The wheel holds `target` weakly: a conversation that has
    // gone is skipped. There is no cancel: a later Add with a new generation
    // makes the earlier one stale, and the target ignores it.
    void Add(Clock::time_point at, std::weak_ptr<Ticking> target, std::uint64_t generation);
    // Any thread: drops every timer, fires none from then on, and leaves the
    // io_context free to finish.
    void Stop();

    std::size_t Size() const;

private:
    struct Entry {
        Clock::time_point at;
        std::weak_ptr<Ticking> target;
        std::uint64_t generation;
    };
    std::int64_t SlotOf(Clock::time_point at) const;
    Clock::time_point EndOf(std::int64_t slot) const;
    void Turn();
    void ArmLocked();  // with `mutex` held, on the strand

    const Clock::duration resolution;
    const Clock::time_point origin;
    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    boost::asio::steady_timer timer;  // touched on the strand only

    mutable std::mutex mutex;
    std::vector<std::vector<Entry>> slots;
    std::vector<Entry> firing;  // reused by Turn, on the strand
    std::size_t size = 0;
    std::int64_t next = 0;       // the first slot not yet turned
    std::int64_t armedFor = -1;  // the slot the timer waits for; -1: none
    bool rearmPosted = false;
    bool stopped = false;
};

}  // namespace web

#endif
