// Engines assembled from only the components a generation test exercises.
#ifndef KOVA_TESTS_GENERATION_SUPPORT_H
#define KOVA_TESTS_GENERATION_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include <kova/KovaEngine.h>

#include "core/Random.h"
#include "estimators/Estimators.h"
#include "generation/ActionGenerators.h"
#include "memory/Indices.h"
#include "memory/Memory.h"
#include "spaces/StateSpaces.h"

struct TestEngine : KovaEngine {
    TestEngine() : KovaEngine(BareTag{}) {}

    // Memory and the nine indices, all empty.
    void AddMemoryAndIndices() {
        memory = new Memory(*this);
        indices = new Indices(*this);
        if (indices->size() < kIndexCount) indices->resize(kIndexCount);
        for (Index& index : *indices) index.current = nullptr;
    }

    // Spaces of the given sizes in place of the catalogue, every belief 0.
    void AddTestSpaces(const std::vector<int>& stateCounts) {
        spaces = new StateSpaces(*this);
        for (StateSpace* s : *spaces) delete s;
        spaces->clear();
        for (int n : stateCounts) {
            spaces->push_back(new StateSpace(n));
            for (int k = 0; k < n; ++k) spaces->back()->belief.At(0, k) = 0.0f;
        }
    }

    Index& At(int index) { return (*indices)[static_cast<size_t>(index)]; }
    float& Belief(int space, int state) { return (*spaces)[static_cast<size_t>(space)]->belief.At(0, state); }
};

// An action stage over a tree the test builds itself.
struct TestGenerators : ActionGenerators {
    explicit TestGenerators(KovaEngine& engine) : ActionGenerators(engine, BareTag{}) {}
};

// How many draws of the engine's generator fn takes when started from seed.
inline int DrawsTaken(unsigned seed, const std::function<void()>& fn) {
    kova::SeedRandom(seed);
    fn();
    const int next1 = kova::NextRandom();
    const int next2 = kova::NextRandom();
    kova::SeedRandom(seed);
    int previous = kova::NextRandom();
    for (int n = 0; n < 64; ++n) {
        const int current = kova::NextRandom();
        if (previous == next1 && current == next2) return n;
        previous = current;
    }
    return -1;
}

#endif
