/*
 * Runs hand-built parser lists through InputAnalyzer and checks the word, stem and mask of the
 * tokens that come out. Tests that check masks first register bits by class code, role code or
 * lexicon word, and then fill the sentence or set the speaker or emote. FillSentence walks the
 * list from its head record and copies the text into tokens the analyser owns, so a list may be a
 * temporary that dies with the call. Tokens are reused from one sentence to the next, and
 * tokenCount says how many are current.
 */
#include "input/InputAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LinkParser.h"
#include "input/Stemmer.h"

using namespace kova;

namespace {

WordMask MaskOf(std::initializer_list<int> bits) {
    WordMask mask;
    for (int bit : bits) mask.Set(bit);
    return mask;
}

// A parser list as the library hands it out: a head record whose next field
// leads to the word entries.
class FakeList {
public:
    struct Word {
        std::string text;
        int32_t classCode;
        int32_t roleCode;
    };

    // One record more than there are words: slot 0 is the head and word i sits in slot i + 1.
    // Sizing the vector up front value-initialises the records, which leaves the last next field
    // null, and keeps them in place once their addresses are taken.
    explicit FakeList(const std::vector<Word>& words) : entries(words.size() + 1) {
        for (size_t i = 0; i < words.size(); ++i) {
            WordEntry& entry = entries[i + 1];
            std::strncpy(entry.text, words[i].text.c_str(), sizeof entry.text - 1);
            entry.classCode = words[i].classCode;
            entry.roleCode = words[i].roleCode;
        }
        // Links each record to its neighbour by address. Growing the vector after this, or copying
        // the list, would leave links into the old storage.
        for (size_t i = 0; i + 1 < entries.size(); ++i) entries[i].next = &entries[i + 1];
    }

    static FakeList Numbered(int count) {
        std::vector<Word> words;
        for (int i = 0; i < count; ++i) words.push_back({"w" + std::to_string(i), 'n', 'c'});
        return FakeList(words);
    }

    const WordEntry* head() const { return entries.data(); }
    WordEntry& entry(size_t i) { return entries[i + 1]; }

private:
    std::vector<WordEntry> entries{};
};

class InputAnalyzerTest : public ::testing::Test {
protected:
    // Does not check i against tokenCount, so tests can also read the stale tokens behind the
    // current ones.
    const InputToken& token(int i) const { return analyzer->sentence.tokens[i]; }

