// The content compiler on any space file beside the built-in character's
// other files: it builds spaces whose every state, weight and initial state
// is in range, or it fails with messages that each name a place (in it, or
// in the phrase and generator files that use its states).
#include <cmath>
#include <string>

#include "FuzzCheck.h"
#include "content/Character.h"
#include "core/ContentError.h"
#include "spaces/SpaceCatalogue.h"

using namespace kova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<kova::content::SourceFile> files = kova::content::BuiltIn().sources;
    for (kova::content::SourceFile& f : files)
        if (f.name == "spaces.txt") f.text = std::string(fuzz::Bytes(data, size));
    std::vector<SpaceDefinition> spaces;
    try {
        spaces = SpaceDefinitions(kova::content::Compile(files));
    } catch (const kova::ContentError& e) {
        FUZZ_CHECK(!e.messages().empty(), "rejected without a message");
        // The phrase and generator files name states the fuzzed file may have lost.
        for (const std::string& m : e.messages())
            FUZZ_CHECK(
                m.rfind("spaces.txt:", 0) == 0 || m.rfind("generators.txt:", 0) == 0 || m.rfind("phrases.txt:", 0) == 0,
                "a message that names no place in the file: %s", m.c_str());
        return 0;
    }
    for (const SpaceDefinition& space : spaces) {
        const int count = static_cast<int>(space.states.size());
        FUZZ_CHECK(count > 0, "a space without states");
        FUZZ_CHECK(space.initialState >= 0 && space.initialState < count, "initial state %d of %d", space.initialState,
                   count);
        FUZZ_CHECK(!space.name.empty(), "a space without a name");
        for (int k = 0; k < count; ++k) {
            const StateDefinition& state = space.states[static_cast<size_t>(k)];
            FUZZ_CHECK(space.StateIndex(state.name) == k, "state \"%s\" is not found at %d", state.name.c_str(), k);
            FUZZ_CHECK(state.estimator >= -1, "estimator %d", state.estimator);
            for (const StateDefinition::Weight& w : state.weights) {
                FUZZ_CHECK(w.to >= 0 && w.to < count, "weight to state %d of %d", w.to, count);
                FUZZ_CHECK(w.weight > 0.0f && std::isfinite(w.weight), "weight %g", static_cast<double>(w.weight));
            }
        }
    }
    return 0;
}
