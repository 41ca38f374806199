// A small belief distribution over named conversational states.
#ifndef KOVA_SPACES_STATESPACE_H
#define KOVA_SPACES_STATESPACE_H

#include "spaces/Matrix.h"

class StateSpace {
public:
    explicit StateSpace(int stateCount);
    virtual ~StateSpace();
    StateSpace(const StateSpace&) = delete;
    StateSpace& operator=(const StateSpace&) = delete;

    void SetName(const char* text);
    void SetStateName(int k, const char* text);
    void SetTransition(int from, int to, float weight);
    void NormalizeTransitions();
    void SetAllBeliefs(float value);
    void Update();

    const char* StateName(int k) const { return stateNames + 256 * k; }

    int stateCount;
    Column belief;
    double entropy = 0.0;
    double normalizedEntropy = 0.0;
    Column evidence;
    Column previousBelief;
    Matrix transitions;
    char* stateNames;
    char* name;
};

#endif
