#include "estimators/Estimators.h"

#include <stdexcept>
#include <string>

#include "content/Character.h"
#include "core/ContentError.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/FormulaCompiler.h"
#include "estimators/FormulaTable.h"
#include "estimators/Vocabulary.h"
#include "input/InputAnalyzer.h"

namespace kova {

Estimators::Estimators(InputAnalyzer& analyzer, Memory& memory, const Indices& indexList)
    : Estimators(analyzer, memory, indexList, Vocabulary::BuiltIn()) {}

Estimators::Estimators(InputAnalyzer& analyzer, Memory& memory, const Indices& indexList, const Vocabulary& words)
    : std::vector<Estimator>(static_cast<size_t>(words.Content().estimatorCount)),
      input(&analyzer),
      indices(&indexList),
      program(std::make_unique<EstimatorProgram>()) {
    const kova::content::Character& character = *(content = &words.Content());
    const bool builtIn = &character == &kova::content::BuiltIn();
    const std::vector<NamedFormula> own = builtIn ? std::vector<NamedFormula>{} : formula_table::Of(character);
    const std::span<const NamedFormula> table = builtIn ? formula_table::All() : std::span<const NamedFormula>(own);

    // The compiler below rejects names longer than 255 characters.
    for (Estimator& e : *this) e.name = kAnonymous;
    for (const NamedFormula& f : table) At(f.index).name = f.name;

    std::vector<FormulaProblem> problems;
    if (!CompileFormulas(table, static_cast<int>(size()), &memory, *program, problems, words)) {
        std::vector<std::string> messages;
        messages.reserve(problems.size());
        for (const FormulaProblem& p : problems) messages.push_back(LocatedFormulaProblem(character, p));
        throw kova::ContentError(std::move(messages));
    }
    work = std::make_unique<EstimatorWork>();
    program->Prepare(*work);
}

Estimators::~Estimators() = default;

const char* Estimators::Key(int k) const {
    std::call_once(keysMade, [this] {
        std::vector<const char*> names;
        for (const Estimator& e : *this) names.push_back(e.name);
        keys = TermKeys(names, *program);
    });
    return keys[static_cast<size_t>(k)].c_str();
}

int Estimators::Owner(int k) const { return program->user[static_cast<size_t>(k)]; }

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

void Estimators::Update() { program->Update(data(), Inputs(), *work); }

const uint64_t* Estimators::Changed() const { return work->changed.data(); }

}  // namespace kova
