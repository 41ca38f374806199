// One estimator update over a parsed player line, with the spaces and the
// indices in place; operator new is counted across the timed updates. The
// steady case repeats the same input; the alternating one gives the line to
// the player and to the character in turn (the speaker's lexicon lookup is
// timed with it), so that some fifty estimators change and are written each
// time.
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "TestParts.h"
#include "estimators/Estimators.h"
#include "input/InputAnalyzer.h"
#include "memory/Indices.h"
#include "memory/Memory.h"
#include "spaces/StateSpaces.h"

using namespace kova;

namespace {

struct BenchEngine : TestParts {
    BenchEngine() {
        AddEstimators().AddSpaces();
        (*indices)[kTheTopic].current = memory->Find("agent-lazy");
        (*indices)[kTheCurrentTopic].current = memory->Find("laziness");
        (*indices)[kTheAgent].current = memory->Find("agent");
    }
};

void EstimatorsUpdate(benchmark::State& state, bool alternate) {
    BenchEngine engine;
    engine.input->SetSpeaker("dumper-name");
    engine.input->SetEmote("says");
    engine.input->ParseText("i think we need some time apart, it's not you, it's me", 0, 1);
    engine.estimators->Update();

    const char* const speakers[2] = {"dumper-name", "Orvel"};
    int turn = 0;
    const long before = AllocationCount();
    for (auto _ : state) {
        if (alternate) engine.input->SetSpeaker(speakers[turn ^= 1]);
        engine.estimators->Update();
        benchmark::ClobberMemory();
    }
    const long during = AllocationCount() - before;
    state.counters["tokens"] = engine.input->sentence.tokenCount;
    state.counters["allocations"] = static_cast<double>(during);
    if (during != 0) state.SkipWithError("Estimators::Update allocated");
}
BENCHMARK_CAPTURE(EstimatorsUpdate, steady, false);
BENCHMARK_CAPTURE(EstimatorsUpdate, alternating, true);

}  // namespace

BENCHMARK_MAIN();
