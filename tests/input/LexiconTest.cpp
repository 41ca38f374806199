#include "input/Lexicon.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

using namespace kova;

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

// The node the letters of path lead to, or null where they leave the trie.
const LexiconNode* Below(const LexiconNode* node, const char* path) {
    for (; node && *path; ++path) node = node->children[static_cast<unsigned char>(*path)];
    return node;
}

// A mask grows past its own words when a later bit is set; bits it never
// reached read as clear, and only numbers outside the engine's range throw.
TEST(WordMask, GrowsToTheBitsSetAndThrowsOutsideTheRange) {
    WordMask mask;
    for (int bit : {0, 359, 383, 384, 5000}) mask.Set(bit);
    for (int bit : {0, 359, 383, 384, 5000}) EXPECT_TRUE(mask.Test(bit)) << bit;
    for (int bit : {1, 358, 385, 4999, 5001, WordMask::kMaxBitCount - 1}) EXPECT_FALSE(mask.Test(bit)) << bit;
    EXPECT_EQ(mask.Word(11), 1u << (359 - 352) | 1u << (383 - 352));
    for (int bad : {WordMask::kMaxBitCount, -1}) {
        EXPECT_THROW(mask.Set(bad), std::out_of_range) << bad;
        EXPECT_THROW((void)mask.Test(bad), std::out_of_range) << bad;
    }
}

// Masks of a narrow and a wide vocabulary meet where an analyser's own words
// join the shared ones: the missing words count as zero.
TEST(WordMask, CombinesMasksOfAnyWidth) {
    struct Case {
        std::initializer_list<int> a, b, both;
        bool containsB;
    };
    for (const Case& c : {Case{{1, 40, 300}, {40, 359}, {40}, false}, Case{{1, 40, 2000}, {40}, {40}, true},
                          Case{{40}, {40, 2000}, {40}, false}, Case{{3000}, {3000, 9000}, {3000}, false}}) {
        WordMask a = MaskOf(c.a);
        const WordMask b = MaskOf(c.b);
        EXPECT_EQ(a & b, MaskOf(c.both));
        EXPECT_TRUE(a.Intersects(b));
        EXPECT_EQ(a.ContainsAll(b), c.containsB);
        a |= b;
        WordMask all = MaskOf(c.a);
        for (int bit : c.b) all.Set(bit);
        EXPECT_EQ(a, all);
        EXPECT_TRUE(a.ContainsAll(b));
        a.Clear();
        EXPECT_FALSE(a.Any());
        EXPECT_EQ(a, WordMask{});
    }
    WordMask reserved;
    reserved.Reserve(10000);
    reserved.Set(7);
    EXPECT_EQ(reserved, MaskOf({7}));
    EXPECT_EQ(MaskOf({7}), reserved);
    EXPECT_FALSE(reserved.Intersects(MaskOf({9000})));
}

TEST(WordMask, CopiesOwnTheirWords) {
    const WordMask wide = MaskOf({1, 5000});
    WordMask copy = wide;
    WordMask assigned = MaskOf({2});
    assigned = wide;
    copy.Set(6000);
    assigned.Clear();
    EXPECT_EQ(wide, MaskOf({1, 5000}));
    EXPECT_TRUE(copy.Test(5000) && copy.Test(6000));
    WordMask narrowed = MaskOf({1, 9000});
    narrowed = MaskOf({2});
    EXPECT_EQ(narrowed, MaskOf({2}));
    WordMask from = MaskOf({3, 7000});
    WordMask moved = std::move(from);
    EXPECT_EQ(moved, MaskOf({3, 7000}));
    EXPECT_FALSE(from.Any());  // NOLINT(bugprone-use-after-move): left empty on purpose
    from = std::move(moved);
    EXPECT_EQ(from, MaskOf({3, 7000}));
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
    // "\200abc": octal, since a hex escape would take the letters in.
    const char* foreign[] = {"caf\xc3\xa9", "\x7f", "\200abc", "caf\xff", "\xc3\x89t\xc3\xa9"};
    for (const char* word : foreign) {
        lexicon.Add(word, 5);
        EXPECT_EQ(&lexicon.Lookup(word), &lexicon.emptyMask) << word;
    }
    EXPECT_EQ(lexicon.Lookup("caf"), MaskOf({1}));  // no bit 5, no new node below it
    const LexiconNode* caf = Below(lexicon.root, "caf");
    ASSERT_NE(caf, nullptr);
    EXPECT_TRUE(NoChildren(*caf));
    for (int i = 0; i < LexiconNode::kChildCount; ++i) {
        if (i == 'c') continue;
        EXPECT_EQ(lexicon.root->children[i], nullptr) << i;
    }
}

TEST(Lexicon, RejectsBadBitsWithoutChangingAnything) {
    Lexicon lexicon;
    EXPECT_THROW(lexicon.Add("word", WordMask::kMaxBitCount), std::out_of_range);
    EXPECT_THROW(lexicon.Add("word", -1), std::out_of_range);
    EXPECT_TRUE(NoChildren(*lexicon.root));
    lexicon.Add("word", 358);
    EXPECT_EQ(lexicon.Lookup("WORD"), MaskOf({358}));
}

}  // namespace
