/*
 * Flattens the character's estimator rows into plain pointer triples; the built-in table is made
 * once, on first use.
 */
#include "estimators/FormulaTable.h"

#include "content/Character.h"

namespace kova {

namespace formula_table {

std::vector<NamedFormula> Of(const kova::content::Character& character) {
    std::vector<NamedFormula> table;
    table.reserve(character.estimators.size());
    // Iterates by reference: c_str() of a copied row would dangle after each pass.
    for (const kova::content::EstimatorRow& row : character.estimators)
        table.push_back({row.index, row.name.c_str(), row.formula.c_str()});
    return table;
}

std::span<const NamedFormula> All() {
    static const std::vector<NamedFormula> table = Of(kova::content::BuiltIn());
    return table;
}

}  // namespace formula_table

}  // namespace kova
