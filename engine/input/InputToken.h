#ifndef KOVA_INPUT_INPUTTOKEN_H
#define KOVA_INPUT_INPUTTOKEN_H

#include "input/WordMask.h"

namespace kova {

// A token's NUL-terminated text. It lives in the analyser's text store (or
// in the buffer of whoever made the token), not in the token itself, so that
// a sentence of 256 tokens costs kilobytes rather than the 512 bytes a word
// and stem of the longest kind would take per token.
class TokenText {
public:
    TokenText() = default;
    explicit TokenText(const char* text) : text_(text) {}

    const char* c_str() const { return text_; }
    operator const char*() const { return text_; }

private:
    const char* text_ = "";
};

// One word of the input: the text as delivered, its Porter stem (sentence
// tokens only) and every bit its word, stem and parser codes carry.
struct InputToken {
    TokenText word;
    TokenText stem;
    WordMask mask;
};

}  // namespace kova

#endif
