#include "input/Lexicon.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

WordMask MaskOf(std::initializer_list<int> bits) {
    WordMask mask;
    for (int bit : bits) mask.Set(bit);
    return mask;
}

bool NoChildren(const LexiconNode& node) {
    for (int i = 0; i < LexiconNode::kChildCount; ++i)
        if (node.children[i]) return false;
    return true;
}

TEST(WordMask, BitsOutsideTheRangeThrow) {
    WordMask mask;
    mask.Set(0);
    mask.Set(359);
    EXPECT_TRUE(mask.Test(0));
    EXPECT_TRUE(mask.Test(359));
    EXPECT_FALSE(mask.Test(358));
    EXPECT_EQ(mask.words[11], 1u << (359 - 352));
    for (int bad : {360, 383, 384, -1}) {
        EXPECT_THROW(mask.Set(bad), std::out_of_range) << bad;
        EXPECT_THROW((void)mask.Test(bad), std::out_of_range) << bad;
    }
}

TEST(WordMask, CombinesWordByWord) {
    WordMask a = MaskOf({1, 40, 300});
    const WordMask b = MaskOf({40, 359});
    EXPECT_EQ(a & b, MaskOf({40}));
    EXPECT_TRUE(a.Intersects(b));
    EXPECT_FALSE(a.ContainsAll(b));
    a |= b;
    EXPECT_EQ(a, MaskOf({1, 40, 300, 359}));
    EXPECT_TRUE(a.ContainsAll(b));
    a.Clear();
    EXPECT_FALSE(a.Any());
}

TEST(Lexicon, FoldsCaseBothWays) {
    Lexicon lexicon;
    lexicon.Add("HeLlO", 2);
    lexicon.Add("hello", 7);
    for (const char* form : {"hello", "HELLO", "hElLo"}) EXPECT_EQ(lexicon.Lookup(form), MaskOf({2, 7})) << form;
    // Only A-Z fold: '@' (64) and '`' (96) are different characters.
    lexicon.Add("a@", 3);
    EXPECT_EQ(lexicon.Lookup("A@"), MaskOf({3}));
    EXPECT_FALSE(lexicon.Lookup("a`").Any());
}

TEST(Lexicon, PrefixesAndExtensions) {
    Lexicon lexicon;
    lexicon.Add("hello", 2);
    const WordMask& prefix = lexicon.Lookup("hel");
    EXPECT_FALSE(prefix.Any());
    EXPECT_NE(&prefix, &lexicon.emptyMask);  // the prefix's own node
    EXPECT_EQ(&lexicon.Lookup("hellos"), &lexicon.emptyMask);
    EXPECT_EQ(&lexicon.Lookup("x"), &lexicon.emptyMask);
    lexicon.Add("hel", 4);
    EXPECT_EQ(lexicon.Lookup("HEL"), MaskOf({4}));
    EXPECT_EQ(lexicon.Lookup("hello"), MaskOf({2}));
}

TEST(Lexicon, EmptyWordIsTheRoot) {
    Lexicon lexicon;
    lexicon.Add("", 9);
    EXPECT_EQ(&lexicon.Lookup(""), &lexicon.root->mask);
    EXPECT_EQ(lexicon.Lookup(""), MaskOf({9}));
    EXPECT_TRUE(NoChildren(*lexicon.root));
    EXPECT_FALSE(lexicon.emptyMask.Any());
}

TEST(Lexicon, PhrasesAndPunctuationAreOrdinaryCharacters) {
    Lexicon lexicon;
    lexicon.Add("beat up", 20);
    lexicon.Add("?", 15);
    lexicon.Add("~", 21);  // 126, the last slot
    EXPECT_EQ(lexicon.Lookup("Beat Up"), MaskOf({20}));
    EXPECT_FALSE(lexicon.Lookup("beat").Any());
    EXPECT_EQ(&lexicon.Lookup("beat up "), &lexicon.emptyMask);
    EXPECT_EQ(lexicon.Lookup("?"), MaskOf({15}));
    EXPECT_EQ(lexicon.Lookup("~"), MaskOf({21}));
}

// Text of other encodings and control bytes from a host have no slot: they
// are never stored and never match, and nothing reads past a child table.
TEST(Lexicon, BytesOutsideTheTable) {
    Lexicon lexicon;
    lexicon.Add("caf", 1);
    const char* foreign[] = {"caf\xc3\xa9", "\x7f",
                             "\x80"
                             "abc",
                             "caf\xff", "\xc3\x89t\xc3\xa9"};
    for (const char* word : foreign) {
        lexicon.Add(word, 5);
        EXPECT_EQ(&lexicon.Lookup(word), &lexicon.emptyMask) << word;
    }
    EXPECT_EQ(lexicon.Lookup("caf"), MaskOf({1}));  // no bit 5, no new node below it
    EXPECT_TRUE(NoChildren(*lexicon.root->children['c']->children['a']->children['f']));
    for (int i = 0; i < LexiconNode::kChildCount; ++i) {
        if (i == 'c') continue;
        EXPECT_EQ(lexicon.root->children[i], nullptr) << i;
    }
}

TEST(Lexicon, RejectsBadBitsWithoutChangingAnything) {
    Lexicon lexicon;
    EXPECT_THROW(lexicon.Add("word", 360), std::out_of_range);
    EXPECT_THROW(lexicon.Add("word", -1), std::out_of_range);
    EXPECT_TRUE(NoChildren(*lexicon.root));
    lexicon.Add("word", 358);
    EXPECT_EQ(lexicon.Lookup("WORD"), MaskOf({358}));
}

}  // namespace
