// The components of one engine built one at a time, for tests and benchmarks
// that exercise some of them without the pipeline. Each Add builds one
// component from those before it, in the engine's order.
#ifndef KOVA_TESTS_SUPPORT_TESTPARTS_H
#define KOVA_TESTS_SUPPORT_TESTPARTS_H

#include <kova/Timer.h>

#include "content/Character.h"
#include "core/Random.h"
#include "core/Timer.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/Estimators.h"
#include "estimators/Vocabulary.h"
#include "generation/ActionGenerators.h"
#include "generation/PhraseBook.h"
#include "input/InputAnalyzer.h"
#include "memory/Indices.h"
#include "memory/Memory.h"
#include "spaces/StateSpaces.h"
#include "trackers/ReasonTracker.h"
#include "trackers/Trackers.h"

struct TestParts {
    TestParts() = default;
    TestParts(const TestParts&) = delete;
    TestParts& operator=(const TestParts&) = delete;
    ~TestParts() {
        delete generators;
        delete spaces;
        delete trackers;
        delete estimators;
        delete indices;
        delete memory;
        delete input;
    }

    TestParts& AddInput() {
        input = new kova::InputAnalyzer(timer);
        return *this;
    }
    TestParts& AddMemory() {
        memory = new kova::Memory(kova::content::BuiltIn().nodes);
        return *this;
    }
    TestParts& AddIndices() {
        indices = new kova::Indices(*memory);
        return *this;
    }
    // Input, memory and indices first, when not there yet.
    TestParts& AddEstimators() {
        if (!input) AddInput();
        if (!memory) AddMemory();
        if (!indices) AddIndices();
        input->Share(&kova::Vocabulary::BuiltIn().Tables());
        estimators = new kova::Estimators(*input, *memory, *indices);
        return *this;
    }
    TestParts& AddTrackers() {
        trackers = new kova::Trackers(*memory, *indices, *estimators, random);
        return *this;
    }
    // The catalogue's spaces, their beliefs attached to the estimators.
    TestParts& AddSpaces() {
        spaces = new kova::StateSpaces(*estimators);
        spaces->FillBeliefView(beliefs);
        estimators->AttachBeliefs(&beliefs);
        return *this;
    }
    TestParts& AddGenerators() {
        generators = new kova::ActionGenerators(Context(), *estimators);
        return *this;
    }
    // Everything, as an engine holds it.
    TestParts& AddAll() { return AddEstimators().AddTrackers().AddSpaces().AddGenerators(); }

    // What composing reads, from the components there now.
    kova::PhraseContext& Context() {
        context.indices = indices;
        context.memory = memory;
        context.spaces = spaces;
        context.reason = trackers ? &trackers->Reason() : nullptr;
        return context;
    }

    kova::Random random{1};
    kova::Timer timer = kova::CalibratedTimer();
    kova::InputAnalyzer* input = nullptr;
    kova::Memory* memory = nullptr;
    kova::Indices* indices = nullptr;
    kova::Estimators* estimators = nullptr;
    kova::Trackers* trackers = nullptr;
    kova::StateSpaces* spaces = nullptr;
    kova::ActionGenerators* generators = nullptr;
    kova::BeliefView beliefs;

private:
    kova::PhraseContext context{random};
};

#endif
