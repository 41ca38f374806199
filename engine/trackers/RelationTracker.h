#ifndef KOVA_TRACKERS_RELATIONTRACKER_H
#define KOVA_TRACKERS_RELATIONTRACKER_H

#include <vector>

#include "memory/Nodes.h"
#include "trackers/Trackers.h"

namespace kova {

// Proposes the first relation between this iteration's proposed subject and
// attribute.
class RelationTracker : public Tracker {
public:
    RelationTracker(int index, Trackers& owner, int subjectIndex, int attributeIndex);
    void Update() override;

    int subjectIndex;
    int attributeIndex;

private:
    std::vector<Nrelation*> relations;  // memory's relations, in its order
};

}  // namespace kova

#endif
