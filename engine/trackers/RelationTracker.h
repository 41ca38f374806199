#ifndef KOVA_TRACKERS_RELATIONTRACKER_H
#define KOVA_TRACKERS_RELATIONTRACKER_H

#include "trackers/Trackers.h"

namespace kova {

// Proposes the first relation between this iteration's proposed subject and
// attribute.
class RelationTracker : public Tracker {
public:
    RelationTracker(int index, Trackers& owner, int subjectIndex, int attributeIndex)
        : Tracker(index, owner), subjectIndex(subjectIndex), attributeIndex(attributeIndex) {}
    void Update() override;

    int subjectIndex;
    int attributeIndex;
};

}  // namespace kova

#endif
