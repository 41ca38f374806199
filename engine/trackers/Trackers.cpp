#include "trackers/Trackers.h"

#include "estimators/Estimators.h"
#include "memory/Indices.h"
#include "memory/Memory.h"
#include "memory/Nodes.h"
#include "trackers/CopyTracker.h"
#include "trackers/EventTracker.h"
#include "trackers/NodeTypeTracker.h"
#include "trackers/ReasonTracker.h"
#include "trackers/RelationTracker.h"
#include "trackers/WordMaskTracker.h"

namespace kova {

// The role-code bits: a word the parser marks with role code 99 is a candidate
// action, 97 a candidate agent, 112 or 109 a candidate patient. List order is
// precedence: role 112 before 109, a relation before an event.
Trackers::Trackers(Memory& memoryIn, Indices& indicesIn, const Estimators& estimatorsIn, kova::Random& randomIn)
    : memory(memoryIn), indices(indicesIn), estimators(estimatorsIn), random(randomIn) {
    reserve(11);
    push_back(new WordMaskTracker(kTheAction, *this, {0}));   // role code 99
    push_back(new WordMaskTracker(kTheAgent, *this, {3}));    // role code 97
    push_back(new WordMaskTracker(kThePatient, *this, {6}));  // role code 112
    push_back(new WordMaskTracker(kThePatient, *this, {4}));  // role code 109
    push_back(new NodeTypeTracker<Nattribute>(kTheAttribute, *this));
    push_back(new RelationTracker(kTheCurrentTopic, *this, kTheAgent, kTheAttribute));
    push_back(new EventTracker(kTheCurrentTopic, *this, kTheAction, kTheAgent, kThePatient));
    push_back(new CopyTracker(kTheTopic, *this, kTheTopic));
    reason = new ReasonTracker(kTheReason, *this);
    push_back(reason);
    push_back(new CopyTracker(kPlayerGender, *this, kPlayerGender));
    push_back(new CopyTracker(kAgentGender, *this, kAgentGender));
    const int count = static_cast<int>(estimators.size());
    watchedEstimators.assign((static_cast<size_t>(count) + 63) / 64, 0);
    for (Nobject* node : memory.Nodes()) {
        if (node->estimator < 0 || node->estimator >= count) continue;
        watched.push_back({node, &estimators.At(node->estimator)});
        watchedEstimators[static_cast<size_t>(node->estimator) / 64] |= uint64_t{1} << (node->estimator % 64);
    }
    mentioned.reserve(watched.size());
}

Trackers::~Trackers() {
    for (Tracker* t : *this) delete t;
    clear();
}

void Trackers::BeginIteration() {
    indices.BeginIteration();
    // The same test as Tracker::ValueOf, once per node rather than once per
    // node and tracker.
    mentioned.clear();
    for (const Watched& w : watched)
        if (w.estimator->value > 0.0f) mentioned.push_back({w.node, w.estimator->token});
    looked = true;
}

// The mentions are the watched estimators' values and tokens, filtered: when
// none of those moved, the list found last time is the list.
void Trackers::BeginIteration(const uint64_t* changedEstimators) {
    bool moved = !looked;
    for (size_t w = 0; w < watchedEstimators.size() && !moved; ++w)
        moved = (changedEstimators[w] & watchedEstimators[w]) != 0;
    if (moved) return BeginIteration();
    indices.BeginIteration();
}
void Trackers::EndIteration() { indices.Commit(); }

Memory& Tracker::TheMemory() const { return owner->memory; }

Index& Tracker::IndexAt(int number) const { return owner->indices[static_cast<size_t>(number)]; }

Nobject* Tracker::NoNode() const { return owner->memory.noNode; }

namespace {
const Estimator* EstimatorOf(const Estimators& estimators, const Nobject* node) {
    const int k = node->estimator;
    return k >= 0 && k < static_cast<int>(estimators.size()) ? &estimators.At(k) : nullptr;
}
}  // namespace

float Tracker::ValueOf(const Nobject* node) const {
    const Estimator* e = EstimatorOf(owner->estimators, node);
    return e ? e->value : 0.0f;
}

const InputToken* Tracker::TokenOf(const Nobject* node) const {
    const Estimator* e = EstimatorOf(owner->estimators, node);
    return e ? e->token : nullptr;
}

}  // namespace kova
