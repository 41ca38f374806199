// A vocabulary's lexicon and parser-code bits, for analysers to share: built
// once, read-only afterwards.
#ifndef KOVA_INPUT_WORDTABLES_H
#define KOVA_INPUT_WORDTABLES_H

#include "input/Lexicon.h"
#include "input/WordMask.h"

namespace kova {

struct WordTables {
    static constexpr int kCodeCount = 255;

    // Adds word and its stem with bit, as InputAnalyzer::AddWord does.
    void AddWord(const char* word, int bit);

    // The vocabulary's width: analysers size their token masks to it.
    int bitCount = 0;
    Lexicon lexicon;
    WordMask classBits[kCodeCount];
    WordMask roleBits[kCodeCount];
};

}  // namespace kova

#endif
