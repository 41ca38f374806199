#ifndef KOVA_TRACKERS_WORDMASKTRACKER_H
#define KOVA_TRACKERS_WORDMASKTRACKER_H

#include <initializer_list>

#include "input/WordMask.h"
#include "trackers/Trackers.h"

namespace kova {

// Proposes a mentioned node whose word carries every bit of mask (a parser
// role code). The last match in iteration order wins.
class WordMaskTracker : public Tracker {
public:
    WordMaskTracker(int index, Trackers& owner, std::initializer_list<int> bits);
    void Update() override;

    WordMask mask;
};

}  // namespace kova

#endif
