/*
 * Binds a compiled formula program to one engine's table of records, memory slots and update work.
 * Construction sizes the table from the character, names its records and obtains a program,
 * compiled here or shared, before resolving the slots. Each update gathers the current inputs and
 * has the const program write into this table, with what must persist kept in the work.
 */
#include "estimators/Estimators.h"

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/Character.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/FormulaCompiler.h"
#include "estimators/FormulaTable.h"
#include "estimators/Vocabulary.h"
#include "input/InputAnalyzer.h"

namespace kova {
namespace {

// The character's formulas: the built-in table where it lies, a folder's read into own.
std::span<const NamedFormula> FormulaTable(const Vocabulary& words, std::vector<NamedFormula>& own) {
    const kova::content::Character& character = words.Content();
    // Compared by address, so an equal copy of the built-in character takes the other path, where
    // the returned span views own and is valid only while own lives unchanged.
    if (&character == &kova::content::BuiltIn()) return formula_table::All();
    own = formula_table::Of(character);
    return own;
}

}  // namespace

Estimators::Estimators(InputAnalyzer& analyzer, Memory& memory, const Indices& indexList)
    : Estimators(analyzer, memory, indexList, Vocabulary::BuiltIn()) {}

Estimators::Estimators(InputAnalyzer& analyzer, Memory& memory, const Indices& indexList, const Vocabulary& words)
    : std::vector<Estimator>(static_cast<size_t>(words.Content().estimatorCount)),
      input(&analyzer),
      indices(&indexList),
      content(&words.Content()) {
    Name(words);
    std::vector<NamedFormula> own;
    program = CompileCharacterFormulas(FormulaTable(words, own), static_cast<int>(size()), memory, words);
    Prepare(memory);
}

Estimators::Estimators(InputAnalyzer& analyzer, Memory& memory, const Indices& indexList, const Vocabulary& words,
                       std::shared_ptr<const EstimatorProgram> formulas)
    : std::vector<Estimator>(static_cast<size_t>(words.Content().estimatorCount)),
      input(&analyzer),
      indices(&indexList),
      program(std::move(formulas)),
      content(&words.Content()) {
    // The program writes one record per term straight into this table, so the counts must match.
    if (!program || program->terms.size() != size())
        throw std::invalid_argument("the formulas were not compiled for this vocabulary's character");
    Name(words);
    Prepare(memory);
}

void Estimators::Name(const Vocabulary& words) {
    // The compiler rejects names longer than 255 characters.
    for (Estimator& e : *this) e.name = kAnonymous;
    // Borrows the row's text, so the character must outlive this table; At checks no bounds, so
    // row indices must lie below estimatorCount.
    for (const kova::content::EstimatorRow& row : words.Content().estimators) At(row.index).name = row.name.c_str();
}

void Estimators::Prepare(Memory& memory) {
    // Needs program to be set already.
    slotNodes = program->ResolveSlots(memory);
    work = std::make_unique<EstimatorWork>();
    program->Prepare(*work);
}

// Defined here because destroying work needs the complete EstimatorWork, which the header only
// declares.
Estimators::~Estimators() = default;

const char* Estimators::Key(int k) const {
    // Concurrent first calls build the keys once; they are not changed afterwards, so returned
    // pointers last as long as this object.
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
    inputs.slotNodes = slotNodes.data();
    inputs.speaker = &input->speaker.mask;
    inputs.emote = &input->emote.mask;
    inputs.tokens = input->sentence.tokens.get();
    inputs.tokenCount = input->sentence.tokenCount;
    inputs.beliefs = beliefs;
    inputs.indices = indices;
    return inputs;
}

void Estimators::Update() { program->Update(data(), Inputs(), *work); }

// Estimator 70, for example, is bit 6 of word 1.
const uint64_t* Estimators::Changed() const { return work->changed.data(); }

}  // namespace kova
