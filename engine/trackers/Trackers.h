// Per-iteration watchers that propose new contents for the indices.
#ifndef KOVA_TRACKERS_TRACKERS_H
#define KOVA_TRACKERS_TRACKERS_H

#include <cstdint>
#include <memory>
#include <vector>

namespace kova {

class Trackers;
class Memory;
class Indices;
class Estimators;
struct Estimator;
class Nobject;
class ReasonTracker;
struct Index;
struct InputToken;
class Random;

class Tracker {
public:
    Tracker(int index, Trackers& owner) : index(index), owner(&owner) {}
    virtual ~Tracker() = default;
    virtual void Update() = 0;

    int index;
    Trackers* owner;

protected:
    Memory& TheMemory() const;
    Index& IndexAt(int number) const;
    Index& Target() const { return IndexAt(index); }
    Nobject* NoNode() const;
    // A node's value and token are those of the estimator its estimator field
    // names; a node without one has value 0 and no token.
    float ValueOf(const Nobject* node) const;
    const InputToken* TokenOf(const Nobject* node) const;
};

// A node whose estimator is above 0 this iteration, with that estimator's
// token.
struct Mention {
    Nobject* node;
    const InputToken* token;
};

class Trackers : public std::vector<Tracker*> {
public:
    // The eleven trackers of the character, proposing for indices from the
    // nodes of memory and the estimators' values; the reason tracker draws
    // from random.
    Trackers(Memory& memory, Indices& indices, const Estimators& estimators, kova::Random& random);
    virtual ~Trackers();
    Trackers(const Trackers&) = delete;
    Trackers& operator=(const Trackers&) = delete;

    // The indices' begin step, before any tracker runs; also finds this
    // iteration's mentions.
    void BeginIteration();
    // The same, given the estimators whose value or token may have changed
    // since the last one (Estimators::Changed, one bit each): only the
    // nodes whose estimator is among them are tested again. A value written
    // into an estimator from outside, which no estimator update recomputes,
    // is seen at the next BeginIteration().
    void BeginIteration(const uint64_t* changedEstimators);
    // The mentioned nodes in memory's iteration order, found once for all the
    // trackers that look for one.
    const std::vector<Mention>& Mentioned() const { return mentioned; }
    // Every tracker's Update, in order: the same as calling each of this
    // vector's in turn. The character's own trackers lie in one block and are
    // called directly while the vector holds just them.
    void UpdateAll();
    // The indices' commit step, after every tracker has run.
    void EndIteration();

    // The tracker of the reason, which output composition asks for a pick.
    ReasonTracker& Reason() const { return *reason; }

    Memory& memory;
    Indices& indices;
    const Estimators& estimators;
    kova::Random& random;

private:
    // A node of memory that carries an estimator, with that estimator: the
    // nodes BeginIteration tests, found once (memory's nodes are fixed).
    struct Watched {
        Nobject* node;
        const Estimator* estimator;
    };

    struct Own;  // the character's trackers, by value
    std::unique_ptr<Own> own;
    ReasonTracker* reason = nullptr;
    std::vector<Watched> watched;
    std::vector<uint64_t> watchedEstimators;  // one bit each
    // Each watched node as its estimator above bit 16 and its place in
    // watched below, in ascending order: by estimator, as Changed() is read.
    std::vector<uint32_t> watchedBy;
    // Bit i: watched[i]'s estimator was above 0 at the last look.
    std::vector<uint64_t> mentionBits;
    std::vector<Mention> mentioned;
    bool looked = false;  // mentioned has been found once

    // mentioned from mentionBits, with the estimators' tokens as they are.
    void ListMentions();
};

}  // namespace kova

#endif
