// StateSpaces::Update over all 75 spaces, counting heap allocations made
// inside the timed loop (there must be none).
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "TestParts.h"
#include "estimators/Estimators.h"
#include "spaces/StateSpaces.h"

using namespace kova;

namespace {

struct BenchEngine : TestParts {
    BenchEngine() { AddEstimators().AddSpaces(); }
    void Set(int k, float v) { estimators->At(k).value = v; }
    void SetAll(float v) {
        for (int k = 0; k < Estimators::kCount; ++k) Set(k, v);
    }
    // The estimators that are constant whatever is said.
    void Constants() {
        Set(0, 0.001f);
        Set(1, 0.1f);
        Set(2, 1.0f);
        Set(146, 0.2f);  // "SS-silence-final"
        Set(392, 0.1f);  // "SS-fidget-machine-calm"
    }
};

class AllocationCheck {
public:
    explicit AllocationCheck(benchmark::State& state) : state_(state), before_(AllocationCount()) {}
    ~AllocationCheck() {
        const long made = AllocationCount() - before_;
        state_.counters["allocations"] = static_cast<double>(made);
        if (made != 0) state_.SkipWithError("StateSpaces::Update allocated");
    }

private:
    benchmark::State& state_;
    long before_;
};

// A conversation's rhythm, six iterations a round: the player speaks, the
// character answers (its line comes back as input), then four idle ticks. On
// each player line one more of the bound detectors fires, so over the run the
// spaces walk through their chains.
void BM_UpdateConversation(benchmark::State& state) {
    BenchEngine engine;
    engine.SetAll(0.0f);
    engine.Constants();
    const std::vector<EvidenceBinding>& bindings = engine.spaces->Bindings();
    size_t detector = 0;
    int tick = 0;

    AllocationCheck check(state);
    for (auto _ : state) {
        const bool player = tick == 0, agent = tick == 1;
        const int fired = bindings[detector].estimator;
        engine.Set(7, player || agent ? 1.0f : 0.0f);    // "SS-silence-someone-speaks"
        engine.Set(202, player ? 1.0f : 0.0f);           // "SS-monologue-p1"
        engine.Set(206, player ? 1.0f : 0.0f);           // "...-player-said-something"
        engine.Set(436, player ? 0.1f : 0.0f);           // "...-got-other"
        engine.Set(8, agent ? 1.0f : 0.0f);              // "SS-monologue-a1"
        engine.Set(404, agent ? 1.0f : 0.0f);            // "SS-thanks-response-responded"
        engine.Set(442, player || agent ? 1.0f : 0.0f);  // "SS-question-wh-object-enforcement-done"
        if (player) engine.Set(fired, 1.0f);
        engine.Constants();

        engine.spaces->Update();
        benchmark::ClobberMemory();

        if (player) engine.Set(fired, 0.0f);
        if (player) detector = (detector + 1) % bindings.size();
        tick = (tick + 1) % 6;
    }
}

// The worst case: every evidence non-zero, so every step is accepted, the
// beliefs spread over every state and every entry needs its logarithm.
void BM_UpdateAllEvidence(benchmark::State& state) {
    BenchEngine engine;
    engine.SetAll(1.0f);
    engine.Constants();
    AllocationCheck check(state);
    for (auto _ : state) {
        engine.spaces->Update();
        benchmark::ClobberMemory();
    }
}

// Only the constant estimators: most spaces discard their step.
void BM_UpdateQuiet(benchmark::State& state) {
    BenchEngine engine;
    engine.SetAll(0.0f);
    engine.Constants();
    AllocationCheck check(state);
    for (auto _ : state) {
        engine.spaces->Update();
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_UpdateConversation);
BENCHMARK(BM_UpdateQuiet);
BENCHMARK(BM_UpdateAllEvidence);
BENCHMARK_MAIN();
