#include "spaces/StateSpaces.h"

#include <bit>
#include <memory>

#include <cstring>

#include "core/ContentError.h"
#include "core/Trace.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/Estimators.h"
#include "spaces/SpaceCatalogue.h"

namespace kova {

static_assert(kCatalogueSpaceCount == StateSpaces::kCount && BeliefView::kSpaceCount == StateSpaces::kCount);
static_assert(kCatalogueEstimatorCount == Estimators::kCount && kSpaceNameSize == StateSpace::kNameSize);

StateSpaces::StateSpaces(const Estimators& source) : StateSpaces(source, SpaceCatalogue()) {}

StateSpaces::StateSpaces(const Estimators& source, const std::vector<SpaceDefinition>& catalogue)
    : std::vector<StateSpace*>(kCount, nullptr), estimators(&source) {
    if (catalogue.size() != static_cast<size_t>(kCount))
        throw kova::ContentError("spaces.txt: the character has " + std::to_string(catalogue.size()) +
                                 " spaces; the engine holds exactly " + std::to_string(kCount));
    size_t squares = 0;
    for (const SpaceDefinition& definition : catalogue) {
        const size_t n = definition.states.size();
        if (n > 255) throw kova::ContentError("space catalogue", definition.name, "states", "more than 255");
        stateTotal += static_cast<int>(n);
        squares += n * n;
    }
    const size_t states = static_cast<size_t>(stateTotal);
    arena = std::make_unique<float[]>(3 * states + squares);
    evidenceSource = std::make_unique<uint16_t[]>(states);
    stateCounts = std::make_unique<uint8_t[]>(catalogue.size());
    stateStarts = std::make_unique<uint16_t[]>(catalogue.size());
    transitionStarts = std::make_unique<uint32_t[]>(catalogue.size());
    if (states > 0xffff || squares > 0xffffffffu)
        throw kova::ContentError("spaces.txt: the character's spaces have more states than the engine holds");
    float* const beliefs = arena.get();
    float* const previous = beliefs + states;
    float* const evidence = previous + states;
    float* transitions = evidence + states;

    std::vector<std::unique_ptr<StateSpace>> built;
    built.reserve(catalogue.size());
    // Exactly as many bindings as there are evidence states: every engine
    // keeps them, so growth by doubling would cost each one up to twice.
    size_t bound = 0;
    for (const SpaceDefinition& definition : catalogue)
        for (const StateDefinition& state : definition.states) bound += state.estimator >= 0;
    bindings.reserve(bound);
    size_t at = 0;
    for (const SpaceDefinition& definition : catalogue) {
        const int n = static_cast<int>(definition.states.size());
        auto space = std::make_unique<StateSpace>(n, beliefs + at, previous + at, evidence + at, transitions);
        const size_t s = built.size();
        stateCounts[s] = static_cast<uint8_t>(n);
        stateStarts[s] = static_cast<uint16_t>(at);
        transitionStarts[s] = static_cast<uint32_t>(transitions - (evidence + states));
        space->ReportWritesTo(&moved[s / 64], uint64_t{1} << (s % 64));
        moved[s / 64] |= uint64_t{1} << (s % 64);  // its first step always looks
        transitions += static_cast<std::ptrdiff_t>(n) * n;
        space->SetName(definition.name.c_str());
        for (int k = 0; k < n; ++k) space->SetStateName(k, definition.states[static_cast<size_t>(k)].name.c_str());
        for (int k = 0; k < n; ++k)
            for (const StateDefinition::Weight& w : definition.states[static_cast<size_t>(k)].weights)
                space->SetTransition(k, w.to, w.weight);
        space->NormalizeTransitions();
        space->belief.At(0, definition.initialState) = 1.0f;

        for (int k = 0; k < n; ++k) {
            const StateDefinition& state = definition.states[static_cast<size_t>(k)];
            // The catalogue names each evidence estimator beside its number:
            // the two must agree.
            if (state.estimator >= 0 && std::strcmp(source.At(state.estimator).name, state.estimatorName.c_str()) != 0)
                throw kova::ContentError("space catalogue", definition.name + ":" + state.name, "evidence",
                                         "estimator " + std::to_string(state.estimator) + " is '" +
                                             source.At(state.estimator).name + "', not '" + state.estimatorName + "'");
            evidenceSource[at + static_cast<size_t>(k)] =
                state.estimator >= 0 ? static_cast<uint16_t>(state.estimator) : kUnbound;
            if (state.estimator < 0) alwaysStep[s / 64] |= uint64_t{1} << (s % 64);
            if (state.estimator >= 0)
                bindings.push_back(
                    {definition.index, k, state.estimator, state.estimatorName.c_str(), &space->evidence.At(0, k)});
        }
        at += static_cast<size_t>(n);
        built.push_back(std::move(space));
    }
    for (size_t i = 0; i < built.size(); ++i) (*this)[i] = built[i].release();

    // Each estimator's spaces, each once, in space order.
    const size_t estimatorCount = source.size();
    std::vector<std::vector<uint8_t>> fed(estimatorCount);
    for (const EvidenceBinding& binding : bindings) {
        std::vector<uint8_t>& to = fed[static_cast<size_t>(binding.estimator)];
        if (to.empty() || to.back() != binding.space) to.push_back(static_cast<uint8_t>(binding.space));
    }
    feeds.assign((estimatorCount + 63) / 64, 0);
    feedFirst.assign(1, 0);
    for (size_t k = 0; k < estimatorCount; ++k) {
        if (!fed[k].empty()) feeds[k / 64] |= uint64_t{1} << (k % 64);
        feedSpaces.insert(feedSpaces.end(), fed[k].begin(), fed[k].end());
        feedFirst.push_back(static_cast<uint16_t>(feedSpaces.size()));
    }
    KOVA_TRACE("State spaces initialized:");
}

StateSpaces::~StateSpaces() {
    for (StateSpace* s : *this) delete s;
}

void StateSpaces::FillBeliefView(BeliefView& view) const {
    for (size_t s = 0; s < static_cast<size_t>(BeliefView::kSpaceCount); ++s) {
        const StateSpace* space = s < size() ? (*this)[s] : nullptr;
        view.rows[s] = space ? space->belief.data : nullptr;
        view.stateCounts[s] = space ? space->stateCount : 0;
    }
}

// The same as each space's Update in turn, walking the block: a space's own
// record is touched only when its step is kept. A step is a function of the
// belief, the evidence and the transitions (fixed once built). After a step,
// whether kept or not, previousBelief holds what it started from; when the
// belief still equals it bit for bit and no evidence has changed, the step
// would start from the same numbers again and give the same result, which is
// already there. Such a space is passed over. A space with an unbound state,
// whose evidence may be written from outside, always steps.
void StateSpaces::Update() {
    if (size() != static_cast<size_t>(kCount)) {  // not the spaces built here
        for (const EvidenceBinding& binding : bindings) *binding.evidence = estimators->At(binding.estimator).value;
        for (StateSpace* space : *this) space->Update();
        return;
    }
    uint64_t all[kWords];
    for (int w = 0; w < kWords; ++w) all[w] = ~uint64_t{0} >> (w + 1 < kWords ? 0 : kWords * 64 - kCount);
    StepMarked(all);
}

// A space that is not marked has had no evidence change and ends its last
// step with belief equal to previousBelief: passing it over is what the
// walk above does. The marks come from the estimators that changed, from the
// spaces' own steps and writes, and, for a belief written straight into its
// row, from the rows themselves.
void StateSpaces::Update(const uint64_t* changedEstimators) {
    if (size() != static_cast<size_t>(kCount)) return Update();
    uint64_t marked[kWords];
    for (int w = 0; w < kWords; ++w) marked[w] = moved[w] | alwaysStep[w];
    for (size_t w = 0; w < feeds.size(); ++w)
        for (uint64_t bits = changedEstimators[w] & feeds[w]; bits; bits &= bits - 1) {
            const size_t k = w * 64 + static_cast<size_t>(std::countr_zero(bits));
            for (int j = feedFirst[k]; j < feedFirst[k + 1]; ++j)
                marked[feedSpaces[static_cast<size_t>(j)] / 64] |= uint64_t{1}
                                                                   << (feedSpaces[static_cast<size_t>(j)] % 64);
        }
    // A belief written straight into its row leaves it different from
    // previousBelief. The unmarked spaces lie in runs between the marked
    // ones: each run is compared whole, and a difference sends each unmarked
    // space to its own comparison.
    const size_t states = static_cast<size_t>(stateTotal);
    const float* const b = arena.get();
    const float* const prev = b + states;
    bool written = false;
    size_t from = 0;
    for (int w = 0; w < kWords && !written; ++w)
        for (uint64_t bits = marked[w]; bits && !written; bits &= bits - 1) {
            const size_t m = static_cast<size_t>(w) * 64 + static_cast<size_t>(std::countr_zero(bits));
            written = stateStarts[m] > from &&
                      std::memcmp(b + from, prev + from, (stateStarts[m] - from) * sizeof(float)) != 0;
            from = stateStarts[m] + stateCounts[m];
        }
    written = written || std::memcmp(b + from, prev + from, (states - from) * sizeof(float)) != 0;
    if (written)
        for (size_t s = 0; s < size(); ++s)
            if (std::memcmp(b + stateStarts[s], prev + stateStarts[s], stateCounts[s] * sizeof(float)) != 0)
                marked[s / 64] |= uint64_t{1} << (s % 64);
    StepMarked(marked);
}

void StateSpaces::StepMarked(const uint64_t* marked) {
    for (int w = 0; w < kWords; ++w) moved[w] = 0;
    for (int w = 0; w < kWords; ++w)
        for (uint64_t bits = marked[w]; bits; bits &= bits - 1)
            StepSpace(static_cast<size_t>(w) * 64 + static_cast<size_t>(std::countr_zero(bits)));
}

void StateSpaces::StepSpace(size_t s) {
    const size_t states = static_cast<size_t>(stateTotal);
    const int n = stateCounts[s];
    const size_t start = stateStarts[s];
    float* const b = arena.get() + start;
    float* const prev = b + states;
    float* const e = prev + states;
    const float* t = arena.get() + 3 * states + transitionStarts[s];
    const Estimator* values = estimators->data();
    uint32_t moves = 0;
    for (int i = 0; i < n; ++i) {
        const uint16_t source = evidenceSource[start + static_cast<size_t>(i)];
        if (source != kUnbound) [[likely]] {
            const uint32_t now = std::bit_cast<uint32_t>(values[source].value);
            moves |= now ^ std::bit_cast<uint32_t>(e[i]);
            e[i] = std::bit_cast<float>(now);
        } else {
            moves = 1;
        }
        moves |= std::bit_cast<uint32_t>(b[i]) ^ std::bit_cast<uint32_t>(prev[i]);
    }
    if (!moves || !StateSpace::Step(n, b, prev, e, t)) return;
    (*this)[s]->Settle();
    uint32_t still = 0;
    for (int i = 0; i < n; ++i) still |= std::bit_cast<uint32_t>(b[i]) ^ std::bit_cast<uint32_t>(prev[i]);
    if (still) moved[s / 64] |= uint64_t{1} << (s % 64);
}

int StateSpaces::SpaceIndex(std::string_view spaceName) { return SpaceIndexByName(spaceName); }

int StateSpaces::StateIndex(int space, std::string_view stateName) {
    const std::vector<SpaceDefinition>& catalogue = SpaceCatalogue();
    if (space < 0 || space >= static_cast<int>(catalogue.size())) return -1;
    return catalogue[static_cast<size_t>(space)].StateIndex(stateName);
}

int StateSpaces::StateIndex(std::string_view spaceName, std::string_view stateName) {
    return StateIndex(SpaceIndex(spaceName), stateName);
}

}  // namespace kova
