#include "LinkParser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// When link-grammar fails one of its own checks on garbage, the library deletes
// the sentence, but link-grammar has lost track of a few hundred bytes it was
// building at that moment. Those are link-grammar's, not ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:liblink-grammar.so";
}

namespace {

struct Entry {
    std::string text;
    int32_t classCode;
    int32_t roleCode;
};

// The first entry after the head. `next` sits at offset 348 of a packed record,
// so it is read by value; a reference to it would be misaligned.
const WordEntry* First() {
    const WordEntry* head = get_word_entries();
    return head != nullptr ? head->next : nullptr;
}

std::vector<Entry> Entries() {
    std::vector<Entry> entries;
    for (const WordEntry* e = First(); e != nullptr; e = e->next)
        entries.push_back({std::string(e->text, strnlen(e->text, sizeof(e->text))), e->classCode, e->roleCode});
    return entries;
}

std::vector<Entry> Parse(const std::string& line) {
    setinput(line.c_str());
    process_word_entries(0, 1);
    return Entries();
}

char Letter(int32_t code) {
    if (code == 0) return '_';
    return (code >= 'a' && code <= 'z') ? static_cast<char>(code) : '?';
}

// "text/CR" per entry: C the class letter, R the role letter, "_" for none.
std::string Describe(const std::vector<Entry>& entries) {
    std::string out;
    for (const Entry& e : entries) {
        if (!out.empty()) out += ' ';
        out += e.text + '/' + Letter(e.classCode) + Letter(e.roleCode);
    }
    return out;
}

class LinkParserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init(); }
    static void TearDownTestSuite() { deinit(); }
};

struct LineCase {
    const char* line;
    const char* entries;
};

// What link-grammar's English dictionary makes of lines players type.
// Classes: n noun, v verb, a adjective/adverb, d determiner, p pronoun.
// Roles: a subject, c verb of a clause, p direct object, m object of a preposition.
// clang-format off
const LineCase kLines[] = {
    {"I hate you", "I/pa hate/vc you/pp"},
    {"i hate you", "i/pa hate/vc you/pp"},
    {"i'm breaking up with you", "i/pa -m/vc breaking/vc up/a_ with/__ you/pm"},
    {"i want to dump you", "i/pa want/vc to/__ dump/vc you/pp"},
    {"it's over", "it/pa -s/vc over/__"},
    {"you're boring", "you/pa -re/vc boring/vc"},
    {"we'll see", "we/pa -ll/vc see/vc"},
    {"i've had enough", "i/pa -ve/vc had/vc enough/np"},
    {"i'd rather be alone", "i/pa -d/vc rather/__ be/vc alone/a_"},
    {"I\xE2\x80\x99m done", "I/pa -m/vc done/a_"},
    {"i don't love you anymore", "i/pa don't/vc love/vc you/pp anymore/a_"},
    {"can't we talk?", "can't/vc we/pa talk/vc ?/__"},
    {"why are you doing this?", "why/__ are/vc you/pa doing/vc this/pp ?/__"},
    {"why??", "why/__ ?/__ ?/__"},
    {"are you ok?", "are/vc you/pa ok/a_ ?/__"},
    {"hi :)", "hi/__ :)/__"},
    {"you never ever listen to me :/", "you/pa never/a_ ever/__ listen/vc to/__ me/pm ://__"},
    {"I hate you lol", "I/pa hate/vc you/pp lol/__"},
    {"I hate you \xF0\x9F\x98\xA1", "I/pa hate/vc you/pp \xF0\x9F\x98\xA1/__"},
    {"I hate you. You're boring!", "I/pa hate/vc you/pp ./__ You/pa -re/vc boring/vc !/__"},
    {"i'll never forgive you, you jerk!",
     "i/pa -ll/vc never/a_ forgive/vc you/pp ,/__ you/pa jerk/vc !/__"},
    {"*sighs* fine", "*/__ sighs/n_ */__ fine/n_"},
    // Ungrammatical chat: what is left out of the linkage keeps its dictionary class.
    {"u r so lazy", "u/__ r/__ so/a_ lazy/a_"},
    {"sorry babe its over", "sorry/a_ babe/n_ its/p_ over/__"},
    {"we're dun", "we/p_ -re/v_ dun/v_"},
    {"my mom's job", "my/p_ mom/n_ -s/v_ job/n_"},
    // A long line: its clauses are parsed one by one.
    {"i think we should break up because you never listen to me and you always stay at home "
     "with your mom and i need some space to figure out what i want from my life but you do "
     "not understand that at all",
     "i/pa think/vc we/pa should/vc break/vc up/a_ because/__ you/pa never/a_ listen/vc to/__ "
     "me/pm and/__ you/pa always/__ stay/vc at/__ home/nm with/__ your/p_ mom/nm and/__ i/pa "
     "need/vc some/d_ space/np to/__ figure/vc out/__ what/_m i/pa want/vc from/__ my/p_ "
     "life/np but/__ you/pa do/vc not/a_ understand/vc that/pp at/__ all/am"},
    // Garbage: bytes that are not UTF-8 stay in their words, control bytes separate words.
    {"caf\xE9 \xFF\xFE i\x01hate\tyou", "caf\xE9/__ \xFF\xFE/__ i/pa hate/vc you/pp"},
    // link-grammar fails one of its own checks on "-)'!a,a"; the piece keeps its words.
    {"i hate you -)'!a,a", "i/p_ hate/v_ you/p_ -)'!a,a/__"},
};
// clang-format on

