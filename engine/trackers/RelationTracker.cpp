#include "trackers/RelationTracker.h"

#include "memory/Indices.h"
#include "memory/Memory.h"

namespace kova {

void RelationTracker::Update() {
    Index& target = Target();
    Nobject* const none = NoNode();
    const Nobject* subject = IndexAt(subjectIndex).candidate;
    const Nobject* attribute = IndexAt(attributeIndex).candidate;
    if (target.candidate != none || subject == none || attribute == none) return;
    for (Nobject* node : TheMemory().Nodes()) {
        const Nrelation* relation = As<Nrelation>(node);
        if (relation && relation->subject == subject && relation->attribute == attribute) {
            target.candidate = node;
            return;
        }
    }
}

}  // namespace kova
