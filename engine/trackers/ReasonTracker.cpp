#include "trackers/ReasonTracker.h"

#include <kova/KovaEngine.h>

#include "core/Random.h"
#include "memory/Indices.h"
#include "memory/Memory.h"

ReasonTracker* ReasonTracker::instance = nullptr;
const char* ReasonTracker::subjectName = nullptr;
const char* ReasonTracker::evaluationName = nullptr;

ReasonTracker::ReasonTracker(int index, Trackers& owner) : Tracker(index, owner) {
    instance = this;
    subjectName = "agent";
    evaluationName = "negative";
}

// Only the registered instance unregisters, so a second engine's tracker stays
// reachable when an earlier engine goes away.
ReasonTracker::~ReasonTracker() {
    if (instance == this) instance = nullptr;
}

void ReasonTracker::PickReason() {
    if (!instance) return;
    Memory& memory = instance->TheMemory();
    Index& reason = instance->Target();
    const Nobject* subject = memory.Lookup(subjectName);
    const Nobject* evaluation = memory.Lookup(evaluationName);
    if (reason.candidate != memory.noNode || !subject || !evaluation) return;
    for (Nobject* node : memory.Nodes()) {
        const Nrelation* relation = As<Nrelation>(node);
        if (!relation || relation->subject != subject || relation->evaluation != evaluation) continue;
        reason.current = node;
        if (kova::NextRandom() % 3 == 1) return;
    }
}
