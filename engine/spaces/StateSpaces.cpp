#include "spaces/StateSpaces.h"

#include <algorithm>
#include <bit>
#include <memory>

#include <cmath>
#include <cstring>
#include <iterator>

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
            if (state.estimator < 0) {
                unboundSlots.push_back(static_cast<uint32_t>(at + static_cast<size_t>(k)) | static_cast<uint32_t>(s)
                                                                                                << 16);
                unboundSeen.push_back(0);  // the bits of 0.0f, as the evidence starts
            }
            if (state.estimator >= 0)
                bindings.push_back(
                    {definition.index, k, state.estimator, state.estimatorName.c_str(), &space->evidence.At(0, k)});
        }
        at += static_cast<size_t>(n);
        built.push_back(std::move(space));
    }
    for (size_t i = 0; i < built.size(); ++i) (*this)[i] = built[i].release();

    // Each estimator's evidence entries, in block order.
    const size_t estimatorCount = source.size();
    std::vector<std::vector<uint32_t>> fed(estimatorCount);
    for (size_t s = 0, row = 0; s < built.size(); row += stateCounts[s], ++s)
        for (size_t k = 0; k < stateCounts[s]; ++k)
            if (evidenceSource[row + k] != kUnbound)
                fed[evidenceSource[row + k]].push_back(Slot(row + k, s, static_cast<int>(k)));
    feeds.assign((estimatorCount + 63) / 64, 0);
    feedFirst.assign(1, 0);
    feedSlots.reserve(bound);
    for (size_t k = 0; k < estimatorCount; ++k) {
        if (!fed[k].empty()) feeds[k / 64] |= uint64_t{1} << (k % 64);
        feedSlots.insert(feedSlots.end(), fed[k].begin(), fed[k].end());
        feedFirst.push_back(static_cast<uint16_t>(feedSlots.size()));
    }

    // The transitions' non-zero entries, row by row, once normalised.
    const size_t nonzero = static_cast<size_t>(
        std::count_if(evidence + states, evidence + states + squares, [](float w) { return w != 0.0f; }));
    if (nonzero > 0xffff)
        throw kova::ContentError("spaces.txt: the character's spaces have more transitions than the engine holds");
    successorFirst = std::make_unique<uint16_t[]>(states + 1);
    successors = std::make_unique<Successor[]>(nonzero);
    successorSets = std::make_unique<uint32_t[]>(states);
    size_t next = 0;
    for (size_t s = 0, row = 0; s < built.size(); row += stateCounts[s], ++s) {
        const RowMatrix& t = (*this)[s]->transitions;
        for (int k = 0; k < t.rows; ++k) {
            successorFirst[row + static_cast<size_t>(k)] = static_cast<uint16_t>(next);
            uint32_t set = t.cols > 32 ? ~uint32_t{0} : 0;
            for (int j = 0; j < t.cols; ++j) {
                if (t.At(k, j) == 0.0f) continue;
                successors[next++] = {t.At(k, j), static_cast<uint32_t>(j)};
                set |= uint32_t{1} << (j & 31);
            }
            successorSets[row + static_cast<size_t>(k)] = set;
        }
    }
    successorFirst[states] = static_cast<uint16_t>(next);
    std::fill(std::begin(relevant), std::end(relevant), ~uint32_t{0});  // until each space's first step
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
// already there. Such a space is passed over.
void StateSpaces::Update() {
    if (size() != static_cast<size_t>(kCount)) {  // not the spaces built here
        for (const EvidenceBinding& binding : bindings) *binding.evidence = estimators->At(binding.estimator).value;
        for (StateSpace* space : *this) space->Update();
        return;
    }
    uint64_t all[kWords];
    for (int w = 0; w < kWords; ++w) all[w] = ~uint64_t{0} >> (w + 1 < kWords ? 0 : kWords * 64 - kCount);
    uint64_t evidenceMoved[kWords] = {};
    CopyEvidence(nullptr, evidenceMoved);
    StepMarked(all, evidenceMoved, all);
}

