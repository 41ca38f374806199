// A small belief distribution over named conversational states, advanced by
// one forward-filter step per iteration.
#ifndef KOVA_SPACES_STATESPACE_H
#define KOVA_SPACES_STATESPACE_H

#include <cstdint>
#include <memory>
#include <string_view>

#include "spaces/Matrix.h"

namespace kova {

class StateSpace {
    // A space built alone keeps its numbers here: belief, previous belief,
    // evidence, then the transitions.
    std::unique_ptr<float[]> ownStorage;

public:
    static constexpr int kNameSize = 256;

    explicit StateSpace(int stateCount);
    // Over storage that outlives the space: stateCount floats for each row,
    // stateCount² for the transitions, all set to 0 here.
    StateSpace(int stateCount, float* beliefRow, float* previousRow, float* evidenceRow, float* transitionRows);
    virtual ~StateSpace();
    StateSpace(const StateSpace&) = delete;
    StateSpace& operator=(const StateSpace&) = delete;

    // Texts longer than 255 characters are cut; the slot stays terminated.
    void SetName(const char* text);
    void SetStateName(int k, const char* text);
    void SetTransition(int from, int to, float weight);
    // Makes every row of weights sum to 1; each row must have a positive sum.
    void NormalizeTransitions();
    void SetAllBeliefs(float value);
    // All belief on state k. The previous belief, the evidence and the
    // entropies are left as they were.
    void ForceState(int k);
    // Where SetAllBeliefs and ForceState tell that the belief was written:
    // bit is or-ed into *word. A space built alone keeps its own word.
    void ReportWritesTo(uint64_t* word, uint64_t bit) {
        writes = word;
        writeBit = bit;
    }
    // Prediction through the transitions, correction by the evidence. A step
    // that the evidence rules out entirely is discarded: belief and entropies
    // stay, and previousBelief equals belief. The evidence must be finite.
    void Update();

    // The step of Update over bare rows (transitions row-major): true when
    // it was kept and belief was normalised, false when belief is as it was.
    static bool Step(int n, float* belief, float* previousBelief, const float* evidence, const float* transitions);
    // The end of a step: b, the belief times the evidence (any: some entry
    // is not 0), scaled to sum 1 as Matrix::NormalizeRow would, adding in the
    // same order; with nothing possible the belief stays prev. Returns whether
    // it moved.
    static bool Normalize(int n, float* b, const float* prev, bool any);
    // Brings the entropies up to the belief after a kept step.
    void Settle();

    const char* StateName(int k) const { return stateNames + nameStarts[k]; }
    // Position of the state with this name, or -1.
    int StateIndex(std::string_view stateName) const;

    int stateCount;
    Column belief;
    double entropy = 0.0;
    double normalizedEntropy = 0.0;
    Column evidence;
    Column previousBelief;
    RowMatrix transitions;  // written through SetTransition and NormalizeTransitions
    char* stateNames;       // each name at its own length, in state order
    char* name;

private:
    std::unique_ptr<unsigned[]> nameStarts;  // of each state's name in stateNames
    uint64_t ownWrites = 0;
    uint64_t* writes = &ownWrites;
    uint64_t writeBit = 1;
};

}  // namespace kova

#endif
