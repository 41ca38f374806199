/*
 * Matches parser role bits against the tokens of mentioned nodes.
 */
#include "trackers/WordMaskTracker.h"

#include "input/InputToken.h"
#include "memory/Indices.h"
#include "memory/Memory.h"

namespace kova {

WordMaskTracker::WordMaskTracker(int index, Trackers& owner, std::initializer_list<int> bits) : Tracker(index, owner) {
    for (int bit : bits) mask.Set(bit);
}

void WordMaskTracker::Update() {
    Index& target = Target();
    // Keeps an earlier tracker's candidate, so the patient match on bit 6 beats the later one on
    // bit 4.
    if (target.candidate != NoNode()) return;
    for (const Mention& m : owner->Mentioned())
        if (m.token && m.token->mask.ContainsAll(mask)) target.candidate = m.node;
}

}  // namespace kova
