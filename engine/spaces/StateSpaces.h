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
    // the last update (Estimators::Changed, one bit each): only their values
    // are copied, and only the spaces whose evidence this changes, the ones
    // whose belief moved in their last step or was written since, and one
    // whose unbound evidence was written are looked at. A value written into
    // an estimator from outside, which no estimator update recomputes,
    // reaches the evidence at the next Update().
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
    // By space, where its evidence row starts.
    std::unique_ptr<uint16_t[]> stateStarts;
    // The transitions without their zeros, for the step: the entries of the
    // row of the block's state k are successors[successorFirst[k] ..
    // successorFirst[k + 1]), by ascending column.
    struct Successor {
        float weight;
        uint32_t to;  // the column
    };
    std::unique_ptr<uint16_t[]> successorFirst;
    std::unique_ptr<Successor[]> successors;
    // By the block's state, the columns of its row's entries, one bit each
    // (all for a space of more than 32 states).
    std::unique_ptr<uint32_t[]> successorSets;
    // By space, the states its belief can reach as its last step left it:
    // the only ones whose evidence, besides its sign, the next step reads.
    uint32_t relevant[kCount];
    // One bit per space: its belief moved in its last step or was written
    // since (set by the space itself).
    static constexpr int kWords = (kCount + 63) / 64;
    uint64_t moved[kWords] = {};
    // The spaces given an infinite or NaN evidence entry, which take the
    // full rows while they have one.
    uint64_t wild[kWords] = {};
    // The estimators bound to some evidence, one bit each, and for each the
    // evidence entries it feeds, each as the block's state, its space above
    // bit 16 and its state in the space above bit 24 (Slot):
    // feedSlots[feedFirst[k] .. feedFirst[k + 1]).
    std::vector<uint64_t> feeds;
    std::vector<uint16_t> feedFirst;
    std::vector<uint32_t> feedSlots;
    // The unbound entries, whose evidence only a writer from outside sets,
    // and the bits of each as its space's last step read it.
    std::vector<uint32_t> unboundSlots;  // as feedSlots
    std::vector<uint32_t> unboundSeen;

    static uint32_t Slot(size_t at, size_t space, int state) {
        return static_cast<uint32_t>(at) | static_cast<uint32_t>(space) << 16 | static_cast<uint32_t>(state) << 24;
    }
    // Brings the evidence up to the estimators, each entry copied from
    // every estimator (all) or from those changedEstimators marks; marks in
    // evidenceMoved the spaces where the bits of an entry that their next
    // step reads changed, or an unbound entry's since the space's last step.
    void CopyEvidence(const uint64_t* changedEstimators, uint64_t* evidenceMoved);
    // Steps each marked space whose evidence moved, or whose belief is not
    // its previous belief bit for bit; only those in mayDiffer can be.
    void StepMarked(const uint64_t* marked, const uint64_t* evidenceMoved, const uint64_t* mayDiffer);
    // Space s's step over its rows in the block, with the same
    // single-precision operations in the same order as StateSpace::Step;
    // false when the step was passed over or discarded. Without
    // kMayDiffer the belief must equal previousBelief bit for bit.
    template <bool kMayDiffer>
    bool StepSpace(size_t s, bool evidenceMoved);
};

}  // namespace kova

#endif
