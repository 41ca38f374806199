#include "input/Stemmer.h"

#include <gtest/gtest.h>

#include <string>

using namespace kova;

namespace {

struct StemCase {
    const char* word;
    const char* stem;
};

// Worked by hand from the algorithm; the reference program's three departures
// are the "sensibly", "archeology" and two-character rows.
// clang-format off
const StemCase kStemCases[] = {
    // Step 1a
    {"caresses", "caress"}, {"ponies", "poni"}, {"ties", "ti"}, {"caress", "caress"}, {"cats", "cat"},
    {"ies", "i"}, {"sses", "ss"},
    // Step 1b
    {"feed", "feed"}, {"agreed", "agre"}, {"eed", "eed"}, {"plastered", "plaster"}, {"bled", "bled"},
    {"motoring", "motor"}, {"sing", "sing"}, {"conflated", "conflat"}, {"troubled", "troubl"},
    {"sized", "size"}, {"hopping", "hop"}, {"tanned", "tan"}, {"falling", "fall"},
    {"hissing", "hiss"}, {"fizzed", "fizz"}, {"failing", "fail"}, {"filing", "file"},
    {"attacking", "attack"}, {"attacked", "attack"}, {"attacks", "attack"},
    // Step 1c and y as a vowel or a consonant
    {"happy", "happi"}, {"sky", "sky"}, {"crying", "cry"}, {"saying", "sai"}, {"toy", "toi"},
    {"syzygy", "syzygi"}, {"gyroscopic", "gyroscop"},
    // Step 2
    {"relational", "relat"}, {"conditional", "condit"}, {"rational", "ration"},
    {"generalization", "gener"}, {"hopefulness", "hope"}, {"callousness", "callous"},
    {"decisiveness", "decis"}, {"formaliti", "formal"}, {"digitizer", "digit"},
    {"operator", "oper"}, {"feudalism", "feudal"},
    {"sensibly", "sensibl"}, {"archeology", "archeolog"},
    // Step 3
    {"triplicate", "triplic"}, {"formative", "form"}, {"electrical", "electr"},
    {"goodness", "good"}, {"hopeful", "hope"},
    // Step 4
    {"revival", "reviv"}, {"allowance", "allow"}, {"inference", "infer"}, {"airliner", "airlin"},
    {"adjustable", "adjust"}, {"defensible", "defens"}, {"irritant", "irrit"},
    {"replacement", "replac"}, {"dependent", "depend"}, {"adoption", "adopt"},
    {"communism", "commun"}, {"activate", "activ"}, {"angulariti", "angular"},
    {"bowdlerize", "bowdler"}, {"opinion", "opinion"}, {"sion", "sion"},
    // Step 5
    {"probate", "probat"}, {"rate", "rate"}, {"cease", "ceas"}, {"controll", "control"},
    {"roll", "roll"},
    // One or two characters stand as they are
    {"is", "is"}, {"us", "us"}, {"as", "as"}, {"a", "a"}, {"", ""},
    // No case folding: capitals are consonants and never match a suffix
    {"QMARK", "QMARK"}, {"CATS", "CATS"}, {"ATTACKING", "ATTACKING"}, {"Happy", "Happi"},
    {"Cats", "Cat"},
    // Bytes of other encodings are consonants like any other character
    {"caf\xc3\xa9s", "caf\xc3\xa9"}, {"\xc3\xa9ing", "\xc3\xa9ing"}, {"\x80\x80", "\x80\x80"},
    // Phrases are stemmed as one word
    {"beat up", "beat up"},
};
// clang-format on

TEST(Stemmer, StemsEveryCase) {
    for (const StemCase& c : kStemCases) {
        char out[256];
        Stem(c.word, out);
        EXPECT_STREQ(out, c.stem) << "word: " << c.word;
        std::string buffer = c.word;
        StemInPlace(buffer.data());
        EXPECT_STREQ(buffer.c_str(), c.stem) << "in place: " << c.word;
    }
}

TEST(Stemmer, InPlaceWritesTheTerminatorRightAfterTheStem) {
    char buffer[] = "generalization\0XYZ";
    StemInPlace(buffer);
    EXPECT_STREQ(buffer, "gener");
    EXPECT_EQ(buffer[5], 0);
    EXPECT_STREQ(buffer + 15, "XYZ");  // nothing past the word is touched
}

TEST(Stemmer, StemCutsToTheFirst255Characters) {
    char out[256];
    // Uncut, the word would end in "ingx" and keep it; cut, it loses "ing".
    const std::string word = std::string(252, 'a') + "ingx";
    Stem(word.c_str(), out);
    EXPECT_EQ(std::string(out), std::string(252, 'a'));

    const std::string longWord(400, 'k');
    Stem(longWord.c_str(), out);
    EXPECT_EQ(std::string(out), std::string(255, 'k'));
    Stem(nullptr, out);
    EXPECT_STREQ(out, "");
}

}  // namespace
