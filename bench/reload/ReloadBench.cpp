// "Reload content" as a writer meets it: the content folder compiled again, a
// 50-tick conversation played on it, compared with the one before and
// written out as the window shows it; and with the chat window's part, which
// keeps the mind's history and the summary again to go on with the engine.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ContentReload.h"
#include "ConversationReplay.h"
#ifdef KOVA_BENCH_WINDOW
#include "ChatContinuation.h"
#endif

using namespace kova;

namespace fs = std::filesystem;

namespace {

void ReloadFiftyTicks(benchmark::State& state, bool goOn) {
    const fs::path folder = fs::temp_directory_path() / ("sundertalk-bench-reload-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(fs::path(KOVA_SOURCE_DIR) / "content/orvel", folder, fs::copy_options::recursive);
    ReplayOptions conversation;
    std::ifstream script(fs::path(KOVA_SOURCE_DIR) / "tests/hosts/holding-firm.txt");
    for (std::string line; conversation.script.size() < 50 && std::getline(script, line);)
        conversation.script.push_back(line);
    conversation.seeded = true;
    conversation.seed = 4;
    kova::reload::ContentReload reload(folder.string(), conversation);
    int ticks = 0;
    for (auto _ : state) {
#ifdef KOVA_BENCH_WINDOW
        ChatContinuation next;
        const kova::reload::Outcome outcome = reload.Reload(30, goOn ? &next : nullptr);
#else
        (void)goOn;
        const kova::reload::Outcome outcome = reload.Reload();
#endif
        if (!outcome.compiled) {
            state.SkipWithError(outcome.errors.c_str());
            break;
        }
        const std::string shown = kova::reload::TranscriptText(outcome.replay) + outcome.report;
        benchmark::DoNotOptimize(shown.data());
        ticks = outcome.replay.ticks;
    }
    state.counters["ticks"] = ticks;
    fs::remove_all(folder);
}
void BM_ReloadFiftyTicks(benchmark::State& state) { ReloadFiftyTicks(state, false); }
BENCHMARK(BM_ReloadFiftyTicks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

#ifdef KOVA_BENCH_WINDOW
// As the chat window reloads: the conversation also taken over to go on with.
void BM_ReloadFiftyTicksAndGoOn(benchmark::State& state) { ReloadFiftyTicks(state, true); }
BENCHMARK(BM_ReloadFiftyTicksAndGoOn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
#endif

}  // namespace

BENCHMARK_MAIN();