    std::unique_ptr<InputAnalyzer> owned = std::make_unique<InputAnalyzer>(Timer(0));
    // Must follow owned, since members are initialised in the order they are declared.
    InputAnalyzer* analyzer = owned.get();
};

TEST_F(InputAnalyzerTest, TokenStorageIsMadeOnceAndAnalysersAreIndependent) {
    const InputToken* storage = analyzer->sentence.tokens.get();
    analyzer->FillSentence(FakeList::Numbered(5).head());
    EXPECT_EQ(analyzer->sentence.tokens.get(), storage);  // made once, never replaced
    EXPECT_EQ(analyzer->sentence.tokenCount, 5);
    analyzer->SetClassBit(97, 3);

    InputAnalyzer other(Timer(0));
    EXPECT_EQ(other.sentence.tokenCount, 0);
    EXPECT_FALSE(other.classBits[97].Any());
    EXPECT_EQ(analyzer->sentence.tokenCount, 5);
}

TEST_F(InputAnalyzerTest, AddWordAlsoAddsTheStem) {
    analyzer->AddWord("attacked", 40);
    EXPECT_EQ(analyzer->lexicon.Lookup("attacked"), MaskOf({40}));
    EXPECT_EQ(analyzer->lexicon.Lookup("attack"), MaskOf({40}));
    // Lookup does not stem: only "attacked" and "attack" are keys. It takes FillSentence to reduce
    // "attacks" to "attack" and find bit 40.
    EXPECT_FALSE(analyzer->lexicon.Lookup("attacks").Any());

    FakeList list({{"attacks", 0, 0}, {"Attacking", 0, 0}, {"ATTACKING", 0, 0}});
    analyzer->FillSentence(list.head());
    EXPECT_STREQ(token(0).stem, "attack");
    EXPECT_EQ(token(0).mask, MaskOf({40}));  // through its stem only
    EXPECT_STREQ(token(1).stem, "Attack");   // lexicon folds the stem's case
    EXPECT_EQ(token(1).mask, MaskOf({40}));
    EXPECT_STREQ(token(2).stem, "ATTACKING");  // the stemmer does not fold
    EXPECT_FALSE(token(2).mask.Any());
}

TEST_F(InputAnalyzerTest, CodeTablesRejectBadCodesAndBits) {
    analyzer->SetClassBit(254, 1);
    analyzer->SetRoleBit(0, 359);
    EXPECT_EQ(analyzer->classBits[254], MaskOf({1}));
    EXPECT_EQ(analyzer->roleBits[0], MaskOf({359}));
    // Codes 0 to 254 are valid, so 255 is the first one refused; 0xffffffff is what -1 becomes as
    // an unsigned argument.
    for (unsigned code : {255u, 256u, 0xffffffffu}) {
        EXPECT_THROW(analyzer->SetClassBit(code, 1), std::out_of_range) << code;
        EXPECT_THROW(analyzer->SetRoleBit(code, 1), std::out_of_range) << code;
    }
    EXPECT_THROW(analyzer->SetClassBit(97, WordMask::kMaxBitCount), std::out_of_range);
    EXPECT_THROW(analyzer->SetRoleBit(97, -1), std::out_of_range);
    EXPECT_THROW(analyzer->AddWord("word", WordMask::kMaxBitCount), std::out_of_range);
    EXPECT_FALSE(analyzer->classBits[97].Any());
    EXPECT_FALSE(analyzer->roleBits[97].Any());
}

TEST_F(InputAnalyzerTest, TokenMaskJoinsRoleClassWordAndStemBits) {
    analyzer->SetRoleBit('c', 0);
    analyzer->SetClassBit('v', 8);
    analyzer->SetClassBit('p', 7);
    analyzer->SetClassBit('p', 346);
    analyzer->lexicon.Add("loves", 50);  // the word as written
    analyzer->lexicon.Add("love", 51);   // its stem

    FakeList list({{"loves", 'v', 'c'}, {"Loves", 'p', 'x'}, {"unknown", 'v', 'c'}});
    analyzer->FillSentence(list.head());
    // Role 'c' gives 0, class 'v' gives 8, the word gives 50 and its stem "love" gives 51.
    EXPECT_EQ(token(0).mask, MaskOf({0, 8, 50, 51}));
    EXPECT_EQ(token(1).mask, MaskOf({7, 346, 50, 51}));  // stem "Love", found folded
    EXPECT_EQ(token(2).mask, MaskOf({0, 8}));
}

// Codes the tables cannot hold add no code bits; the word's own bits still count.
TEST_F(InputAnalyzerTest, CodesOutsideTheTablesAddNoCodeBits) {
    // Every valid code gets a bit, so a bad code wrapped into range would show: 1000 cut to eight
    // bits is 232, which would add bit 101.
    for (int code = 0; code < InputAnalyzer::kCodeCount; ++code) {
        analyzer->SetClassBit(code, 100);
        analyzer->SetRoleBit(code, 101);
    }
    analyzer->lexicon.Add("you", 30);
    // The lowest int is written as a difference because 2147483648 does not fit an int. The third
    // word takes the two edge codes that do count.
    FakeList list({{"you", 255, -1}, {"you", -2147483647 - 1, 1000}, {"you", 254, 0}});
    analyzer->FillSentence(list.head());
    EXPECT_EQ(token(0).mask, MaskOf({30}));
    EXPECT_EQ(token(1).mask, MaskOf({30}));
    EXPECT_EQ(token(2).mask, MaskOf({30, 100, 101}));
}

TEST_F(InputAnalyzerTest, RoleCodesMarkActionAgentAndPatient) {
    analyzer->SetRoleBit(99, 0);
    analyzer->SetRoleBit(97, 3);
    analyzer->SetRoleBit(109, 4);
    analyzer->SetRoleBit(112, 6);
    FakeList list({{"I", 0, 97}, {"hate", 0, 99}, {"you", 0, 112}});
    analyzer->FillSentence(list.head());
    ASSERT_EQ(analyzer->sentence.tokenCount, 3);
    const char* words[] = {"I", "hate", "you"};
    const int bits[] = {3, 0, 6};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(token(i).word, words[i]);
        EXPECT_EQ(token(i).mask, MaskOf({bits[i]})) << i;
    }
}

