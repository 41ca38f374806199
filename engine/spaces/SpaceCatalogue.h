// The conversation spaces as content: each entry is written in the notation
// of the space table and read once per process into definitions from which
// every StateSpaces is built.
#ifndef KOVA_SPACES_SPACECATALOGUE_H
#define KOVA_SPACES_SPACECATALOGUE_H

#include <string>
#include <string_view>
#include <vector>

// What the catalogue must agree with: the number of spaces, the size of the
// estimator table its evidence names, and the longest name a space holds.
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

// The entry texts, in space order.
extern const char* const kSpaceCatalogueEntries[];
extern const int kSpaceCatalogueEntryCount;

// Reads one entry:
//   Space 0 "conversation-timer" (2 states; initial state "none"):
//   - 0 "none": evidence "true" (2); to "none" 0.999, "time" 0.001.
//   - 1 "time": evidence "true" (2); to "time" 1.
// "evidence none (stays 0)" leaves a state unbound. On failure returns false
// and describes the first problem in error; out is then unspecified.
bool ReadSpaceDefinition(std::string_view text, SpaceDefinition& out, std::string& error);

// The whole catalogue, read on first use. Anything unreadable or
// inconsistent aborts the process with a message on stderr.
const std::vector<SpaceDefinition>& SpaceCatalogue();

// Position of a space by name, or -1.
int SpaceIndexByName(std::string_view spaceName);

#endif
