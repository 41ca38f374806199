// Where a traced reply was written: the generators the tree chooses on a
// tick's beliefs and estimator values, as the engine chose them when it
// spoke, and the emote and utterance rules they say. Worked out again from
// the trace, by the names of its spaces, states and estimators, over the
// tree of a character (the built-in one, or a folder's).
#ifndef KOVA_HOSTS_REPLYPLACES_H
#define KOVA_HOSTS_REPLYPLACES_H

#include <string>
#include <vector>

#include "TraceFile.h"

namespace kova {
class KovaEngine;
}  // namespace kova

namespace kova::trace {

class ReplyPlaces {
public:
    // The tree and the places of what engine was built from; folder goes
    // before each place ("content/orvel/", or "" for the names alone).
    ReplyPlaces(kova::KovaEngine& engine, std::string folder);

    // "  [generators.txt:37, phrases.txt:24]" for the generators that spoke
    // on tick; "" when none did or the trace names what the tree reads
    // differently.
    std::string operator()(const Trace& trace, const Tick& tick) const;

private:
    struct Node {
        int depth = 0;
        char rule = 'f';     // 'f' first active, 'h' highest, 'a' all; 'g' a generator
        int generator = -1;  // into generators
    };
    struct Generator {
        std::string space, state, gate;
        std::vector<std::string> places;  // its row, then its emote's and utterance's rules
        bool says = false;                // it has an emote or an utterance
    };
    double Activation(const Trace& trace, const Tick& tick, size_t node, std::vector<int>& chosen) const;

    std::vector<Node> tree;  // in the order the tree is walked, each node after its parent
    std::vector<Generator> generators;
};

}  // namespace kova::trace

#endif
