#include "trackers/WordMaskTracker.h"

#include "input/InputToken.h"
#include "memory/Indices.h"
#include "memory/Memory.h"

WordMaskTracker::WordMaskTracker(int index, Trackers& owner, std::initializer_list<int> bits) : Tracker(index, owner) {
    for (int bit : bits) mask.Set(bit);
}

void WordMaskTracker::Update() {
    Index& target = Target();
    if (target.candidate != NoNode()) return;
    for (Nobject* node : TheMemory().Nodes()) {
        const InputToken* token = TokenOf(node);
        if (ValueOf(node) > 0.0f && token && token->mask.ContainsAll(mask)) target.candidate = node;
    }
}
