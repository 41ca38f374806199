#include "spaces/StateSpaces.h"

#include <memory>

#include <cstring>

#include "core/ContentError.h"
#include "core/Trace.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/Estimators.h"
#include "spaces/SpaceCatalogue.h"

static_assert(kCatalogueSpaceCount == StateSpaces::kCount && BeliefView::kSpaceCount == StateSpaces::kCount);
static_assert(kCatalogueEstimatorCount == Estimators::kCount && kSpaceNameSize == StateSpace::kNameSize);

StateSpaces::StateSpaces(const Estimators& source) : std::vector<StateSpace*>(kCount, nullptr), estimators(&source) {
    const std::vector<SpaceDefinition>& catalogue = SpaceCatalogue();
    std::vector<std::unique_ptr<StateSpace>> built;
    built.reserve(catalogue.size());
    // Exactly as many bindings as there are evidence states: every engine
    // keeps them, so growth by doubling would cost each one up to twice.
    size_t evidence = 0;
    for (const SpaceDefinition& definition : catalogue)
        for (const StateDefinition& state : definition.states) evidence += state.estimator >= 0;
    bindings.reserve(evidence);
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
            // The catalogue names each evidence estimator beside its number:
            // the two must agree.
            if (state.estimator >= 0 && std::strcmp(source.At(state.estimator).name, state.estimatorName.c_str()) != 0)
                throw kova::ContentError("space catalogue", definition.name + ":" + state.name, "evidence",
                                         "estimator " + std::to_string(state.estimator) + " is '" +
                                             source.At(state.estimator).name + "', not '" + state.estimatorName + "'");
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

void StateSpaces::FillBeliefView(BeliefView& view) const {
    for (size_t s = 0; s < static_cast<size_t>(BeliefView::kSpaceCount); ++s) {
        const StateSpace* space = s < size() ? (*this)[s] : nullptr;
        view.rows[s] = space ? space->belief.data : nullptr;
        view.stateCounts[s] = space ? space->stateCount : 0;
    }
}

void StateSpaces::Update() {
    for (const EvidenceBinding& b : bindings) *b.evidence = estimators->At(b.estimator).value;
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