TEST_F(InputAnalyzerTest, SpeakerAndEmoteAreLookedUpWhole) {
    analyzer->lexicon.Add("", 9);
    analyzer->lexicon.Add("orvel", 12);
    analyzer->lexicon.Add("sighs", 13);

    // The text is kept as given while the lookup folds case, so "Orvel" finds the bits of "orvel".
    analyzer->SetSpeaker("Orvel");
    analyzer->SetEmote("sighs");
    EXPECT_STREQ(analyzer->speaker.word, "Orvel");
    EXPECT_EQ(analyzer->speaker.mask, MaskOf({12}));
    EXPECT_EQ(analyzer->emote.mask, MaskOf({13}));

    analyzer->SetSpeaker("");
    analyzer->SetEmote("");
    EXPECT_STREQ(analyzer->speaker.word, "");
    EXPECT_EQ(analyzer->speaker.mask, analyzer->lexicon.root->mask);
    EXPECT_EQ(analyzer->emote.mask, MaskOf({9}));

    analyzer->SetEmote("sigh");  // no stemming for these two
    EXPECT_FALSE(analyzer->emote.mask.Any());
    analyzer->SetSpeaker("Orv\xc3\xa9l");
    EXPECT_STREQ(analyzer->speaker.word, "Orv\xc3\xa9l");
    EXPECT_FALSE(analyzer->speaker.mask.Any());

    const std::string longName(300, 'z');
    analyzer->SetSpeaker(longName.c_str());
    EXPECT_EQ(std::string(analyzer->speaker.word), longName.substr(0, 255));
}

TEST_F(InputAnalyzerTest, LongTextIsCutTo255InWordAndStem) {
    FakeList list({{"", 0, 0}});
    WordEntry& entry = list.entry(0);
    std::memset(entry.text, 'x', sizeof entry.text);  // no terminator inside the field at all
    analyzer->FillSentence(list.head());
    ASSERT_EQ(analyzer->sentence.tokenCount, 1);
    EXPECT_EQ(std::string(token(0).word), std::string(255, 'x'));
    EXPECT_EQ(std::string(token(0).stem), std::string(255, 'x'));

    // Clears the field before the next text: 252 letters and "ingx" take 256 bytes. The cut to 255
    // drops the "x", and the stemmer then finds "ing" and removes it. Stemming the uncut text
    // would leave the ending in place.
    std::memset(entry.text, 0, sizeof entry.text);
    std::memset(entry.text, 'a', 252);
    std::memcpy(entry.text + 252, "ingx", 4);
    analyzer->FillSentence(list.head());
    EXPECT_EQ(std::string(token(0).word), std::string(252, 'a') + "ing");
    EXPECT_EQ(std::string(token(0).stem), std::string(252, 'a'));
}

TEST_F(InputAnalyzerTest, SentenceStopsAt256Entries) {
    FakeList list = FakeList::Numbered(300);
    analyzer->FillSentence(list.head());
    ASSERT_EQ(analyzer->sentence.tokenCount, Sentence::kCapacity);
    for (int i = 0; i < Sentence::kCapacity; ++i) ASSERT_EQ(std::string(token(i).word), "w" + std::to_string(i));
}

TEST_F(InputAnalyzerTest, EmptyListsGiveNoTokens) {
    analyzer->FillSentence(FakeList::Numbered(4).head());
    ASSERT_EQ(analyzer->sentence.tokenCount, 4);
    analyzer->FillSentence(nullptr);
    EXPECT_EQ(analyzer->sentence.tokenCount, 0);

    analyzer->FillSentence(FakeList::Numbered(4).head());
    // A head without a next record is an empty list. Its own text and class code are set to show
    // that the head is not read as a word.
    WordEntry lonelyHead{};
    std::strcpy(lonelyHead.text, "ignored");
    lonelyHead.classCode = 'n';
    analyzer->FillSentence(&lonelyHead);
    EXPECT_EQ(analyzer->sentence.tokenCount, 0);
}

