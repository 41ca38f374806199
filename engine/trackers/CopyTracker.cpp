/*
 * Copies the source index's candidate as it stands at the call, so whatever proposes it must run
 * first.
 */
#include "trackers/CopyTracker.h"

#include "memory/Indices.h"
#include "memory/Memory.h"

namespace kova {

void CopyTracker::Update() {
    Index& target = Target();
    Nobject* const none = NoNode();
    Nobject* const source = IndexAt(sourceIndex).candidate;
    if (target.candidate == none && source != none) target.candidate = source;
}

}  // namespace kova
