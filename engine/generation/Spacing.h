#ifndef KOVA_GENERATION_SPACING_H
#define KOVA_GENERATION_SPACING_H

#include <string>

namespace kova {

// Drops leading and trailing spaces, collapses runs of spaces and removes
// spaces before "!", ",", "." and "?": phrase parts are joined by single
// spaces whether or not they turned out empty.
void NormalizeSpacing(std::string& text);

}  // namespace kova

#endif
