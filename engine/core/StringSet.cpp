/*
 * Stores texts and draws among them with the caller's generator.
 */
#include "core/StringSet.h"

#include "core/Random.h"

namespace kova {

void StringSet::Add(const char* text) { emplace_back(text ? text : ""); }

std::string StringSet::PickRandom(kova::Random& random) const {
    // Leaving here avoids a modulo by zero and leaves the generator's sequence unmoved.
    if (empty()) return std::string();
    return (*this)[static_cast<size_t>(random.Next()) % size()];
}

void StringSet::AppendRandom(std::string& out, kova::Random& random) const {
    if (empty()) return;
    out += (*this)[static_cast<size_t>(random.Next()) % size()];
}

}  // namespace kova
