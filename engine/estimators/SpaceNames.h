// The names of the 75 conversation spaces and of their states, in catalogue
// order, so that formulas can name the beliefs they read before the spaces
// are built.
#ifndef KOVA_ESTIMATORS_SPACENAMES_H
#define KOVA_ESTIMATORS_SPACENAMES_H

#include <initializer_list>
#include <span>
#include <string_view>

struct SpaceNames {
    int space;
    const char* name;
    std::initializer_list<const char*> states;
};

namespace space_names {

std::span<const SpaceNames> All();

// Position of a space and of one of its states, or false.
bool Find(std::string_view space, std::string_view state, int& spaceIndex, int& stateIndex);

}  // namespace space_names

#endif
