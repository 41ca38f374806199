// "Reload content" as a writer meets it: the content folder compiled again, a
// 50-tick conversation played on it, compared with the one before and
// written out as the window shows it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ContentReload.h"
#include "ConversationReplay.h"

namespace fs = std::filesystem;

namespace {

void BM_ReloadFiftyTicks(benchmark::State& state) {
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
        const kova::reload::Outcome outcome = reload.Reload();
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
BENCHMARK(BM_ReloadFiftyTicks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
