// The explanation of one reply as text for a writer: the path through the
// generator tree, the phrase draws, the changes, and what moved in the mind.
#ifndef KOVA_HOSTS_EXPLAINTEXT_H
#define KOVA_HOSTS_EXPLAINTEXT_H

#include <string>
#include <vector>

class DataInterface;
class ExplainInterface;

namespace kova::explain {

// A space whose most likely state changed in the last iteration.
struct Move {
    int space = -1;
    int from = -1, to = -1;              // most likely state before and after
    float fromBelief = 0, toBelief = 0;  // belief of `to` before and after
    int evidence = -1;                   // the estimator supplying to's evidence
    float evidenceValue = 0;
    struct Word {
        int estimator;  // a word pattern that matched
        int named;      // the nearest named estimator using it
        std::string words;
    };
    std::vector<Word> words;
};

std::vector<Move> WhatMoved(const DataInterface& data, const ExplainInterface& explain);

// Everything about the last iteration, several lines, each ending in a line feed.
std::string ExplainLastIteration(const DataInterface& data, const ExplainInterface& explain);

}  // namespace kova::explain

#endif
