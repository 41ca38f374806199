#include "core/Timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define KOVA_HAVE_TSC 1
#endif

namespace kova {

uint64_t ReadTicks() {
#if defined(KOVA_HAVE_TSC)
    return __rdtsc();
#else
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
#endif
}

namespace {

// The designed one-second calibration runs on a thread of its own, begun by
// the first engine: nothing waits for it but an explicit CalibratedTimer().
// Never destroyed, so that the thread may finish while the process exits.
struct Calibration {
    std::once_flag begun;
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<bool> done{false};
    Timer prototype{0};
    uint64_t startTicks = 0;
    std::chrono::steady_clock::time_point startTime;
};

Calibration& State() {
    static Calibration* const state = new Calibration;
    return *state;
}

void Publish(const Timer& t) {
    Calibration& c = State();
    {
        const std::lock_guard<std::mutex> lock(c.mutex);
        c.prototype = t;
    }
    c.done.store(true, std::memory_order_release);
    c.finished.notify_all();
}

}  // namespace

void BeginCalibration() {
    Calibration& c = State();
    std::call_once(c.begun, [&c] {
        c.startTicks = ReadTicks();
        c.startTime = std::chrono::steady_clock::now();
        try {
            std::thread([] { Publish(Timer(1000)); }).detach();
        } catch (const std::system_error&) {
            Publish(Timer(1000));  // no thread to be had: calibrate here
        }
    });
}

const Timer& CalibratedTimer() {
    BeginCalibration();
    Calibration& c = State();
    std::unique_lock<std::mutex> lock(c.mutex);
    c.finished.wait(lock, [&c] { return c.done.load(std::memory_order_acquire); });
    return c.prototype;
}

bool TimerCalibrated() { return State().done.load(std::memory_order_acquire); }

Timer StartingTimer() {
    BeginCalibration();
    Timer t(0);  // the overhead of its own, no rate yet
    RefreshRate(t);
    return t;
}

void RefreshRate(Timer& t) {
    Calibration& c = State();
    if (c.done.load(std::memory_order_acquire)) {
        t.ticksPerSecond = c.prototype.ticksPerSecond;  // written once, before done
        return;
    }
    // Until then, the rate over the time the calibration has run so far.
    const uint64_t ticks = ReadTicks() - c.startTicks;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.startTime).count();
    t.ticksPerSecond = seconds >= 0.001 ? static_cast<uint64_t>(static_cast<double>(ticks) / seconds) : 0;
}

Timer::Timer(int calibrationMs) {
    overhead = 0;
    Start();
    Stop();
    overhead = elapsed;
    Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(calibrationMs));
    Stop();
    ticksPerSecond =
        calibrationMs > 0 ? static_cast<uint64_t>(static_cast<double>(elapsed) * 1000.0 / calibrationMs) : 0;
}

void Timer::Start() { start = kova::ReadTicks(); }

uint64_t Timer::Stop() {
    // An interval shorter than the calibrated overhead reads as 0 rather than
    // wrapping round to an absurd duration.
    const uint64_t interval = kova::ReadTicks() - start;
    elapsed = interval > overhead ? interval - overhead : 0;
    return elapsed;
}

double Timer::Seconds() const {
    if (ticksPerSecond == 0) return 0.0;
    return static_cast<double>(elapsed * 1000000ull / ticksPerSecond) * 1e-6;
}

}  // namespace kova
