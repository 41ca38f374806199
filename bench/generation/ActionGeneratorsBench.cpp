// The action stage of one iteration over the character's tree, for a few
// belief patterns: an early thread that speaks, an idle tick that walks the
// whole reply channel down to fidgeting, a long guessed-at sentence, silence.
#include <benchmark/benchmark.h>

#include <cstring>

#include "TestParts.h"
#include "core/Random.h"
#include "estimators/Estimators.h"
#include "generation/ActionGenerators.h"
#include "generation/OutputNodes.h"
#include "memory/Indices.h"
#include "memory/Memory.h"
#include "spaces/StateSpaces.h"
#include "trackers/Trackers.h"

using namespace kova;

namespace {

class BenchEngine : public TestParts {
public:
    BenchEngine() {
        AddAll();
        // Zeroed once AddAll has run and before any Believe call, so that the first Run sees only
        // the beliefs its case raised.
        for (StateSpace* s : *spaces) s->SetAllBeliefs(0.0f);
        (*estimators)[2].value = 1.0f;  // "true"
        (*indices)[kTheCurrentTopic].current = memory->Find("breakup");
    }

    // Sets to 1 the belief, in row 0 of the generator's space, for the state that generator stands
    // on. A label no generator carries is skipped without a message, and the case then runs
    // without that belief.
    void Believe(const char* label) {
        if (Generator* g = Find(generators->root, label)) g->space->belief.At(0, g->stateIndex) = 1.0f;
    }

private:
    // Depth-first, children in order: the first match wins if a label occurs twice, and a subtree
    // without it gives null.
    static Generator* Find(OutputNode* node, const char* label) {
        if (auto* a = dynamic_cast<Accumulator*>(node)) {
            for (OutputNode* child : a->children)
                if (Generator* g = Find(child, label)) return g;
            return nullptr;
        }
        // Unchecked cast: any node that is not an Accumulator must be a Generator, so another node
        // kind needs its own branch above.
        auto* g = static_cast<Generator*>(node);
        return std::strcmp(g->name, label) == 0 ? g : nullptr;
    }
};

// Beliefs are set once, outside the loop; whatever Run changes in the engine carries over into the
// next iteration.
void RunWith(benchmark::State& state, std::initializer_list<const char*> believed) {
    BenchEngine engine;
    for (const char* label : believed) engine.Believe(label);
    engine.random.Seed(1);
    for (auto _ : state) {
        engine.generators->Run();
        benchmark::DoNotOptimize(engine.generators->utterance.data());
    }
}

void BM_RunGreeting(benchmark::State& state) {
    RunWith(state, {"greeting:a-should-greet", "topic-management:potential-to-bind-topic"});
}
void BM_RunIdleFidget(benchmark::State& state) { RunWith(state, {"fidget-machine:fidget"}); }
void BM_RunNagForReason(benchmark::State& state) { RunWith(state, {"demand-reason:nag"}); }
void BM_RunSilent(benchmark::State& state) { RunWith(state, {}); }

BENCHMARK(BM_RunGreeting);
BENCHMARK(BM_RunIdleFidget);
BENCHMARK(BM_RunNagForReason);
BENCHMARK(BM_RunSilent);

}  // namespace

BENCHMARK_MAIN();
