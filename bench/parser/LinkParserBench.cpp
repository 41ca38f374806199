/*
 * Measures how long the parser takes for a single line, over the chat corpus and over random
 * noise, and reports the spread of the times as counters. Each benchmark holds a Library for its
 * whole run, since the parser is reached through free functions that keep the input and the
 * entries between calls. ParseMilliseconds times one line, and the collected times go to
 * ReportLatencies once the loop is over.
 */
#include "ChatCorpus.h"
#include "LinkParser.h"
#include "RandomLines.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ParseMilliseconds(const std::string& line) {
    const Clock::time_point start = Clock::now();
    setinput(line.c_str());
    process_word_entries(0, 1);
    benchmark::DoNotOptimize(get_word_entries()->next);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    // The fraction picks a rank without interpolation: of 1000 values, 0.5 takes index 500. The
    // min keeps a fraction of 1 on the last value.
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()));
    return values[index];
}

void ReportLatencies(benchmark::State& state, const std::vector<double>& times) {
    state.counters["median_ms"] = Percentile(times, 0.5);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
    state.counters["lines"] = static_cast<double>(times.size());
}

struct Library {
    Library() { init(); }
    ~Library() { deinit(); }
};

// Each iteration parses one line of the chat corpus, in turn.
void BM_ChatLines(benchmark::State& state) {
    const Library library;
    std::vector<double> times;
    size_t next = 0;
    for (auto _ : state) {
        const std::string line(kChatCorpus[next]);
        next = (next + 1) % std::size(kChatCorpus);
        const double ms = ParseMilliseconds(line);
        times.push_back(ms);
        // SetIterationTime wants seconds, so 5 ms goes in as 0.005; copying the line stays out of
        // the reported time.
        state.SetIterationTime(ms / 1000.0);
    }
    ReportLatencies(state, times);
}
BENCHMARK(BM_ChatLines)->Iterations(10 * std::size(kChatCorpus))->UseManualTime()->Unit(benchmark::kMillisecond);

// Each iteration parses the same 1000 random lines of 255 characters; max_ms
// is the slowest single line.
void BM_RandomLines(benchmark::State& state) {
    const Library library;
    std::mt19937 random(1234);
    std::vector<std::string> lines;
    // The four kinds take turns, 250 lines of each.
    for (int i = 0; i < 1000; ++i) lines.push_back(RandomLine(random, i % 4));
    std::vector<double> times;
    for (auto _ : state) {
        for (const std::string& line : lines) times.push_back(ParseMilliseconds(line));
    }
    ReportLatencies(state, times);
}
BENCHMARK(BM_RandomLines)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
