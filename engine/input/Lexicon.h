// A case-folding trie from words to the mask of bits assigned to them.
#ifndef KOVA_INPUT_LEXICON_H
#define KOVA_INPUT_LEXICON_H

#include "input/WordMask.h"

namespace kova {

struct LexiconNode {
    static constexpr int kChildCount = 127;
    LexiconNode();
    ~LexiconNode();
    LexiconNode(const LexiconNode&) = delete;
    LexiconNode& operator=(const LexiconNode&) = delete;

    LexiconNode** children;  // kChildCount entries, owned
    WordMask mask;
};

class Lexicon {
public:
    Lexicon();
    ~Lexicon();
    Lexicon(const Lexicon&) = delete;
    Lexicon& operator=(const Lexicon&) = delete;

    // Sets bit on word's node, creating the path to it. A word holding a
    // character outside 0..126 after folding adds nothing.
    void Add(const char* word, int bit);
    // The mask of word's node, or emptyMask when the walk leaves the trie
    // (including any character outside 0..126 after folding). Valid until
    // the lexicon changes.
    const WordMask& Lookup(const char* word) const;

    LexiconNode* root;
    WordMask emptyMask;
};

}  // namespace kova

#endif
