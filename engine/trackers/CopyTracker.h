#ifndef KOVA_TRACKERS_COPYTRACKER_H
#define KOVA_TRACKERS_COPYTRACKER_H

#include "trackers/Trackers.h"

namespace kova {

// Passes another index's proposal on to its own index when that has none.
class CopyTracker : public Tracker {
public:
    CopyTracker(int index, Trackers& owner, int sourceIndex) : Tracker(index, owner), sourceIndex(sourceIndex) {}
    void Update() override;

    int sourceIndex;
};

}  // namespace kova

#endif
