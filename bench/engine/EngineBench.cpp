// Whole iterations over a replayed conversation, the internal stages alone
// (the interval the chat window shows), and building the components.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "BenchConversation.h"

#include <kova/IMInterface.h>
#include <kova/KovaEngine.h>

#include "LinkParser.h"
#include "generation/ActionGenerators.h"
#include "input/InputAnalyzer.h"

using namespace kova;

namespace {

class BenchEngine : public KovaEngine {
public:
    using KovaEngine::InternalProcessing;
    using KovaEngine::ProcessInput;
};

// One chat-window tick per line, the parser included; the conversation is
// replayed from a fresh engine for every pass.
void BM_ProcessGameInfo(benchmark::State& state) {
    BenchEngine engine;
    KovaEngine::SeedRandom(7);
    // The dictionary opens at the first parse: outside the measured turns.
    engine.input->ParseText("", 0, 1);
    IMInterface* link = IMInterface::GetInstance();
    link->Connect();
    char input[256];
    size_t line = 0;
    for (auto _ : state) {
        std::snprintf(input, sizeof input, "%s", kConversation[line].c_str());
        line = (line + 1) % kConversation.size();
        link->SendString(input);
        engine.ProcessGameInfo(link);
    }
    link->Disconnect();
    IMInterface::ReleaseAllInstances();
}
BENCHMARK(BM_ProcessGameInfo);

// The stages after input analysis: estimators, trackers, spaces, generation,
// timed alone (the parse between iterations is outside the measured time).
void BM_InternalProcessing(benchmark::State& state) {
    BenchEngine engine;
    KovaEngine::SeedRandom(7);
    size_t line = 0;
    for (auto _ : state) {
        const bool silent = kConversation[line].empty();
        engine.input->SetSpeaker(silent ? "" : "dumper-name");
        engine.input->SetEmote(silent ? "" : "says");
        engine.input->ParseText(kConversation[line].c_str(), 0, 1);
        line = (line + 1) % kConversation.size();
        const auto start = std::chrono::steady_clock::now();
        engine.InternalProcessing();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}
BENCHMARK(BM_InternalProcessing)->UseManualTime();

// The same stages iterated back to back on one parsed line, caches warm: the
// difference to the case above is what the parser's pass through memory costs.
void BM_InternalProcessingWarm(benchmark::State& state) {
    BenchEngine engine;
    KovaEngine::SeedRandom(7);
    engine.input->SetSpeaker("dumper-name");
    engine.input->SetEmote("says");
    engine.input->ParseText("i think we should break up", 0, 1);
    for (auto _ : state) engine.InternalProcessing();
}
BENCHMARK(BM_InternalProcessingWarm);

// Filling the sentence from a parsed 20-word line: the stems, the lexicon
// look-ups and the code bits of every word.
void BM_FillSentence(benchmark::State& state) {
    BenchEngine engine;
    const char* const words[] = {"look", "i've",    "thought", "about", "this", "a",      "lot",
                                 "and",  "i",       "really",  "think", "we",   "should", "break",
                                 "up",   "because", "you're",  "lazy",  "and",  "boring"};
    std::vector<WordEntry> entries(std::size(words) + 1);
    for (size_t i = 0; i < entries.size(); ++i) {
        WordEntry& e = entries[i];
        std::snprintf(e.text, sizeof e.text, "%s", i ? words[i - 1] : "");
        e.classCode = i % 2 ? 'v' : 'n';
        e.roleCode = i % 3 ? 'a' : 'c';
        e.next = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    }
    for (auto _ : state) {
        engine.input->FillSentence(entries.data());
        benchmark::DoNotOptimize(engine.input->sentence.tokens[19].mask);
    }
}
BENCHMARK(BM_FillSentence);

// Building an engine: every component and its catalogue, without the timer
// calibration (paid once per process) or the parser's dictionary, which is
// opened at the first parse.
void BM_BuildComponents(benchmark::State& state) {
    for (auto _ : state) {
        KovaEngine engine;
        benchmark::DoNotOptimize(engine.generators);
    }
}
BENCHMARK(BM_BuildComponents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
