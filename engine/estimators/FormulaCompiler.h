// Reads the formula notation of the estimator table and lays the terms out
// in index order.
#ifndef KOVA_ESTIMATORS_FORMULACOMPILER_H
#define KOVA_ESTIMATORS_FORMULACOMPILER_H

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "estimators/FormulaTable.h"
#include "estimators/Vocabulary.h"

namespace kova {

class EstimatorProgram;
class Memory;

// Builds a program of count terms: each named estimator at its index, each
// structurally distinct inner term once, at the lowest free index above
// everything it reads and below the estimator that first uses it; indices
// left over stay inert. Node names of slot tests are resolved to memory slots
// (left unresolved without a memory). Returns false, with a message naming
// the estimator and the column, for anything it cannot read or place.
// Words, @groups and parser codes are looked up in words, spaces and their
// states in the character it was read from.
bool CompileFormulas(std::span<const NamedFormula> table, int count, Memory* memory, EstimatorProgram& program,
                     std::string& error, const Vocabulary& words = Vocabulary::BuiltIn());

// A slip in one formula: the estimator's index, the 1-based column in its
// formula, what is wrong, and the message the one-error form gives.
struct FormulaProblem {
    int estimator = -1;
    int column = 0;
    std::string what;
    std::string message;
};
namespace content {
class Character;
}
// "file:line:column: what (in `name`)" at the place the formula was written.
std::string LocatedFormulaProblem(const kova::content::Character& character, const FormulaProblem& problem);

// The program of a character's formulas as its engines run it, compiled over
// memory; a formula that fails throws kova::ContentError, every problem at its
// place in the character's files.
std::shared_ptr<const EstimatorProgram> CompileCharacterFormulas(std::span<const NamedFormula> table, int count,
                                                                 Memory& memory, const Vocabulary& words);

// What a problem says when a formula's inner terms find no free number below it.
inline constexpr const char* kNoRoomForInnerTerm = "no free index for an inner term";

// As above, but goes on past a formula that fails and reports every one.
bool CompileFormulas(std::span<const NamedFormula> table, int count, Memory* memory, EstimatorProgram& program,
                     std::vector<FormulaProblem>& problems, const Vocabulary& words);

// A name for each of the program's terms, each different, given the named
// estimators' names by index (names[k]; the others are not read): a named
// estimator's own; an inner term's user and place ("you-xxx-insult/2"), so
// that an edit to one formula renames only that formula's terms (and those it
// comes to share first); a spare "< spare >/1" and on in index order.
std::vector<std::string> TermKeys(const std::vector<const char*>& names, const EstimatorProgram& program);

}  // namespace kova

#endif
