#include "estimators/Vocabulary.h"

#include <stdexcept>

#include "input/InputAnalyzer.h"
#include "input/WordTables.h"

namespace {

constexpr ParserCodeTable kRole = ParserCodeTable::kRole;
constexpr ParserCodeTable kClass = ParserCodeTable::kClass;

// clang-format off
const ParserCodeBit kParserCodeBits[] = {
    {kRole, 'c', 0}, {kClass, 'a', 1}, {kClass, 'd', 2}, {kRole, 'a', 3},  {kRole, 'm', 4},
    {kClass, 'n', 5}, {kRole, 'p', 6}, {kClass, 'p', 7}, {kClass, 'v', 8}, {kClass, 'p', 346},
};
// clang-format on

// clang-format off
const VocabularyWord kSpecialWords[] = {
    {9, ""}, {10, "!FAILURE"}, {11, "!SUCCESS"}, {12, "-m"}, {13, "-s"}, {14, "-t"}, {15, "?"}, {16, "QMARK"},
};
// clang-format on

// Sorted, inflections generated blindly, so repeats ("attacked") and odd
// forms ("examineed") are part of the list.
// clang-format off
const VocabularyWord kWordForms[] = {
    {17, "about"}, {18, "absurd"}, {19, "additional"}, {20, "afternoon"}, {21, "agent-boring"},
    {22, "agent-lazy"}, {23, "agent-living-at-home"}, {24, "agent-nice"}, {25, "agent-unemployed"},
    {26, "all"}, {27, "already"}, {28, "alright"}, {29, "am"}, {30, "ams"}, {31, "annoy"}, {32, "annoying"},
    {33, "another"}, {34, "anything"}, {35, "apart"}, {36, "apology"}, {37, "are"}, {38, "are"},
    {39, "ares"}, {40, "as"}, {41, "attack"}, {42, "attacked"}, {43, "attacked"}, {44, "attacking"},
    {45, "attacks"}, {46, "bad"}, {47, "beat up"}, {48, "beat up"}, {49, "beat up"}, {50, "beating up"},
    {51, "beats up"}, {52, "because"}, {53, "been"}, {54, "been"}, {55, "been"}, {56, "before"},
    {57, "being"}, {58, "believe"}, {59, "better"}, {60, "bore"}, {61, "boring"}, {62, "break"},
    {63, "breaking"}, {64, "breakup"}, {65, "bring"}, {66, "broke"}, {67, "bye"}, {68, "can"}, {69, "care"},
    {70, "certain"}, {71, "chance"}, {72, "change"}, {73, "come"}, {74, "consider"}, {75, "conversation"},
    {76, "converse"}, {77, "could"}, {78, "cruel"}, {79, "cruelty"}, {80, "days"}, {81, "dead"},
    {82, "deserve"}, {83, "dialog"}, {84, "dialogue"}, {85, "different"}, {86, "distance"}, {87, "do"},
    {88, "doing"}, {89, "done"}, {90, "dump"}, {91, "dumped"}, {92, "dumped"}, {93, "dumper-jealous"},
    {94, "dumping"}, {95, "dumping"}, {96, "dumps"}, {97, "each"}, {98, "earlier"}, {99, "else"},
    {100, "employment"}, {101, "employment"}, {102, "end"}, {103, "enough"}, {104, "envious"},
    {105, "envy"}, {106, "evening"}, {107, "examine"}, {108, "examineed"}, {109, "examineed"},
    {110, "examineing"}, {111, "examines"}, {112, "exciting"}, {113, "explore"}, {114, "false"},
    {115, "fault"}, {116, "fight"}, {117, "fighting"}, {118, "fights"}, {119, "figure"}, {120, "find"},
    {121, "finding"}, {122, "finds"}, {123, "fine"}, {124, "finish"}, {125, "finished"}, {126, "for"},
    {127, "fought"}, {128, "found"}, {129, "found"}, {130, "frowns"}, {131, "gave"}, {132, "get"},
    {133, "give"}, {134, "given"}, {135, "gives"}, {136, "giving"}, {137, "go"}, {138, "goes"},
    {139, "going"}, {140, "going"}, {141, "gone"}, {142, "good"}, {143, "had"}, {144, "hand"},
    {145, "happened"}, {146, "happening"}, {147, "have"}, {148, "help"}, {149, "helped"}, {150, "helped"},
    {151, "helping"}, {152, "helps"}, {153, "higher"}, {154, "history"}, {155, "hm"}, {156, "hmm"},
    {157, "hold"}, {158, "home"}, {159, "how"}, {160, "i"}, {161, "improve"}, {162, "interesting"},
    {163, "is"}, {164, "iss"}, {165, "it"}, {166, "jealous"}, {167, "jealousy"}, {168, "job"}, {169, "job"},
    {170, "kill"}, {171, "killed"}, {172, "killed"}, {173, "killing"}, {174, "kills"}, {175, "kind"},
    {176, "know"}, {177, "late"}, {178, "laziness"}, {179, "less"}, {180, "let"}, {181, "lie"},
    {182, "life"}, {183, "like"}, {184, "live"}, {185, "look"}, {186, "love"}, {187, "made"}, {188, "make"},
    {189, "man"}, {190, "matter"}, {191, "may"}, {192, "maybe"}, {193, "me"}, {194, "mean"},
    {195, "meanly"}, {196, "meanness"}, {197, "mhm"}, {198, "mind"}, {199, "mom"}, {200, "mommy"},
    {201, "more"}, {202, "morning"}, {203, "much"}, {204, "mundane"}, {205, "my"}, {206, "need"},
    {207, "negative"}, {208, "new"}, {209, "night"}, {210, "not"}, {211, "ok"}, {212, "okay"}, {213, "old"},
    {214, "on"}, {215, "once"}, {216, "one"}, {217, "opportunity"}, {218, "other"}, {219, "over"},
    {220, "paid"}, {221, "paid"}, {222, "parent"}, {223, "pay"}, {224, "paycheck"}, {225, "paycheck"},
    {226, "paying"}, {227, "pays"}, {228, "people"}, {229, "perhaps"}, {230, "person"}, {231, "pity"},
    {232, "player-cruel"}, {233, "please"}, {234, "poor"}, {235, "positive"}, {236, "problem"},
    {237, "quit"}, {238, "really"}, {239, "regarding"}, {240, "relationship"}, {241, "repeat"},
    {242, "richer"}, {243, "ridiculous"}, {244, "right"}, {245, "said"}, {246, "same"}, {247, "say"},
    {248, "scary"}, {249, "second"}, {250, "see"}, {251, "sell"}, {252, "serious"}, {253, "shut"},
    {254, "sighs"}, {255, "smiles"}, {256, "so"}, {257, "some"}, {258, "somebody"}, {259, "someone"},
    {260, "something"}, {261, "sorry"}, {262, "space"}, {263, "spread"}, {264, "stay"}, {265, "stop"},
    {266, "stronger"}, {267, "t"}, {268, "talk"}, {269, "talked"}, {270, "talked"}, {271, "talking"},
    {272, "talking"}, {273, "talks"}, {274, "tasty"}, {275, "tell"}, {276, "that"}, {277, "things"},
    {278, "think"}, {279, "thinking"}, {280, "this"}, {281, "thought"}, {282, "through"}, {283, "time"},
    {284, "to"}, {285, "too"}, {286, "trade"}, {287, "true"}, {288, "type"}, {289, "unexciting"},
    {290, "untrue"}, {291, "up"}, {292, "us"}, {293, "used"}, {294, "usual"}, {295, "wait"},
    {296, "wander off to"}, {297, "wander-off-to"}, {298, "wandered off to"}, {299, "wandered off to"},
    {300, "wandering off to"}, {301, "wanders off to"}, {302, "want"}, {303, "was"}, {304, "was"},
    {305, "was"}, {306, "waves"}, {307, "we"}, {308, "weeks"}, {309, "well"}, {310, "went"}, {311, "were"},
    {312, "what"}, {313, "where"}, {314, "why"}, {315, "will"}, {316, "winks"}, {317, "woman"},
    {318, "work"}, {319, "work"}, {320, "working"}, {321, "would"}, {322, "you"},
};
// clang-format on

// "orvel" is the character's name in lower case.
// clang-format off
const WordGroup kWordGroups[] = {
    {323, {"me", "you", "him", "her", "it", "us", "them"}},
    {324, {"the-agent"}},
    {325, {"a", "an", "the"}},
    {326, {"do", "did", "done", "can", "could", "will", "would", "ll", "-ll"}},
    {327, {"do", "did", "done", "can", "could", "will", "would", "ll", "-ll", "am", "-m", "are", "-re",
           "is", "-s", "was", "were", "will"}},
    {328, {"care", "attend", "nurture", "protect", "tend", "treasure", "watch", "cherish", "enjoy"}},
    {329, {"orvel"}},
    {330, {"am", "-m", "are", "-re", "is", "-s", "was", "were", "will"}},
    {331, {"do", "did", "done"}},
    {332, {"hi", "hello", "greetings"}},
    {333, {"he", "ha", "haha", "hehe", "huh", "hah", "heh", "lol", "rotfl"}},
    {334, {"it", "this", "that", "they", "these", "those"}},
    {335, {"inform", "describe", "tell", "explain", "illustrate", "say"}},
    {336, {"damn", "hell", "fuck", "fucker", "bugger", "shit", "piss", "cunt", "dick", "bastard", "ass",
           "asshole", "bitch", "whore", "stupid", "idiotic", "dumb", "ugly", "idiot", "loser", "fool",
           "jerk", "moron", "twit"}},
    {337, {"love", "adore", "like", "admire"}},
    {338, {"love", "adore"}},
    {339, {"should", "ought", "could", "must", "need", "require", "demand"}},
    {340, {"worst", "horrible", "terrible", "fault", "problem", "difficult", "nasty", "nastily", "bad",
           "badly", "hate", "loathe", "dislike", "abhor", "detest", "despise", "envy", "covet", "resent",
           "grudge", "begrudge", "damn", "hell", "fuck", "fucker", "bugger", "shit", "piss", "cunt", "dick",
           "bastard", "ass", "asshole", "bitch", "whore", "stupid", "idiotic", "dumb", "ugly", "idiot",
           "loser", "fool", "jerk", "moron", "twit", "no", "not", "nope", "nay", "nah", "never", "nothing",
           "can't", "don't", "isn't", "doesn't", "didn't", "wasn't", "couldn't", "wouldn't", "won't",
           "haven't", "hadn't", "bad", "worse", "problem", "difficult", "hard", "wrong", "terrible"}},
    {341, {"no", "not", "nope", "nay", "nah", "never", "nothing", "can't", "don't", "isn't", "doesn't",
           "didn't", "wasn't", "couldn't", "wouldn't", "won't", "haven't", "hadn't"}},
    {342, {"can", "don", "isn", "doesn", "didn", "wasn", "couldn", "wouldn", "won", "haven", "haden"}},
    {343, {"love", "adore", "like", "admire", "thank", "thanks", "thx", "rock", "rule", "great", "well",
           "fine", "ok", "okay", "nice", "nicely", "awesome", "pleasant", "cool", "excellent", "wonderful",
           "right", "lovely"}},
    {344, {"my", "mine", "your", "yours", "his", "her", "its", "our", "ours", "their", "theirs"}},
    {345, {"love", "adore", "like", "admire", "thank", "thanks", "thx", "rock", "rule", "great", "well",
           "fine", "ok", "okay", "nice", "nicely", "awesome", "pleasant", "cool", "excellent", "wonderful",
           "right", "lovely", "hi", "hello", "greetings", "yes", "yeah", "yup", "yep", "yea", "sure", "ok",
           "okay", "certainly", "surely", "good", "better", "best", "proper", "right"}},
    {347, {"me", "you", "him", "her", "it", "us", "them", "my", "mine", "your", "yours", "his", "her",
           "its", "our", "ours", "their", "theirs", "i", "you", "ya", "ye", "yo", "he", "she", "it", "we",
           "they"}},
    {348, {"i", "I", "me", "my", "mine", "myself"}},
    {349, {"you", "ya", "ye", "yo", "your", "yours", "yer"}},
    {350, {"doh", "damn", "ow", "ugh"}},
    {351, {"sure", "certain", "positive", "decided", "convinced", "clear"}},
    {352, {"damn", "hell", "fuck", "fucker", "bugger", "shit", "piss", "cunt", "dick", "bastard", "ass",
           "asshole", "bitch", "whore"}},
    {353, {"never", "hardly", "rarely", "occasionally", "sometimes", "usually", "often", "always",
           "exclusively"}},
    {354, {"thank", "thanks", "thx"}},
    {355, {"worst", "horrible", "terrible", "fault", "problem", "difficult", "nasty", "nastily", "bad",
           "badly", "hate", "loathe", "dislike", "abhor", "detest", "despise", "envy", "covet", "resent",
           "grudge", "begrudge"}},
    {356, {"should", "ought", "could", "must", "need", "require", "demand", "want", "like", "desire"}},
    {357, {"who", "what", "where", "when", "how", "why", "who?", "what?", "where?", "when?", "how?", "why?"}},
    {358, {"yes", "yeah", "yup", "yep", "yea", "sure", "ok", "okay", "certainly", "surely"}},
};
// clang-format on

}  // namespace

