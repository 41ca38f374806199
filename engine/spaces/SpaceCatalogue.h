// The conversation spaces as content: the character's space file, resolved
// by the content compiler, turned into definitions from which every
// StateSpaces is built.
#ifndef KOVA_SPACES_SPACECATALOGUE_H
#define KOVA_SPACES_SPACECATALOGUE_H

#include <string>
#include <string_view>
#include <vector>

namespace kova {

namespace content {
class Character;
}

// What the built-in catalogue must agree with: the number of spaces, the
// size of the estimator table its evidence names, and the longest name a
// space holds.
inline constexpr int kCatalogueSpaceCount = 75;
inline constexpr int kCatalogueEstimatorCount = 958;
inline constexpr int kSpaceNameSize = 256;

struct StateDefinition {
    struct Weight {
        int to;
        float weight;
    };

    std::string name;
    int estimator = -1;           // -1: no evidence binding, the evidence stays 0
    std::string estimatorName;    // as the entry names it, to check against the estimators
    std::vector<Weight> weights;  // before normalisation
};

struct SpaceDefinition {
    int index = -1;
    std::string name;
    int initialState = -1;
    std::vector<StateDefinition> states;

    int StateIndex(std::string_view stateName) const;
};

// The spaces of a character, in its order; names longer than a space holds
// throw kova::ContentError at the place they were written.
std::vector<SpaceDefinition> SpaceDefinitions(const kova::content::Character& character);

// The built-in character's spaces, built on first use.
const std::vector<SpaceDefinition>& SpaceCatalogue();

// Position of a built-in space by name, or -1.
int SpaceIndexByName(std::string_view spaceName);

}  // namespace kova

#endif
