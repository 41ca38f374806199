// The hand-off to the parse pool and back, with a job that does nothing, so
// that what is timed is the wake-up of a worker and then of the caller:
//   BM_HandOffAfterPause  a job every few milliseconds, as turns come, after
//                         the worker has fallen asleep;
//   BM_HandOffBackToBack  jobs one after the other, as the pieces of a line.
// A linked parse with its deadline ahead runs on the caller's thread instead,
// and what it pays for being cut at the deadline is the watchdog's arming and
// disarming, timed the same two ways:
//   BM_WatchdogAfterPause, BM_WatchdogBackToBack.
// Times in microseconds, median, p99 and maximum.
#include "LinkGrammar.h"
#include "ParsePool.h"
#include "ParseWatchdog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using linkparser::ParsePool;
using Clock = ParsePool::Clock;

constexpr int kJobs = 2000;

class EmptyJob final : public ParsePool::Job {
public:
    void Run(linkparser::ParseWorkspace&) override {}
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

// Times kJobs jobs, each after pause, and reports their median, p99 and
// maximum. prepare() is called before the clock starts and gives the job to
// time, called with its start; a job returning false ends the benchmark with
// an error.
template <class Prepare>
void TimeJobs(benchmark::State& state, std::chrono::microseconds pause, Prepare prepare) {
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < kJobs; ++i) {
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
            auto job = prepare();
            const Clock::time_point start = Clock::now();
            if (!job(start)) {
                state.SkipWithError("the job did not run");
                return;
            }
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    state.counters["median_us"] = Percentile(times, 0.5);
    state.counters["p99_us"] = Percentile(times, 0.99);
    state.counters["max_us"] = *std::max_element(times.begin(), times.end());
}

void HandOff(benchmark::State& state, std::chrono::microseconds pause) {
    const linkparser::SharedDictionary dictionary;  // loaded once, not by the first worker
    ParsePool& pool = ParsePool::Shared();
    TimeJobs(state, pause, [&pool] {
        return [&pool, job = std::make_shared<EmptyJob>()](Clock::time_point start) {
            return pool.Run(job, start + std::chrono::seconds(10)) == ParsePool::Result::kDone;
        };
    });
}

void BM_HandOffAfterPause(benchmark::State& state) { HandOff(state, std::chrono::milliseconds(2)); }
BENCHMARK(BM_HandOffAfterPause)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HandOffBackToBack(benchmark::State& state) { HandOff(state, std::chrono::microseconds(0)); }
BENCHMARK(BM_HandOffBackToBack)->Iterations(1)->Unit(benchmark::kMillisecond);

void Watchdog(benchmark::State& state, std::chrono::microseconds pause) {
    linkparser::ParseWatchdog watchdog;
    Parse_Options options = parse_options_create();
    TimeJobs(state, pause, [&] {
        return [&](Clock::time_point start) {
            watchdog.Arm(options, start + std::chrono::seconds(10));
            benchmark::DoNotOptimize(watchdog.Disarm());
            return true;
        };
    });
    parse_options_delete(options);
}

void BM_WatchdogAfterPause(benchmark::State& state) { Watchdog(state, std::chrono::milliseconds(2)); }
BENCHMARK(BM_WatchdogAfterPause)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WatchdogBackToBack(benchmark::State& state) { Watchdog(state, std::chrono::microseconds(0)); }
BENCHMARK(BM_WatchdogBackToBack)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
