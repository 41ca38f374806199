#ifndef KOVA_TRACKERS_NODETYPETRACKER_H
#define KOVA_TRACKERS_NODETYPETRACKER_H

#include "memory/Indices.h"
#include "memory/Memory.h"
#include "memory/Nodes.h"
#include "trackers/Trackers.h"

namespace kova {

// Proposes the first mentioned node of kind T in iteration order, whatever
// word mentioned it.
template <class T>
class NodeTypeTracker : public Tracker {
public:
    NodeTypeTracker(int index, Trackers& owner) : Tracker(index, owner) {}

    void Update() override {
        Index& target = Target();
        if (target.candidate != NoNode()) return;
        for (const Mention& m : owner->Mentioned()) {
            if (As<T>(m.node)) {
                target.candidate = m.node;
                return;
            }
        }
    }
};

}  // namespace kova

#endif
