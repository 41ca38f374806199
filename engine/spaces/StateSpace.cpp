#include "spaces/StateSpace.h"

#include <cstring>
#include <string_view>

namespace kova {

namespace {
// At most kNameSize - 1 characters of text.
std::string_view Cut(const char* text) {
    return text ? std::string_view(text, strnlen(text, StateSpace::kNameSize - 1)) : std::string_view();
}
}  // namespace

StateSpace::StateSpace(int n) : StateSpace(n, nullptr, nullptr, nullptr, nullptr) {}

StateSpace::StateSpace(int n, float* beliefRow, float* previousRow, float* evidenceRow, float* transitionRows)
    : ownStorage(beliefRow ? nullptr : new float[static_cast<unsigned>(3 * n + n * n)]),
      stateCount(n),
      belief(n, beliefRow ? beliefRow : ownStorage.get()),
      evidence(n, beliefRow ? evidenceRow : ownStorage.get() + 2 * static_cast<std::ptrdiff_t>(n)),
      previousBelief(n, beliefRow ? previousRow : ownStorage.get() + n),
      transitions(n, n, beliefRow ? transitionRows : ownStorage.get() + 3 * static_cast<std::ptrdiff_t>(n)),
      stateNames(new char[static_cast<unsigned>(n)]()),
      name(new char[1]()),
      nameStarts(new unsigned[static_cast<unsigned>(n)]) {
    for (int k = 0; k < n; ++k) nameStarts[k] = static_cast<unsigned>(k);
    belief.Fill(0.0f);
    evidence.Fill(0.0f);
    previousBelief.Fill(0.0f);
    transitions.Fill(0.0f);
}

StateSpace::~StateSpace() {
    delete[] stateNames;
    delete[] name;
}

void StateSpace::SetName(const char* text) {
    const std::string_view cut = Cut(text);
    char* next = new char[cut.size() + 1];
    std::memcpy(next, cut.data(), cut.size());
    next[cut.size()] = '\0';
    delete[] name;
    name = next;
}

// The names sit one after the other, each at its own length: the buffer is
// made again with the new one in its place.
void StateSpace::SetStateName(int k, const char* text) {
    const std::string_view cut = Cut(text);
    size_t total = 0;
    for (int j = 0; j < stateCount; ++j) total += (j == k ? cut.size() : std::strlen(StateName(j))) + 1;
    char* next = new char[total];
    size_t at = 0;
    for (int j = 0; j < stateCount; ++j) {
        const std::string_view piece = j == k ? cut : std::string_view(StateName(j));
        std::memcpy(next + at, piece.data(), piece.size());
        next[at + piece.size()] = '\0';
        nameStarts[j] = static_cast<unsigned>(at);
        at += piece.size() + 1;
    }
    delete[] stateNames;
    stateNames = next;
}

void StateSpace::SetTransition(int from, int to, float weight) { transitions.At(from, to) = weight; }

void StateSpace::NormalizeTransitions() {
    for (int row = 0; row < stateCount; ++row) transitions.NormalizeRow(row);
}

void StateSpace::SetAllBeliefs(float value) {
    belief.Fill(value);
    *writes |= writeBit;
}

void StateSpace::ForceState(int k) {
    SetAllBeliefs(0.0f);
    belief.At(0, k) = 1.0f;
}

// The step of Matrix::SetToProduct (from 0, k ascending, zero beliefs
// skipped) and MultiplyElements, fused, with the same single-precision
// operations in the same order for every entry. Most beliefs are one-hot, and
// most of those steps are ruled out by the evidence: the one row of the
// transitions then tells, before anything is written.
bool StateSpace::Step(int n, float* b, float* prev, const float* e, const float* t) {
    int first = -1, nonzero = 0;
    for (int k = 0; k < n; ++k) {
        const float a = b[k];
        prev[k] = a;
        if (a != 0.0f && nonzero++ == 0) first = k;
    }
    bool any = false;
    if (nonzero == 1) {
        const float a = prev[first];
        const float* row = t + static_cast<std::ptrdiff_t>(n) * first;
        for (int j = 0; j < n; ++j) any |= (0.0f + a * row[j]) * e[j] != 0.0f;
        if (!any) return false;  // belief untouched, previousBelief equal to it
        for (int j = 0; j < n; ++j) b[j] = (0.0f + a * row[j]) * e[j];
    } else {
        for (int j = 0; j < n; ++j) b[j] = 0.0f;
        for (int k = first < 0 ? n : first; k < n; ++k) {
            const float a = prev[k];
            if (a == 0.0f) continue;
            const float* row = t + n * k;
            for (int j = 0; j < n; ++j) b[j] += a * row[j];
        }
        for (int j = 0; j < n; ++j) {
            b[j] *= e[j];
            any |= b[j] != 0.0f;
        }
    }

    return Normalize(n, b, prev, any);
}

bool StateSpace::Normalize(int n, float* b, const float* prev, bool any) {
    double sum = 0.0;
    if (any)
        for (int k = 0; k < n; ++k) sum += b[k];
    if (sum == 0.0) {
        for (int k = 0; k < n; ++k) b[k] = prev[k];
        return false;
    }
    // NormalizeRow would recompute this very sum, in the same order.
    const float factor = static_cast<float>(1.0 / sum);
    for (int k = 0; k < n; ++k) b[k] *= factor;
    return true;
}

void StateSpace::Settle() {
    entropy = belief.Entropy();
    normalizedEntropy = entropy / static_cast<double>(stateCount);
}

void StateSpace::Update() {
    if (Step(stateCount, belief.data, previousBelief.data, evidence.data, transitions.data)) Settle();
}

int StateSpace::StateIndex(std::string_view stateName) const {
    for (int k = 0; k < stateCount; ++k)
        if (stateName == StateName(k)) return k;
    return -1;
}

}  // namespace kova
