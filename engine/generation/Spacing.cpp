/*
 * Compacts the text in place in one pass, writing each kept character over the dropped spaces.
 */
#include "generation/Spacing.h"

namespace kova {

void NormalizeSpacing(std::string& text) {
    const auto dropsSpaceBefore = [](char c) { return c == ' ' || c == '!' || c == ',' || c == '.' || c == '?'; };
    size_t out = 0;
    const size_t n = text.size();
    for (size_t in = 0; in < n; ++in) {
        const char c = text[in];
        // Of a run, the last space alone can stay: "a  b" becomes "a b".
        if (c == ' ' && (out == 0 || in + 1 == n || dropsSpaceBefore(text[in + 1]))) continue;
        text[out++] = c;
    }
    text.resize(out);
}

}  // namespace kova
