#include "spaces/StateSpace.h"

#include <cstring>

namespace {
void CopyName(char* slot, const char* text) {
    std::strncpy(slot, text, StateSpace::kNameSize - 1);
    slot[StateSpace::kNameSize - 1] = '\0';
}
}  // namespace

StateSpace::StateSpace(int n)
    : stateCount(n),
      belief(n),
      evidence(n),
      previousBelief(n),
      transitions(n, n),
      stateNames(new char[static_cast<unsigned>(n) * kNameSize]()),
      name(new char[kNameSize]()) {
    belief.Fill(0.0f);
    evidence.Fill(0.0f);
    previousBelief.Fill(0.0f);
    transitions.Fill(0.0f);
}

StateSpace::~StateSpace() {
    delete[] stateNames;
    delete[] name;
}

void StateSpace::SetName(const char* text) { CopyName(name, text); }

void StateSpace::SetStateName(int k, const char* text) { CopyName(stateNames + kNameSize * k, text); }

void StateSpace::SetTransition(int from, int to, float weight) { transitions.At(from, to) = weight; }

void StateSpace::NormalizeTransitions() {
    for (int row = 0; row < stateCount; ++row) transitions.NormalizeRow(row);
}

void StateSpace::SetAllBeliefs(float value) { belief.Fill(value); }

void StateSpace::ForceState(int k) {
    SetAllBeliefs(0.0f);
    belief.At(0, k) = 1.0f;
}

void StateSpace::Update() {
    std::memcpy(previousBelief.data, belief.data, sizeof(float) * static_cast<unsigned>(stateCount));
    belief.SetToProduct(previousBelief, transitions, 0.0f);
    belief.MultiplyElements(evidence);

    double sum = 0.0;
    for (int k = 0; k < stateCount; ++k) sum += belief.At(0, k);
    if (sum == 0.0) {
        std::memcpy(belief.data, previousBelief.data, sizeof(float) * static_cast<unsigned>(stateCount));
        return;
    }
    // NormalizeRow would recompute this very sum, in the same order.
    belief.ScaleRow(0, static_cast<float>(1.0 / sum));
    entropy = belief.Entropy();
    normalizedEntropy = entropy / static_cast<double>(stateCount);
}

int StateSpace::StateIndex(std::string_view stateName) const {
    for (int k = 0; k < stateCount; ++k)
        if (stateName == StateName(k)) return k;
    return -1;
}