TEST_F(LinkParserTest, LinesGiveEntriesWithClassAndRoleCodes) {
    for (const LineCase& c : kLines) EXPECT_EQ(Describe(Parse(c.line)), c.entries) << "line: " << c.line;
}

TEST_F(LinkParserTest, RoleCodesAreTheLetterCodes) {
    const std::vector<Entry> entries = Parse("I hate you");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].roleCode, 97);
    EXPECT_EQ(entries[1].roleCode, 99);
    EXPECT_EQ(entries[2].roleCode, 112);
}

TEST_F(LinkParserTest, EmptyAndBlankLinesGiveEmptyLists) {
    for (const char* line : {"", "   ", "\t\r\n", "\x01\x02 \x7F"}) {
        EXPECT_TRUE(Parse(line).empty()) << "line: " << line;
        ASSERT_NE(get_word_entries(), nullptr);
    }
}

TEST_F(LinkParserTest, LongWordIsCutWithItsNulKept) {
    const std::vector<Entry> entries = Parse(std::string(400, 'a'));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, std::string(339, 'a'));
}

// Only the first 8192 bytes of a line are looked at.
TEST_F(LinkParserTest, VeryLongLineIsSafe) {
    std::string line;
    while (line.size() < 20000) line += "no ";
    const std::vector<Entry> entries = Parse(line);
    ASSERT_EQ(entries.size(), 2731u);  // 2730 times "no " and one "no"
    for (const Entry& e : entries) ASSERT_EQ(e.text, "no");
}

// Every byte that is not a space or a control byte comes back, in order, in
// exactly one entry (an apostrophe may come back as a hyphen).
TEST_F(LinkParserTest, GarbageComesBackWhole) {
    const std::vector<std::string> pieces = {"a",
                                             "e",
                                             "i",
                                             "t",
                                             "x",
                                             "D",
                                             "Q",
                                             "7",
                                             " ",
                                             " ",
                                             " ",
                                             ".",
                                             ",",
                                             "?",
                                             "!",
                                             "'",
                                             "\"",
                                             ":",
                                             ";",
                                             "(",
                                             ")",
                                             "-",
                                             "&",
                                             "#",
                                             "*",
                                             "<",
                                             "]",
                                             "`",
                                             "|",
                                             "\t",
                                             "\x01",
                                             "\x1A",
                                             "\x80",
                                             "\xC3",
                                             "\xFF",
                                             "\xC3\xA9",
                                             "\xF0\x9F\x98\xA1",
                                             "lol",
                                             "i'm",
                                             "you",
                                             "hate",
                                             ":)",
                                             "<3"};
    const auto kept = [](const std::string& s) {
        std::string out;
        for (const char c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (u > 0x20 && u != 0x7F && c != '\'' && c != '-') out += c;
        }
        return out;
    };
    std::mt19937 random(20240607);
    for (int line = 0; line < 60; ++line) {
        std::string text;
        while (text.size() < 255) text += pieces[random() % pieces.size()];
        text.resize(255);
        const std::vector<Entry> entries = Parse(text);
        std::string joined;
        for (const Entry& e : entries) {
            EXPECT_FALSE(e.text.empty());
            joined += e.text;
        }
        EXPECT_EQ(kept(joined), kept(text)) << "line " << line;
    }
}

TEST(LinkParserLifeTest, CallsOutsideInitAndDeinitGiveEmptyLists) {
    setinput("i hate you");
    process_word_entries(0, 1);
    ASSERT_NE(get_word_entries(), nullptr);
    EXPECT_EQ(First(), nullptr);

    setlocale(LC_ALL, "C");
    const std::string processLocale = setlocale(LC_ALL, nullptr);
    init();
    init();  // a second init keeps the first
    EXPECT_EQ(Describe(Parse("i hate you")), "i/pa hate/vc you/pp");
    EXPECT_EQ(setlocale(LC_ALL, nullptr), processLocale) << "loading the dictionary left the locale changed";
    setinput("you're boring");
    EXPECT_EQ(First(), nullptr) << "setinput drops the previous list";

    deinit();
    EXPECT_EQ(First(), nullptr);
    EXPECT_TRUE(Parse("i hate you").empty());
    deinit();

    init();
    EXPECT_EQ(Describe(Parse("it's over")), "it/pa -s/vc over/__");
    deinit();
}

}  // namespace
