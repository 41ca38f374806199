#include "trackers/EventTracker.h"

#include "memory/Indices.h"
#include "memory/Memory.h"

namespace kova {

void EventTracker::Update() {
    Index& target = Target();
    Nobject* const none = NoNode();
    const Nobject* action = IndexAt(actionIndex).candidate;
    const Nobject* agent = IndexAt(agentIndex).candidate;
    const Nobject* patient = IndexAt(patientIndex).candidate;
    if (target.candidate != none || action == none || agent == none || patient == none) return;
    for (Nobject* node : TheMemory().Nodes()) {
        const Nevent* event = As<Nevent>(node);
        if (event && event->action == action && event->agent == agent && event->patient == patient) {
            target.candidate = node;
            return;
        }
    }
}

}  // namespace kova
