#include "input/Lexicon.h"

namespace kova {

namespace {

// The child slot for one character: A-Z fold to a-z, anything else stands as
// it is. Typed text arrives in any encoding, so bytes of 127 and above are
// real input; they have no slot and give -1.
int ChildIndex(char c) {
    int code = static_cast<unsigned char>(c);
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    return code < LexiconNode::kChildCount ? code : -1;
}

bool FitsTable(const char* word) {
    for (const char* p = word; *p; ++p)
        if (ChildIndex(*p) < 0) return false;
    return true;
}

}  // namespace

LexiconNode::LexiconNode() : children(new LexiconNode*[kChildCount]()) {}
LexiconNode::~LexiconNode() {
    for (int i = 0; i < kChildCount; ++i) delete children[i];
    delete[] children;
}

Lexicon::Lexicon() : root(new LexiconNode) {}
Lexicon::~Lexicon() { delete root; }

void Lexicon::Add(const char* word, int bit) {
    WordMask::CheckBit(bit);
    if (!word) word = "";
    // A word with a character outside the table could never be looked up.
    if (!FitsTable(word)) return;
    LexiconNode* node = root;
    for (const char* p = word; *p; ++p) {
        LexiconNode*& child = node->children[ChildIndex(*p)];
        if (!child) child = new LexiconNode;
        node = child;
    }
    node->mask.Set(bit);
}

const WordMask& Lexicon::Lookup(const char* word) const {
    const LexiconNode* node = root;
    for (const char* p = word ? word : ""; *p; ++p) {
        const int index = ChildIndex(*p);
        if (index < 0 || !node->children[index]) return emptyMask;
        node = node->children[index];
    }
    return node->mask;
}

}  // namespace kova
