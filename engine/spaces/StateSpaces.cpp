#include "spaces/StateSpaces.h"

#include <kova/KovaEngine.h>

#include <memory>

#include "core/Trace.h"
#include "estimators/Estimators.h"
#include "spaces/SpaceCatalogue.h"

StateSpaces::StateSpaces(KovaEngine& owner) : std::vector<StateSpace*>(kCount, nullptr), engine(&owner) {
    const std::vector<SpaceDefinition>& catalogue = SpaceCatalogue();
    std::vector<std::unique_ptr<StateSpace>> built;
    built.reserve(catalogue.size());
    for (const SpaceDefinition& definition : catalogue) {
        const int n = static_cast<int>(definition.states.size());
        auto space = std::make_unique<StateSpace>(n);
        space->SetName(definition.name.c_str());
        for (int k = 0; k < n; ++k) space->SetStateName(k, definition.states[static_cast<size_t>(k)].name.c_str());
        for (int k = 0; k < n; ++k)
            for (const StateDefinition::Weight& w : definition.states[static_cast<size_t>(k)].weights)
                space->SetTransition(k, w.to, w.weight);
        space->NormalizeTransitions();
        space->belief.At(0, definition.initialState) = 1.0f;

        for (int k = 0; k < n; ++k) {
            const StateDefinition& state = definition.states[static_cast<size_t>(k)];
            if (state.estimator >= 0)
                bindings.push_back(
                    {definition.index, k, state.estimator, state.estimatorName.c_str(), &space->evidence.At(0, k)});
        }
        built.push_back(std::move(space));
    }
    for (size_t i = 0; i < built.size(); ++i) (*this)[i] = built[i].release();
    KOVA_TRACE("State spaces initialized:");
}

StateSpaces::~StateSpaces() {
    for (StateSpace* s : *this) delete s;
}

void StateSpaces::Update() {
    const Estimators& estimators = *engine->estimators;
    for (const EvidenceBinding& b : bindings) *b.evidence = estimators.At(b.estimator).value;
    for (StateSpace* s : *this) s->Update();
}

int StateSpaces::SpaceIndex(std::string_view spaceName) { return SpaceIndexByName(spaceName); }

int StateSpaces::StateIndex(int space, std::string_view stateName) {
    const std::vector<SpaceDefinition>& catalogue = SpaceCatalogue();
    if (space < 0 || space >= static_cast<int>(catalogue.size())) return -1;
    return catalogue[static_cast<size_t>(space)].StateIndex(stateName);
}

int StateSpaces::StateIndex(std::string_view spaceName, std::string_view stateName) {
    return StateIndex(SpaceIndex(spaceName), stateName);
}
