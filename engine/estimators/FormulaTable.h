// The named estimators: index, name and formula, in index order.
#ifndef KOVA_ESTIMATORS_FORMULATABLE_H
#define KOVA_ESTIMATORS_FORMULATABLE_H

#include <span>

struct NamedFormula {
    int index;
    const char* name;
    const char* formula;
};

namespace formula_table {

std::span<const NamedFormula> All();

}  // namespace formula_table

#endif
