// A small belief distribution over named conversational states, advanced by
// one forward-filter step per iteration.
#ifndef KOVA_SPACES_STATESPACE_H
#define KOVA_SPACES_STATESPACE_H

#include <cstdint>
#include <memory>
#include <string_view>

#include "spaces/Matrix.h"

class StateSpace {
public:
    static constexpr int kNameSize = 256;

    explicit StateSpace(int stateCount);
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
    // Prediction through the transitions, correction by the evidence. A step
    // that the evidence rules out entirely is discarded: belief and entropies
    // stay, and previousBelief equals belief. The evidence must be finite.
    void Update();

    const char* StateName(int k) const { return stateNames + nameStarts[k]; }
    // Position of the state with this name, or -1.
    int StateIndex(std::string_view stateName) const;

    int stateCount;
    Column belief;
    double entropy = 0.0;
    double normalizedEntropy = 0.0;
    Column evidence;
    Column previousBelief;
    Matrix transitions;  // written through SetTransition and NormalizeTransitions
    char* stateNames;    // each name at its own length, in state order
    char* name;

private:
    // For each state, the states its transitions reach: from a one-hot belief
    // only their evidence can keep the step. Found again on the first update
    // after the transitions change.
    void FindSuccessors();
    std::unique_ptr<uint16_t[]> successors;  // row k from stateCount * k on
    std::unique_ptr<uint16_t[]> successorCounts;
    bool successorsKnown = false;
    std::unique_ptr<unsigned[]> nameStarts;  // of each state's name in stateNames
};

#endif
