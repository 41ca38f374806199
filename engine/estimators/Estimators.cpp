#include "estimators/Estimators.h"

#include <kova/KovaEngine.h>

#include <stdexcept>
#include <string>

#include "estimators/EstimatorProgram.h"
#include "estimators/FormulaCompiler.h"
#include "estimators/FormulaTable.h"
#include "estimators/Vocabulary.h"
#include "input/InputAnalyzer.h"

Estimators::Estimators(KovaEngine& owner)
    : std::vector<Estimator>(kCount), engine(&owner), program(std::make_unique<EstimatorProgram>()) {
    vocabulary::Load(*InputAnalyzer::Instance());

    // The compiler below rejects names longer than 255 characters.
    for (Estimator& e : *this) e.name = kAnonymous;
    for (const NamedFormula& f : formula_table::All()) At(f.index).name = f.name;

    std::string error;
    if (!CompileFormulas(formula_table::All(), kCount, engine->memory, *program, error))
        throw std::logic_error("estimator table: " + error);
}

Estimators::~Estimators() = default;

EstimatorInputs Estimators::Inputs() const {
    InputAnalyzer& input = *InputAnalyzer::Instance();
    EstimatorInputs inputs;
    inputs.speaker = &input.speaker.mask;
    inputs.emote = &input.emote.mask;
    inputs.tokens = input.sentence.tokens.get();
    inputs.tokenCount = input.sentence.tokenCount;
    inputs.spaces = engine->spaces;
    inputs.indices = engine->indices;
    return inputs;
}

void Estimators::Update() { program->Run(data(), Inputs()); }
