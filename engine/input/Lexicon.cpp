#include "input/Lexicon.h"

LexiconNode::LexiconNode() : children(new LexiconNode*[kChildCount]()) {}
LexiconNode::~LexiconNode() {
    for (int i = 0; i < kChildCount; ++i) delete children[i];
    delete[] children;
}

Lexicon::Lexicon() : root(new LexiconNode) {}
Lexicon::~Lexicon() { delete root; }

void Lexicon::Add(const char*, int) {}
const WordMask& Lexicon::Lookup(const char*) const { return emptyMask; }
