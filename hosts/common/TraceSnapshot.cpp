/*
 * Copies the engine's names and current values out of a DataInterface into the plain structs a
 * trace is made of. CatalogueOf takes the names and TickOf the values. Both walk estimators,
 * indices, spaces and states in the same numeric order, so a position in a tick belongs to the
 * name at that position in the catalogue.
 */
#include "TraceSnapshot.h"

#include <kova/DataInterface.h>

using namespace kova;

namespace kova::trace {

Catalogue CatalogueOf(const DataInterface& data) {
    Catalogue c;
    for (int i = 0; i < data.EstimatorCount(); ++i) c.estimators.emplace_back(data.EstimatorKey(i));
    for (int i = 0; i < data.IndexCount(); ++i) c.indices.emplace_back(data.IndexName(i));
    for (int s = 0; s < data.SpaceCount(); ++s) {
        SpaceNames space{data.SpaceName(s), {}};
        for (int k = 0; k < data.StateCount(s); ++k) space.states.emplace_back(data.StateName(s, k));
        c.spaces.push_back(std::move(space));
    }
    return c;
}

Tick TickOf(const DataInterface& data, int number, const char* player, const char* reply, const char* emote) {
    Tick t;
    t.tick = number;
    t.player = player;
    t.reply = reply;
    t.emote = emote;
    t.estimators.reserve(static_cast<size_t>(data.EstimatorCount()));
    for (int i = 0; i < data.EstimatorCount(); ++i) {
        const float value = data.EstimatorValue(i);
        t.estimators.push_back(value);
        // A token stays on an estimator whose value fell to 0; it fired nothing.
        if (const char* word = data.EstimatorWord(i); *word && value != 0.0f) t.words[i] = word;
    }
    for (int i = 0; i < data.IndexCount(); ++i) t.indices.emplace_back(data.IndexNode(i));
    // One inner vector per space, in state order: beliefs[s][k] belongs to the state the catalogue
    // names in spaces[s].states[k].
    for (int s = 0; s < data.SpaceCount(); ++s) {
        std::vector<float> beliefs;
        for (int k = 0; k < data.StateCount(s); ++k) beliefs.push_back(data.StateBelief(s, k));
        t.beliefs.push_back(std::move(beliefs));
    }
    return t;
}

}  // namespace kova::trace