// A space that is not marked has had no evidence change and ends its last
// step with belief equal to previousBelief: passing it over is what the
// walk above does. The marks come from the evidence that changed, from the
// spaces' own steps and writes, and, for a belief written straight into its
// row, from the rows themselves.
void StateSpaces::Update(const uint64_t* changedEstimators) {
    if (size() != static_cast<size_t>(kCount)) return Update();
    uint64_t evidenceMoved[kWords] = {};
    CopyEvidence(changedEstimators, evidenceMoved);
    // A belief written straight into its row leaves it different from
    // previousBelief; so does a step or a write the space told of (moved).
    // The other spaces lie in runs between the moved ones: each run is
    // compared whole, and a difference sends each space in it to its own
    // comparison.
    uint64_t mayDiffer[kWords];
    for (int w = 0; w < kWords; ++w) mayDiffer[w] = moved[w];
    const size_t states = static_cast<size_t>(stateTotal);
    const float* const b = arena.get();
    const float* const prev = b + states;
    bool written = false;
    size_t from = 0;
    for (int w = 0; w < kWords && !written; ++w)
        for (uint64_t bits = mayDiffer[w]; bits && !written; bits &= bits - 1) {
            const size_t m = static_cast<size_t>(w) * 64 + static_cast<size_t>(std::countr_zero(bits));
            written = stateStarts[m] > from &&
                      std::memcmp(b + from, prev + from, (stateStarts[m] - from) * sizeof(float)) != 0;
            from = stateStarts[m] + stateCounts[m];
        }
    written = written || std::memcmp(b + from, prev + from, (states - from) * sizeof(float)) != 0;
    if (written)
        for (size_t s = 0; s < size(); ++s)
            if (std::memcmp(b + stateStarts[s], prev + stateStarts[s], stateCounts[s] * sizeof(float)) != 0)
                mayDiffer[s / 64] |= uint64_t{1} << (s % 64);
    uint64_t marked[kWords];
    for (int w = 0; w < kWords; ++w) marked[w] = mayDiffer[w] | evidenceMoved[w];
    StepMarked(marked, evidenceMoved, mayDiffer);
}

// An entry moves its space only where a step would read it: a state its
// belief can reach (relevant), or a sign, which a product with 0 keeps; any
// entry of a space with an infinite or NaN one, whose product with 0 is NaN.
void StateSpaces::CopyEvidence(const uint64_t* changedEstimators, uint64_t* evidenceMoved) {
    float* const e = arena.get() + 2 * static_cast<size_t>(stateTotal);
    const Estimator* values = estimators->data();
    const auto mark = [&](uint32_t slot, uint32_t was, uint32_t now) {
        const uint32_t space = (slot >> 16) & 0xff, state = slot >> 24;
        if ((now & 0x7f800000u) == 0x7f800000u) wild[space / 64] |= uint64_t{1} << (space % 64);
        const bool read = state >= 32 || ((relevant[space] >> (state & 31)) & 1) || ((was ^ now) >> 31) ||
                          ((wild[space / 64] >> (space % 64)) & 1);
        evidenceMoved[space / 64] |= static_cast<uint64_t>(read) << (space % 64);
    };
    for (size_t w = 0; w < feeds.size(); ++w)
        for (uint64_t bits = (changedEstimators ? changedEstimators[w] : ~uint64_t{0}) & feeds[w]; bits;
             bits &= bits - 1) {
            const size_t k = w * 64 + static_cast<size_t>(std::countr_zero(bits));
            const uint32_t value = std::bit_cast<uint32_t>(values[k].value);
            for (size_t j = feedFirst[k]; j < feedFirst[k + 1]; ++j) {
                float& entry = e[feedSlots[j] & 0xffff];
                const uint32_t was = std::bit_cast<uint32_t>(entry);
                if (was == value) continue;
                entry = std::bit_cast<float>(value);
                mark(feedSlots[j], was, value);
            }
        }
    // An unbound entry keeps its value: a space steps again only when it
    // was written.
    for (size_t u = 0; u < unboundSlots.size(); ++u) {
        const uint32_t now = std::bit_cast<uint32_t>(e[unboundSlots[u] & 0xffff]);
        if (now == unboundSeen[u]) continue;
        mark(unboundSlots[u], unboundSeen[u], now);
        unboundSeen[u] = now;
    }
}

void StateSpaces::StepMarked(const uint64_t* marked, const uint64_t* evidenceMoved, const uint64_t* mayDiffer) {
    for (int w = 0; w < kWords; ++w) moved[w] = 0;
    for (int w = 0; w < kWords; ++w)
        for (uint64_t bits = marked[w]; bits; bits &= bits - 1) {
            const size_t s = static_cast<size_t>(w) * 64 + static_cast<size_t>(std::countr_zero(bits));
            const bool stepped = (mayDiffer[w] >> (s % 64)) & 1 ? StepSpace<true>(s, (evidenceMoved[w] >> (s % 64)) & 1)
                                                                : StepSpace<false>(s, true);
            if (!stepped) continue;
            (*this)[s]->Settle();
            const size_t start = stateStarts[s];
            const float* const b = arena.get() + start;
            const float* const prev = b + stateTotal;
            uint32_t still = 0;
            for (int i = 0; i < stateCounts[s]; ++i)
                still |= std::bit_cast<uint32_t>(b[i]) ^ std::bit_cast<uint32_t>(prev[i]);
            if (still) moved[w] |= uint64_t{1} << (s % 64);
        }
}

