// Engines assembled from only the components a generation test exercises.
#ifndef KOVA_TESTS_GENERATION_SUPPORT_H
#define KOVA_TESTS_GENERATION_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "TestParts.h"

struct TestEngine : TestParts {
    // Memory and the nine indices, all empty.
    void AddMemoryAndIndices() {
        AddMemory().AddIndices();
        for (kova::Index& index : *indices) index.current = nullptr;
    }

    // Spaces of the given sizes in place of the catalogue, every belief 0.
    void AddTestSpaces(const std::vector<int>& stateCounts) {
        if (!estimators) AddEstimators();
        AddSpaces();
        for (kova::StateSpace* s : *spaces) delete s;
        spaces->clear();
        for (int n : stateCounts) {
            spaces->push_back(new kova::StateSpace(n));
            for (int k = 0; k < n; ++k) spaces->back()->belief.At(0, k) = 0.0f;
        }
        spaces->FillBeliefView(beliefs);
    }

    kova::Index& At(int index) { return (*indices)[static_cast<size_t>(index)]; }
    float& Belief(int space, int state) { return (*spaces)[static_cast<size_t>(space)]->belief.At(0, state); }
};

// An action stage over a tree the test builds itself.
struct TestGenerators : kova::ActionGenerators {
    explicit TestGenerators(TestEngine& engine) : kova::ActionGenerators(engine.Context(), BareTag{}) {}
};

// How many draws of random fn takes when started from seed.
inline int DrawsTaken(kova::Random& random, unsigned seed, const std::function<void()>& fn) {
    random.Seed(seed);
    fn();
    const int next1 = random.Next();
    const int next2 = random.Next();
    random.Seed(seed);
    int previous = random.Next();
    for (int n = 0; n < 64; ++n) {
        const int current = random.Next();
        if (previous == next1 && current == next2) return n;
        previous = current;
    }
    return -1;
}

#endif
