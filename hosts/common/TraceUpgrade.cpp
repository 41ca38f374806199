/*
 * Brings a trace to kVersion by renaming and pruning, without changing a recorded number. Below
 * version 2 the recorded catalogue is first checked against the given character's names, then
 * replaced by that character's catalogue of keys. The words of estimators at 0 are dropped
 * whatever the version, and the version number is set last.
 */
#include "TraceUpgrade.h"

#include <iterator>
#include <string>

#include <kova/DataInterface.h>

#include "TraceSnapshot.h"

using namespace kova;

namespace kova::trace {
namespace {

// The names an earlier version recorded must be this character's, position
// by position, or the positions mean other terms here.
void CheckSameCharacter(const Catalogue& recorded, const Catalogue& here, const DataInterface& data) {
    // The equal sizes checked here let the loop below use one position for both characters.
    if (recorded.estimators.size() != here.estimators.size())
        throw TraceError("it has " + std::to_string(recorded.estimators.size()) + " estimators, this character " +
                         std::to_string(here.estimators.size()));
    // Compares with EstimatorName and not with the keys in `here`: an early trace holds "< anon >"
    // for an inner term, which a key such as "you-xxx-insult/2" would not equal.
    for (size_t i = 0; i < recorded.estimators.size(); ++i) {
        const std::string name = data.EstimatorName(static_cast<int>(i));
        if (recorded.estimators[i] != name)
            throw TraceError("estimator " + std::to_string(i) + " is \"" + recorded.estimators[i] + "\" there and \"" +
                             name + "\" in this character");
    }
    if (recorded.indices != here.indices) throw TraceError("its indices are not this character's");
    if (recorded.spaces.size() != here.spaces.size()) throw TraceError("its spaces are not this character's");
    for (size_t s = 0; s < recorded.spaces.size(); ++s)
        if (recorded.spaces[s].name != here.spaces[s].name || recorded.spaces[s].states != here.spaces[s].states)
            throw TraceError("space " + recorded.spaces[s].name + " is not this character's");
}

}  // namespace

bool NeedsNames(const Trace& trace) { return trace.version < 2; }

Trace Upgrade(Trace trace, const DataInterface* names) {
    if (NeedsNames(trace)) {
        if (!names) throw TraceError("version " + std::to_string(trace.version) + " needs the character's names");
        Catalogue here = CatalogueOf(*names);
        CheckSameCharacter(trace.catalogue, here, *names);
        // The check has shown that the positions agree, so the ticks, which refer to estimators by
        // number, stay as they are.
        trace.catalogue = std::move(here);
    }
    // A token stays on an estimator whose value fell to 0; it fired nothing.
    for (Tick& tick : trace.ticks)
        for (auto it = tick.words.begin(); it != tick.words.end();)
            it = tick.estimators[static_cast<size_t>(it->first)] == 0.0f ? tick.words.erase(it) : std::next(it);
    trace.version = kVersion;
    return trace;
}

}  // namespace kova::trace
