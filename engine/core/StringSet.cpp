#include "core/StringSet.h"

#include "core/Random.h"

void StringSet::Add(const char* text) { emplace_back(text ? text : ""); }

std::string StringSet::PickRandom() const {
    if (empty()) return std::string();
    return (*this)[static_cast<size_t>(kova::NextRandom()) % size()];
}

void StringSet::AppendRandom(std::string& out) const {
    if (empty()) return;
    out += (*this)[static_cast<size_t>(kova::NextRandom()) % size()];
}
