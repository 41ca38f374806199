#include "estimators/Estimators.h"

#include <stdexcept>
#include <string>

#include "core/ContentError.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/FormulaCompiler.h"
#include "estimators/FormulaTable.h"
#include "estimators/Vocabulary.h"
#include "input/InputAnalyzer.h"

Estimators::Estimators(InputAnalyzer& analyzer, Memory& memory, const Indices& indexList)
    : std::vector<Estimator>(kCount),
      input(&analyzer),
      indices(&indexList),
      program(std::make_unique<EstimatorProgram>()) {
    vocabulary::Load(analyzer);

    // The compiler below rejects names longer than 255 characters.
    for (Estimator& e : *this) e.name = kAnonymous;
    for (const NamedFormula& f : formula_table::All()) At(f.index).name = f.name;

    std::string error;
    if (!CompileFormulas(formula_table::All(), kCount, &memory, *program, error))
        throw kova::ContentError("estimator table: " + error);
}

Estimators::~Estimators() = default;

EstimatorInputs Estimators::Inputs() const {
    EstimatorInputs inputs;
    inputs.speaker = &input->speaker.mask;
    inputs.emote = &input->emote.mask;
    inputs.tokens = input->sentence.tokens.get();
    inputs.tokenCount = input->sentence.tokenCount;
    inputs.beliefs = beliefs;
    inputs.indices = indices;
    return inputs;
}

void Estimators::Update() { program->Run(data(), Inputs()); }
