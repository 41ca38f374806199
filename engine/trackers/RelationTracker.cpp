/*
 * Gathers memory's relations once, then matches them on each update against the subject and
 * attribute candidates.
 */
#include "trackers/RelationTracker.h"

#include "memory/Indices.h"
#include "memory/Memory.h"

namespace kova {

RelationTracker::RelationTracker(int index, Trackers& owner, int subjectIndex, int attributeIndex)
    : Tracker(index, owner), subjectIndex(subjectIndex), attributeIndex(attributeIndex) {
    // The list is not refreshed, so it relies on memory's nodes staying fixed after construction.
    for (Nobject* node : TheMemory().Nodes())
        if (Nrelation* relation = As<Nrelation>(node)) relations.push_back(relation);
}

void RelationTracker::Update() {
    Index& target = Target();
    Nobject* const none = NoNode();
    // These are this iteration's proposals, so the trackers filling both indices must run before
    // this one.
    const Nobject* subject = IndexAt(subjectIndex).candidate;
    const Nobject* attribute = IndexAt(attributeIndex).candidate;
    if (target.candidate != none || subject == none || attribute == none) return;
    for (Nrelation* relation : relations) {
        if (relation->subject == subject && relation->attribute == attribute) {
            target.candidate = relation;
            return;
        }
    }
}

}  // namespace kova
