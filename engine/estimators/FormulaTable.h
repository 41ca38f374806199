// The named estimators: index, name and formula, in index order, as the
// character's estimator file lists them.
#ifndef KOVA_ESTIMATORS_FORMULATABLE_H
#define KOVA_ESTIMATORS_FORMULATABLE_H

#include <span>
#include <vector>

namespace kova {

namespace content {
class Character;
}

struct NamedFormula {
    int index;
    const char* name;
    const char* formula;
};

namespace formula_table {

// Views into character, which must outlive them.
std::vector<NamedFormula> Of(const kova::content::Character& character);

// The built-in character's table.
std::span<const NamedFormula> All();

}  // namespace formula_table

}  // namespace kova

#endif
