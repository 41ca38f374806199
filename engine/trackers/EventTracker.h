#ifndef KOVA_TRACKERS_EVENTTRACKER_H
#define KOVA_TRACKERS_EVENTTRACKER_H

#include "trackers/Trackers.h"

namespace kova {

// Proposes the first event made of this iteration's proposed action, agent and
// patient.
class EventTracker : public Tracker {
public:
    EventTracker(int index, Trackers& owner, int actionIndex, int agentIndex, int patientIndex)
        : Tracker(index, owner), actionIndex(actionIndex), agentIndex(agentIndex), patientIndex(patientIndex) {}
    void Update() override;

    int actionIndex;
    int agentIndex;
    int patientIndex;
};

}  // namespace kova

#endif
