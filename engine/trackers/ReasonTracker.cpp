/*
 * Walks memory's nodes once and writes the pick straight into the index's current node, bypassing
 * the candidate.
 */
#include "trackers/ReasonTracker.h"

#include "core/Random.h"
#include "memory/Indices.h"
#include "memory/Memory.h"

namespace kova {

void ReasonTracker::PickReason() {
    Memory& memory = TheMemory();
    Index& reason = Target();
    const Nobject* subject = memory.Lookup(subjectName);
    const Nobject* evaluation = memory.Lookup(evaluationName);
    if (reason.candidate != memory.noNode || !subject || !evaluation) return;
    for (Nobject* node : memory.Nodes()) {
        const Nrelation* relation = As<Nrelation>(node);
        if (!relation || relation->subject != subject || relation->evaluation != evaluation) continue;
        // Assigning before the draw means any match yields a pick: three matches get chances 1/3,
        // 2/9 and 4/9.
        reason.current = node;
        if (owner->random.Next() % 3 == 1) return;
    }
}

}  // namespace kova