// StateSpace::Step over the non-zero transitions. Skipping a zero weight is
// exact: a finite belief a gives a × 0 = ±0, and adding ±0 to a sum that
// started at +0 changes none of its bits. A step from a one-hot belief puts
// (0 + a × 0) × e = +0 × e where a row has no entry, the same as the full
// row. So a step reads the evidence only of the states the belief reaches,
// and elsewhere its sign. An infinite or NaN belief or evidence, or a space
// too wide for the bit sets, takes the full rows.
template <bool kMayDiffer>
bool StateSpaces::StepSpace(size_t s, bool evidenceMoved) {
    const size_t states = static_cast<size_t>(stateTotal);
    const int n = stateCounts[s];
    const size_t start = stateStarts[s];
    float* const b = arena.get() + start;
    float* const prev = b + states;
    const float* const e = prev + states;
    uint32_t diff = 0, nonzero = 0;
    for (int k = 0; k < n; ++k) {
        const uint32_t bits = std::bit_cast<uint32_t>(b[k]);
        if constexpr (kMayDiffer) {
            diff |= bits ^ std::bit_cast<uint32_t>(prev[k]);
            prev[k] = b[k];
        }
        nonzero |= static_cast<uint32_t>((bits << 1) != 0) << (k & 31);  // ±0 is zero
    }
    // The states the belief can reach, whose evidence the next step reads.
    const auto reach = [&](uint32_t from) {
        uint32_t to = 0;
        for (; from; from &= from - 1) to |= successorSets[start + static_cast<size_t>(std::countr_zero(from))];
        relevant[s] = to;
    };
    const auto full = [&] {
        relevant[s] = ~uint32_t{0};
        return StateSpace::Step(n, b, prev, e, (*this)[s]->transitions.data);
    };
    if (kMayDiffer && !evidenceMoved && !diff) {  // the last step's start and evidence: its result stands
        reach(nonzero);
        return false;
    }
    if (n > 32) return full();
    if ((wild[s / 64] >> (s % 64)) & 1) {  // an infinite or NaN evidence entry: 0 × it is not 0
        bool finite = true;
        for (int k = 0; k < n; ++k) finite = finite && std::isfinite(e[k]);
        if (!finite) return full();
        wild[s / 64] &= ~(uint64_t{1} << (s % 64));
    }
    for (uint32_t rows = nonzero; rows; rows &= rows - 1)
        if (!std::isfinite(prev[std::countr_zero(rows)])) return full();

    const Successor* const entries = successors.get();
    const uint16_t* const first = successorFirst.get() + start;
    bool any = false;
    if (nonzero != 0 && (nonzero & (nonzero - 1)) == 0) {
        const int f = std::countr_zero(nonzero);
        const float a = prev[f];
        for (int i = first[f]; i < first[f + 1]; ++i) any |= (0.0f + a * entries[i].weight) * e[entries[i].to] != 0.0f;
        if (!any) {  // belief untouched, previousBelief equal to it
            relevant[s] = successorSets[start + static_cast<size_t>(f)];
            return false;
        }
        for (int j = 0; j < n; ++j) b[j] = 0.0f * e[j];
        for (int i = first[f]; i < first[f + 1]; ++i)
            b[entries[i].to] = (0.0f + a * entries[i].weight) * e[entries[i].to];
    } else {
        for (int j = 0; j < n; ++j) b[j] = 0.0f;
        for (uint32_t rows = nonzero; rows; rows &= rows - 1) {
            const int k = std::countr_zero(rows);
            const float a = prev[k];
            for (int i = first[k]; i < first[k + 1]; ++i) b[entries[i].to] += a * entries[i].weight;
        }
        for (int j = 0; j < n; ++j) {
            b[j] *= e[j];
            any |= b[j] != 0.0f;
        }
    }

    const bool kept = StateSpace::Normalize(n, b, prev, any);
    // Where the belief left its start, the space has moved and steps again
    // whatever its evidence does; where it did not, the start's reach is its.
    reach(nonzero);
    return kept;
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
