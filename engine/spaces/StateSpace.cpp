#include "spaces/StateSpace.h"

StateSpace::StateSpace(int n)
    : stateCount(n), belief(n), evidence(n), previousBelief(n), transitions(n, n),
      stateNames(new char[static_cast<unsigned>(n) * 256]()), name(new char[256]()) {}
StateSpace::~StateSpace() {
    delete[] stateNames;
    delete[] name;
}
void StateSpace::SetName(const char*) {}
void StateSpace::SetStateName(int, const char*) {}
void StateSpace::SetTransition(int, int, float) {}
void StateSpace::NormalizeTransitions() {}
void StateSpace::SetAllBeliefs(float) {}
void StateSpace::Update() {}
