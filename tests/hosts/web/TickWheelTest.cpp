// The wheel that holds the conversations' next ticks: every timer fires once,
// never early, whichever thread added it and however far ahead; a target
// that has gone is skipped; a stopped wheel lets its io_context finish.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "TickWheel.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Recorder : web::Ticking {
    struct Fired {
        Clock::time_point at;
        Clock::time_point when;
        std::uint64_t generation;
    };
    void Due(Clock::time_point at, std::uint64_t generation) override {
        const std::lock_guard<std::mutex> lock(mutex);
        fired.push_back({at, Clock::now(), generation});
    }
    std::size_t Count() {
        const std::lock_guard<std::mutex> lock(mutex);
        return fired.size();
    }
    std::mutex mutex;
    std::vector<Fired> fired;
};

// Runs the io_context on two threads, as the server's network threads do,
// until the wheel is stopped and the guard let go.
struct Running {
    Running() : guard(boost::asio::make_work_guard(io)) {
        for (int i = 0; i < 2; ++i) threads.emplace_back([this] { io.run(); });
    }
    ~Running() {
        guard.reset();
        for (std::thread& thread : threads) thread.join();
    }
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard;
    std::vector<std::thread> threads;
};

bool WaitFor(const std::function<bool()>& done, Clock::duration longest = 10s) {
    const auto until = Clock::now() + longest;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A small wheel (16 slots of 1 ms), so that many timers lie several turns
// ahead; some are already due when added; four threads add at once.
TEST(TickWheel, FiresEveryTimerOnceAndNeverEarly) {
    Running running;
    web::TickWheel wheel(running.io, 1ms, 16);
    const auto target = std::make_shared<Recorder>();
    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t)
        adders.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            std::uniform_int_distribution<int> ahead(-5, 120);
            for (int i = 0; i < kEach; ++i) {
                wheel.Add(Clock::now() + std::chrono::milliseconds(ahead(random)), target,
                          static_cast<std::uint64_t>(t * kEach + i));
                if (i % 50 == 0) std::this_thread::sleep_for(3ms);  // the wheel turns meanwhile
            }
        });
    for (std::thread& adder : adders) adder.join();
    ASSERT_TRUE(WaitFor([&] { return target->Count() == kThreads * kEach; })) << target->Count() << " fired";
    std::this_thread::sleep_for(20ms);
    std::vector<bool> seen(kThreads * kEach);
    for (const Recorder::Fired& fired : target->fired) {
        EXPECT_GE(fired.when, fired.at) << "fired early";
        ASSERT_LT(fired.generation, seen.size());
        EXPECT_FALSE(seen[fired.generation]) << "fired twice: " << fired.generation;
        seen[fired.generation] = true;
    }
    EXPECT_EQ(target->fired.size(), seen.size());
    EXPECT_EQ(wheel.Size(), 0u);
    wheel.Stop();
}

TEST(TickWheel, SkipsTargetsThatHaveGoneAndStopsWithTimersPending) {
    std::atomic<bool> ran{false};
    auto kept = std::make_shared<Recorder>();
    {
        boost::asio::io_context io;
        web::TickWheel wheel(io, 1ms, 64);
        auto gone = std::make_shared<Recorder>();
        wheel.Add(Clock::now() + 5ms, gone, 1);
        wheel.Add(Clock::now() + 10ms, kept, 2);
        wheel.Add(Clock::now() + 1h, kept, 3);  // never reached: the wheel stops first
        gone.reset();
        std::thread runner([&] {
            io.run();  // returns only once the wheel has stopped
            ran = true;
        });
        ASSERT_TRUE(WaitFor([&] { return kept->Count() == 1; }));
        EXPECT_FALSE(ran);
        wheel.Stop();
        wheel.Add(Clock::now(), kept, 4);  // after the stop: dropped
        runner.join();
    }
    EXPECT_TRUE(ran);
    ASSERT_EQ(kept->fired.size(), 1u);
    EXPECT_EQ(kept->fired[0].generation, 2u);
}

}  // namespace
