#ifndef KOVA_TRACKERS_EVENTTRACKER_H
#define KOVA_TRACKERS_EVENTTRACKER_H

#include <vector>

#include "memory/Nodes.h"
#include "trackers/Trackers.h"

namespace kova {

// Proposes the first event made of this iteration's proposed action, agent and
// patient.
class EventTracker : public Tracker {
public:
    EventTracker(int index, Trackers& owner, int actionIndex, int agentIndex, int patientIndex);
    void Update() override;

    int actionIndex;
    int agentIndex;
    int patientIndex;

private:
    std::vector<Nevent*> events;  // memory's events, in its order
};

}  // namespace kova

#endif
