#ifndef KOVA_TRACKERS_REASONTRACKER_H
#define KOVA_TRACKERS_REASONTRACKER_H

#include "trackers/Trackers.h"

namespace kova {

// Holds the index of the reason the player is breaking up; the reason is
// picked on demand by output composition, not from the input.
class ReasonTracker : public Tracker {
public:
    ReasonTracker(int index, Trackers& owner) : Tracker(index, owner) {}
    void Update() override {}

    // Sets the reason's current node to one of the agent's negative relations:
    // the walk in iteration order stops at each with one chance in three, and
    // the last one stays when no draw stops it. Does nothing while the index
    // has a candidate this iteration.
    void PickReason();

    static constexpr const char* subjectName = "agent";
    static constexpr const char* evaluationName = "negative";
};

}  // namespace kova

#endif
