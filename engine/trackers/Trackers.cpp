#include "trackers/Trackers.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "core/ContentError.h"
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

// In the vector's order, which is the order they run in.
struct Trackers::Own {
    explicit Own(Trackers& t)
        : action(kTheAction, t, {0}),
          agent(kTheAgent, t, {3}),
          patient(kThePatient, t, {6}),
          patient2(kThePatient, t, {4}),
          attribute(kTheAttribute, t),
          relation(kTheCurrentTopic, t, kTheAgent, kTheAttribute),
          event(kTheCurrentTopic, t, kTheAction, kTheAgent, kThePatient),
          topic(kTheTopic, t, kTheTopic),
          reason(kTheReason, t),
          playerGender(kPlayerGender, t, kPlayerGender),
          agentGender(kAgentGender, t, kAgentGender) {}

    WordMaskTracker action;    // role code 99
    WordMaskTracker agent;     // role code 97
    WordMaskTracker patient;   // role code 112
    WordMaskTracker patient2;  // role code 109
    NodeTypeTracker<Nattribute> attribute;
    RelationTracker relation;
    EventTracker event;
    CopyTracker topic;
    ReasonTracker reason;
    CopyTracker playerGender;
    CopyTracker agentGender;

    Tracker* const all[11] = {&action, &agent, &patient, &patient2,     &attribute,  &relation,
                              &event,  &topic, &reason,  &playerGender, &agentGender};
};

// The role-code bits: a word the parser marks with role code 99 is a candidate
// action, 97 a candidate agent, 112 or 109 a candidate patient. List order is
// precedence: role 112 before 109, a relation before an event.
Trackers::Trackers(Memory& memoryIn, Indices& indicesIn, const Estimators& estimatorsIn, kova::Random& randomIn)
    : memory(memoryIn), indices(indicesIn), estimators(estimatorsIn), random(randomIn) {
    own = std::make_unique<Own>(*this);
    assign(std::begin(own->all), std::end(own->all));
    reason = &own->reason;
    const int count = static_cast<int>(estimators.size());
    watchedEstimators.assign((static_cast<size_t>(count) + 63) / 64, 0);
    for (Nobject* node : memory.Nodes()) {
        if (node->estimator < 0 || node->estimator >= count) continue;
        watched.push_back({node, &estimators.At(node->estimator)});
        watchedEstimators[static_cast<size_t>(node->estimator) / 64] |= uint64_t{1} << (node->estimator % 64);
    }
    if (watched.size() > 0xffff || count > 0xffff)
        throw kova::ContentError("nodes.txt: more watched nodes or estimators than the trackers can number");
    watchedBy.reserve(watched.size());
    for (size_t i = 0; i < watched.size(); ++i)
        watchedBy.push_back(static_cast<uint32_t>(watched[i].estimator - &estimators.At(0)) << 16 |
                            static_cast<uint32_t>(i));
    std::sort(watchedBy.begin(), watchedBy.end());
    mentionBits.assign((watched.size() + 63) / 64, 0);
    mentioned.reserve(watched.size());
}

Trackers::~Trackers() { clear(); }

void Trackers::BeginIteration() {
    indices.BeginIteration();
    // The same test as Tracker::ValueOf, once per node rather than once per
    // node and tracker.
    std::fill(mentionBits.begin(), mentionBits.end(), 0);
    for (size_t i = 0; i < watched.size(); ++i)
        mentionBits[i / 64] |= static_cast<uint64_t>(watched[i].estimator->value > 0.0f) << (i % 64);
    ListMentions();
    looked = true;
}

// The mentions are the watched estimators' values and tokens, filtered: only
// the nodes whose estimator moved are tested again, and when none did, the
// list found last time is the list.
void Trackers::BeginIteration(const uint64_t* changedEstimators) {
    if (!looked) return BeginIteration();
    indices.BeginIteration();
    bool moved = false;
    size_t j = 0;
    for (size_t w = 0; w < watchedEstimators.size(); ++w)
        for (uint64_t bits = changedEstimators[w] & watchedEstimators[w]; bits; bits &= bits - 1) {
            const size_t k = w * 64 + static_cast<size_t>(std::countr_zero(bits));
            while ((watchedBy[j] >> 16) < k) ++j;  // k is watched: the walk stops at it
            for (; j < watchedBy.size() && (watchedBy[j] >> 16) == k; ++j) {
                const size_t i = watchedBy[j] & 0xffff;
                const uint64_t bit = uint64_t{1} << (i % 64);
                mentionBits[i / 64] = (mentionBits[i / 64] & ~bit) |
                                      (static_cast<uint64_t>(watched[i].estimator->value > 0.0f) << (i % 64));
            }
            moved = true;
        }
    if (moved) ListMentions();
}

void Trackers::ListMentions() {
    mentioned.clear();
    for (size_t w = 0; w < mentionBits.size(); ++w)
        for (uint64_t bits = mentionBits[w]; bits; bits &= bits - 1) {
            const Watched& m = watched[w * 64 + static_cast<size_t>(std::countr_zero(bits))];
            mentioned.push_back({m.node, m.estimator->token});
        }
}

// The calls name each tracker's own Update, so that none goes through the
// vtable; anything else in the vector runs through it.
void Trackers::UpdateAll() {
    if (size() != std::size(own->all) || !std::equal(begin(), end(), std::begin(own->all))) {
        for (Tracker* tracker : *this) tracker->Update();
        return;
    }
    Own& t = *own;
    t.action.WordMaskTracker::Update();
    t.agent.WordMaskTracker::Update();
    t.patient.WordMaskTracker::Update();
    t.patient2.WordMaskTracker::Update();
    t.attribute.NodeTypeTracker<Nattribute>::Update();
    t.relation.RelationTracker::Update();
    t.event.EventTracker::Update();
    t.topic.CopyTracker::Update();
    t.reason.ReasonTracker::Update();
    t.playerGender.CopyTracker::Update();
    t.agentGender.CopyTracker::Update();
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
