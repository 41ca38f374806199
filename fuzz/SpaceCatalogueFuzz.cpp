// The space catalogue reader on any text: it reads a space whose every state,
// weight and initial state is in range, or it fails with a message.
#include <cmath>
#include <string>

#include "FuzzCheck.h"
#include "spaces/SpaceCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SpaceDefinition space;
    std::string error;
    if (!ReadSpaceDefinition(fuzz::Bytes(data, size), space, error)) {
        FUZZ_CHECK(!error.empty(), "rejected without a message");
        return 0;
    }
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
    return 0;
}
