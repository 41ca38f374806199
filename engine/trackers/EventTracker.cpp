/*
 * Matches events by node identity against three candidates, using a list gathered once at
 * construction.
 */
#include "trackers/EventTracker.h"

#include "memory/Indices.h"
#include "memory/Memory.h"

namespace kova {

EventTracker::EventTracker(int index, Trackers& owner, int actionIndex, int agentIndex, int patientIndex)
    : Tracker(index, owner), actionIndex(actionIndex), agentIndex(agentIndex), patientIndex(patientIndex) {
    // Update searches only this list, so an event node added to memory later is never proposed.
    for (Nobject* node : TheMemory().Nodes())
        if (Nevent* event = As<Nevent>(node)) events.push_back(event);
}

void EventTracker::Update() {
    Index& target = Target();
    Nobject* const none = NoNode();
    const Nobject* action = IndexAt(actionIndex).candidate;
    const Nobject* agent = IndexAt(agentIndex).candidate;
    const Nobject* patient = IndexAt(patientIndex).candidate;
    // An earlier proposal stands, and one missing part ends the search, so the none node is never
    // compared with an event's fields.
    if (target.candidate != none || action == none || agent == none || patient == none) return;
    for (Nevent* event : events) {
        if (event->action == action && event->agent == agent && event->patient == patient) {
            target.candidate = event;
            return;
        }
    }
}

}  // namespace kova
