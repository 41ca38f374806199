#ifndef KOVA_INPUT_INPUTTOKEN_H
#define KOVA_INPUT_INPUTTOKEN_H

#include "input/WordMask.h"

// One word of the input: the text as delivered, its Porter stem (sentence
// tokens only) and every bit its word, stem and parser codes carry.
struct InputToken {
    char word[256] = {};
    char stem[256] = {};
    WordMask mask;
};

#endif
