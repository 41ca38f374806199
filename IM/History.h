// The mind of the current conversation, tick by tick: every estimator, index
// and belief after each iteration, with why the character said what he said,
// for the Debug Information window's history, timeline and "Why?" view.
#ifndef IM_HISTORY_H
#define IM_HISTORY_H

#include <string>
#include <vector>

#include "TraceFile.h"

namespace kova {
class DataInterface;
class KovaEngine;
}  // namespace kova

class MindHistory {
public:
    // After an iteration: the mind as it is now, the line the player typed
    // this tick and the reply the iteration composed.
    void Record(kova::KovaEngine& engine, const kova::DataInterface& data, const char* playerLine, const char* reply,
                const char* emote);
    void Clear();

    int Size() const { return static_cast<int>(ticks.size()); }
    const kova::trace::Tick& At(int i) const { return ticks[static_cast<size_t>(i)]; }
    // The explanation of iteration i, as the replay tool prints it.
    const std::string& WhyAt(int i) const { return why[static_cast<size_t>(i)]; }
    const kova::trace::Catalogue& Names() const { return names; }

private:
    kova::trace::Catalogue names;
    std::vector<kova::trace::Tick> ticks;
    std::vector<std::string> why;
};

#endif