TEST_F(InputAnalyzerTest, ShorterParseLeavesStaleTokensBeyondTheCount) {
    analyzer->FillSentence(FakeList::Numbered(10).head());
    FakeList shorter({{"a", 0, 0}, {"b", 0, 0}, {"c", 0, 0}});
    analyzer->FillSentence(shorter.head());
    EXPECT_EQ(analyzer->sentence.tokenCount, 3);
    EXPECT_STREQ(token(0).word, "a");
    EXPECT_STREQ(token(2).word, "c");
    // Tokens 3 to 9 still hold "w3" to "w9", so code that reads tokens must stop at tokenCount.
    for (int i = 3; i < 10; ++i) EXPECT_EQ(std::string(token(i).word), "w" + std::to_string(i));
}

// Words and stems live in one store per analyser that the sentences share:
// sentences longer and shorter than before, in bytes and in tokens, and one
// beyond the store's first size must leave every token, counted or stale,
// with the text it had when last filled.
TEST_F(InputAnalyzerTest, EveryTokenKeepsItsOwnTextAcrossSentencesOfAnySize) {
    const auto words = [](int count, const std::string& stem, const std::string& suffix) {
        std::vector<FakeList::Word> list;
        for (int i = 0; i < count; ++i) list.push_back({stem + std::to_string(i) + suffix, 'n', 'c'});
        return list;
    };
    const std::vector<std::vector<FakeList::Word>> sentences = {
        words(12, "talk", "ing"),
        words(3, std::string(190, 'a'), "ing"),  // fewer tokens, more bytes: the stale text moves up
        words(300, std::string(300, 'x'), ""),   // every token cut to 255 bytes: the store grows
        words(1, "love", "d"),
        words(40, "jump", "s"),
        words(256, "", ""),  // the most one-letter-or-so words a sentence holds
        words(2, std::string(250, 'b'), "ness"),
    };
    // What each token should hold, kept across sentences. A round overwrites just the first count
    // entries, so the rest go on expecting older text: after the second sentence token 5 must
    // still read "talk5ing".
    std::vector<std::string> word(Sentence::kCapacity), stem(Sentence::kCapacity);
    for (size_t s = 0; s < sentences.size(); ++s) {
        analyzer->FillSentence(FakeList(sentences[s]).head());
        const int count = std::min(static_cast<int>(sentences[s].size()), Sentence::kCapacity);
        ASSERT_EQ(analyzer->sentence.tokenCount, count);
        for (int i = 0; i < count; ++i) {
            // The same cut the analyser makes, done before stemming, so that the expected stem
            // comes from the cut word.
            word[i] = sentences[s][i].text.substr(0, 255);
            char stemmed[256];
            Stem(word[i].c_str(), stemmed);
            stem[i] = stemmed;
        }
        // Goes over the full capacity and not just the count, to catch stale tokens whose text was
        // lost or overwritten.
        for (int i = 0; i < Sentence::kCapacity; ++i) {
            ASSERT_EQ(token(i).word.c_str(), word[i]) << "sentence " << s << ", token " << i;
            ASSERT_EQ(token(i).stem.c_str(), stem[i]) << "sentence " << s << ", token " << i;
        }
    }
}

TEST_F(InputAnalyzerTest, ForeignBytesInTokensMatchNothing) {
    analyzer->AddWord("cafe", 60);
    FakeList list({{"caf\xc3\xa9", 0, 0}, {"caf\xc3\xa9s", 0, 0}, {"\x7f\x1b[0m", 0, 0}});
    analyzer->FillSentence(list.head());
    // Neither the word nor its stem may match: the second word loses its "s", but the bytes left
    // still lead nowhere.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(token(i).mask.Any()) << i;
    EXPECT_STREQ(token(1).stem, "caf\xc3\xa9");
}

}  // namespace
