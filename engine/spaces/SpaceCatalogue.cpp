/*
 * Turns a character's space rows into definitions and holds those of the built-in character for
 * the rest of the program. Names become positions on the way: edges and initial states are stored
 * as state indices, and a space's own index is its place in the list. The two lookups at the end
 * share one catalogue, built by whichever of them is called first.
 */
#include "spaces/SpaceCatalogue.h"

#include <unordered_map>

#include "content/Character.h"
#include "core/ContentError.h"

namespace kova {

int SpaceDefinition::StateIndex(std::string_view stateName) const {
    for (size_t k = 0; k < states.size(); ++k)
        if (states[k].name == stateName) return static_cast<int>(k);
    return -1;
}

std::vector<SpaceDefinition> SpaceDefinitions(const kova::content::Character& character) {
    std::vector<std::string> problems;
    // Collects problems instead of throwing, so that one ContentError can report them together. A
    // name of 255 characters passes, one of 256 does not.
    const auto tooLong = [&](const kova::content::Place& at, const std::string& name) {
        if (name.empty() || name.size() >= kSpaceNameSize)
            problems.push_back(kova::content::Located(at, "the name `" + name.substr(0, 40) +
                                                              "` is empty or longer than " +
                                                              std::to_string(kSpaceNameSize - 1) + " characters"));
    };
    std::vector<SpaceDefinition> spaces;
    spaces.reserve(character.spaces.size());
    for (const kova::content::SpaceRow& row : character.spaces) {
        SpaceDefinition space;
        space.index = static_cast<int>(spaces.size());
        space.name = row.name;
        tooLong(row.at, row.name);
        for (const kova::content::StateRow& s : row.states) {
            tooLong(s.at, s.name);
            space.states.push_back({s.name, s.estimator, s.evidence, {}});
        }
        // Needs a pass of its own: an edge may lead to a state further down the row, which
        // StateIndex finds only once the states are in place.
        for (size_t k = 0; k < row.states.size(); ++k)
            for (const kova::content::StateRow::Edge& e : row.states[k].edges)
                space.states[k].weights.push_back({space.StateIndex(e.to), e.weight});
        space.initialState = space.StateIndex(row.initial);
        spaces.push_back(std::move(space));
    }
    if (!problems.empty()) throw kova::ContentError(std::move(problems));
    return spaces;
}

namespace {

struct Catalogue {
    std::vector<SpaceDefinition> spaces = SpaceDefinitions(kova::content::BuiltIn());
    std::unordered_map<std::string_view, int> byName;  // views into spaces' names

    Catalogue() {
        // The keys point into the strings of spaces, so that vector must not change afterwards. Of
        // two equal names, emplace keeps the first.
        for (const SpaceDefinition& space : spaces) byName.emplace(space.name, space.index);
    }
};

const Catalogue& TheCatalogue() {
    static const Catalogue catalogue;
    return catalogue;
}

}  // namespace

const std::vector<SpaceDefinition>& SpaceCatalogue() { return TheCatalogue().spaces; }

int SpaceIndexByName(std::string_view spaceName) {
    const auto& byName = TheCatalogue().byName;
    const auto found = byName.find(spaceName);
    return found == byName.end() ? -1 : found->second;
}

}  // namespace kova