namespace vocabulary {

std::span<const ParserCodeBit> ParserCodeBits() { return kParserCodeBits; }
std::span<const VocabularyWord> SpecialWords() { return kSpecialWords; }
std::span<const VocabularyWord> WordForms() { return kWordForms; }
std::span<const WordGroup> WordGroups() { return kWordGroups; }

void Load(InputAnalyzer& analyzer) { analyzer.Share(&Tables()); }

const WordTables& Tables() {
    // Built on first use, once per process (and safely so from any thread):
    // every analyser reads the same lexicon and code bits.
    static const WordTables* const tables = [] {
        auto* t = new WordTables;
        for (const ParserCodeBit& c : kParserCodeBits) {
            const unsigned code = static_cast<unsigned char>(c.code);
            if (code >= static_cast<unsigned>(WordTables::kCodeCount)) throw std::out_of_range("parser code");
            WordMask* table = c.table == kRole ? t->roleBits : t->classBits;
            table[code].Set(c.bit);
        }
        ForEachWord([t](const char* word, int bit) { t->AddWord(word, bit); });
        return t;
    }();
    return *tables;
}

int WordBit(std::string_view word) {
    for (const VocabularyWord& w : kSpecialWords)
        if (word == w.word) return w.bit;
    for (const VocabularyWord& w : kWordForms)
        if (word == w.word) return w.bit;
    for (const WordGroup& g : kWordGroups)
        if (g.words.size() == 1 && word == *g.words.begin()) return g.bit;
    return -1;
}

int CodeBit(ParserCodeTable table, char code) {
    for (const ParserCodeBit& c : kParserCodeBits)
        if (c.table == table && c.code == code) return c.bit;
    return -1;
}

}  // namespace vocabulary
