// The container of all 75 conversation spaces.
#ifndef KOVA_SPACES_STATESPACES_H
#define KOVA_SPACES_STATESPACES_H

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "spaces/StateSpace.h"

namespace kova {

class Estimators;
struct BeliefView;

// One state's evidence comes from one estimator's value.
struct EvidenceBinding {
    int space;
    int state;
    int estimator;
    const char* estimatorName;  // the name the catalogue gives it
    float* evidence;            // the state's entry in its space's evidence
};

struct SpaceDefinition;

class StateSpaces : public std::vector<StateSpace*> {
public:
    static constexpr int kCount = 75;

    // Builds every space of the catalogue in its initial state; the evidence
    // comes from the values of estimators. An evidence estimator whose number
    // and name disagree throws kova::ContentError naming the state.
    explicit StateSpaces(const Estimators& estimators);
    // The same, from another character's spaces; definitions must outlive
    // the spaces (their names are read in place).
    StateSpaces(const Estimators& estimators, const std::vector<SpaceDefinition>& definitions);
    virtual ~StateSpaces();
    StateSpaces(const StateSpaces&) = delete;
    StateSpaces& operator=(const StateSpaces&) = delete;

    // Points view at every space's belief row, for the estimators to read.
    void FillBeliefView(BeliefView& view) const;

    // All evidence of all spaces first, then every space in order. The
    // spaces are the ones built here, unless the count has changed. Reads
    // every estimator and every belief: for values written from outside.
    void Update();
    // The same, given the estimators whose values may have changed since
    // the last update (Estimators::Changed, one bit each): only the spaces
    // they feed, the ones whose belief moved in their last step or was
    // written since, and the one with an unbound state are looked at. A
    // value written into an estimator from outside, which no estimator
    // update recomputes, reaches the evidence at the next Update().
    void Update(const uint64_t* changedEstimators);

    // Catalogue positions by name, or -1; usable before any StateSpaces
    // exists (the estimators are built first).
    static int SpaceIndex(std::string_view spaceName);
    static int StateIndex(int space, std::string_view stateName);
    static int StateIndex(std::string_view spaceName, std::string_view stateName);

    // In catalogue order; the one unbound state has no entry.
    const std::vector<EvidenceBinding>& Bindings() const { return bindings; }

private:
    const Estimators* estimators;
    std::vector<EvidenceBinding> bindings;
    // Every space's numbers in one block, each kind in space order as the
    // update walks them: all beliefs, all previous beliefs, all evidence,
    // then all transitions, row-major.
    std::unique_ptr<float[]> arena;
    int stateTotal = 0;
    // For each evidence entry in the block, the estimator it copies, or
    // kUnbound for the state that has none.
    static constexpr uint16_t kUnbound = 0xffff;
    std::unique_ptr<uint16_t[]> evidenceSource;
    std::unique_ptr<uint8_t[]> stateCounts;  // by space, for the walk
    // By space, where its evidence row and its transitions start.
    std::unique_ptr<uint16_t[]> stateStarts;
    std::unique_ptr<uint32_t[]> transitionStarts;
    // One bit per space: its belief moved in its last step or was written
    // since (set by the space itself); the spaces that always step.
    static constexpr int kWords = (kCount + 63) / 64;
    uint64_t moved[kWords] = {};
    uint64_t alwaysStep[kWords] = {};
    // The estimators bound to some evidence, one bit each, and for each the
    // spaces it feeds: feedSpaces[feedFirst[k] .. feedFirst[k + 1]).
    std::vector<uint64_t> feeds;
    std::vector<uint16_t> feedFirst;
    std::vector<uint8_t> feedSpaces;

    // Copies space s's evidence and steps it when its evidence or belief
    // moved, exactly as Update always has; marks it moved when its belief
    // did.
    void StepSpace(size_t s);
    void StepMarked(const uint64_t* marked);
};

}  // namespace kova

#endif
