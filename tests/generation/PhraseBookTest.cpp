/*
 * Tests the small rule language in which phrases are written, from compiling rule text to the
 * random draws and side effects of composing it. Some tests compile a PhraseBook of their own from
 * a few rules and compare its raw output. Others run rules of the built-in catalogue through
 * ComposePhrase, mostly with the spacing cleaned afterwards. Exact results come from reseeding the
 * engine's generator: a test draws the numbers itself, seeds again and expects the rule to use the
 * same numbers in the same order. The later fixtures add memory and indices, because slots read
 * the nodes that the indices point at and actions change those indices or the beliefs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "GenerationSupport.h"
#include "generation/OutputNodes.h"
#include "generation/PhraseBook.h"

using namespace kova;

namespace {

// Runs a catalogue rule. Empty slots and skipped parts leave their neighbouring spaces behind, so
// the text is normalized unless cleaned is false, which shows what the rule itself appended.
std::string Compose(PhraseId id, TestEngine& engine, bool cleaned = true) {
    std::string text;
    ComposePhrase(id, text, engine.Context());
    if (cleaned) ActionGenerators::NormalizeSpacing(text);
    return text;
}

// Runs a rule of the given book and leaves the spacing alone, so expected strings must match the
// rule's literals to the space.
std::string Compose(const PhraseBook& book, PhraseId id, TestEngine& engine) {
    std::string text;
    book.Compose(id, text, engine.Context());
    return text;
}

// Each case must fail in the PhraseBook constructor, before anything is composed. The cycle case
// runs 0 to 1 to 2 and back to 0 with one link inside a 50% chance, so a loop counts even where a
// run might not enter it.
TEST(PhraseBookCompiler, RejectsWhatItCannotRead) {
    // clang-format off
    const struct {
        const char* what;
        std::vector<PhraseRuleText> rules;
    } cases[] = {
        {"unterminated literal", {{0, R"("abc)"}}},
        {"unclosed choice", {{0, R"(("a" | "b")"}}},
        {"weight of zero", {{0, R"(("a" ×0 | "b"))"}}},
        {"chance without percent sign", {{0, R"([50 "a"])"}}},
        {"chance above 100", {{0, R"([150% "a"])"}}},
        {"otherwise misspelt", {{0, R"([50% "a" / else "b"])"}}},
        {"unknown slot", {{0, R"({topic colour})"}}},
        {"unknown index", {{0, R"(<"the-weather" = null>)"}}},
        {"unknown action", {{0, R"(<"the-topic" += "the-reason">)"}}},
        {"stray text", {{0, R"("a" b)"}}},
        {"stray closer", {{0, R"~("a"))~"}}},
        {"id out of range", {{PhraseBook::kMaxRules, R"("a")"}}},
        {"negative id", {{-1, R"("a")"}}},
        {"defined twice", {{3, R"("a")"}, {3, R"("b")"}}},
        {"missing sub-rule", {{0, R"(rule 6)"}}},
        {"unknown name", {{0, R"(rule hello)", "hi"}}},
        {"name given twice", {{0, R"("a")", "hi"}, {1, R"("b")", "hi"}}},
        {"cycle", {{0, R"("a" rule 1)"}, {1, R"([50% rule 2])"}, {2, R"(rule 0)"}}},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_THROW(PhraseBook book(c.rules), std::logic_error) << c.what;
}

// The openers are never closed, so a parser that recursed through all 100000 would run out of
// stack before it could report anything. The three openers nest through a choice, through a chance
// and through a later alternative of a choice.
TEST(PhraseBookCompiler, RejectsPartsNestedBeyondItsBoundWithoutExhaustingTheStack) {
    auto repeat = [](const char* piece, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += piece;
        return text;
    };
    for (const char* opener : {"(", "[50% ", "(\"a\" | "}) {
        const std::string text = repeat(opener, 100000);
        const std::vector<PhraseRuleText> rules = {{0, text.c_str()}};
        try {
            PhraseBook book(rules);
            ADD_FAILURE() << opener;
        } catch (const std::logic_error& e) {
            // The message is checked as well as the type, since the missing closers would also
            // raise a std::logic_error and hide a bound that was not applied.
            EXPECT_NE(std::string(e.what()).find("nested more than 64 deep"), std::string::npos) << opener;
        }
    }
    // 63 groups around one literal stay within the bound of 64 that the message names, so
    // legitimate nesting still compiles.
    const std::string deep = repeat("(", 63) + "\"a\"" + repeat(")", 63);
    const std::vector<PhraseRuleText> rules = {{0, deep.c_str()}};
    EXPECT_NO_THROW(PhraseBook book(rules));
}

TEST(PhraseBookCompiler, ErrorNamesTheRuleAndThePlace) {
    const std::vector<PhraseRuleText> rules = {{42, R"(("a" | "b"] )"}};
    try {
        PhraseBook book(rules);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("phrase rule 42"), std::string::npos) << e.what();
        // Columns count from 1 within the rule's text: in ("a" | "b"] ) the literal "b" takes
        // columns 8 to 10, and the wrong closer stands at 11.
        EXPECT_NE(std::string(e.what()).find("column 11"), std::string::npos) << e.what();
    }
}

TEST(PhraseBookCatalogue, DefinesTheHundredAndTwentyRules) {
    // The 27 ids below 147 that have no rule; 147 - 27 gives the 120 of the test's name. A rule
    // added at one of these ids must be taken out of this set.
    const std::set<PhraseId> unused = {6,  10, 11, 15, 16, 17, 20, 24, 25, 27, 28, 33,  40, 41,
                                       44, 54, 56, 57, 58, 59, 61, 62, 90, 92, 95, 118, 138};
    const PhraseBook& book = PhraseBook::Character();
    TestEngine engine;
    // The range runs past both ends, from -2 to 149, so negative ids and ids above 146 are checked
    // as undefined too.
    for (PhraseId id = -2; id < 150; ++id) {
        const bool named = id >= 0 && id < 147 && unused.count(id) == 0;
        EXPECT_EQ(book.Defines(id), named) << id;
        if (!named) {
            std::string text = "kept";
            // Composing an undefined id does nothing at all: it takes no draw, which would shift
            // later random choices, and it leaves the text already in the buffer.
            EXPECT_EQ(DrawsTaken(engine.random, 7, [&] { ComposePhrase(id, text, engine.Context()); }), 0) << id;
            EXPECT_EQ(text, "kept");
        }
    }
}

// Weights count as entries and the draw mod N picks; a chance draws mod 100.
TEST(PhraseBookDraws, ChoiceAndChanceFollowTheDraw) {
    const std::vector<PhraseRuleText> rules = {
        {0, R"(("a" ×2 | "b" | "c" ×3))"},
        {1, R"([30% "yes" / otherwise "no"])"},
        {2, R"(( | "x"))"},
    };
    const PhraseBook book(rules);
    TestEngine engine;
    const char* const byWeight[] = {"a", "a", "b", "c", "c", "c"};
    for (unsigned seed = 1; seed <= 300; ++seed) {
        engine.random.Seed(seed);
        // Peeks at the first number of the seed; seeding again before each Compose hands the rule
        // that same number. With r = 9, rule 0 gives byWeight[3], "c", rule 1 gives "yes" as 9 <
        // 30, and rule 2 gives "x" as 9 is odd.
        const int r = engine.random.Next();
        engine.random.Seed(seed);
        EXPECT_EQ(Compose(book, 0, engine), byWeight[r % 6]) << seed;
        engine.random.Seed(seed);
        EXPECT_EQ(Compose(book, 1, engine), r % 100 < 30 ? "yes" : "no") << seed;
        engine.random.Seed(seed);
        EXPECT_EQ(Compose(book, 2, engine), r % 2 ? "x" : "") << seed;
    }
}

// A chance takes its own draw even at 0% or 100%, where the result is certain, while the branch
// not taken draws nothing. Literals and the step into a sub-rule are free as well, so each of the
// three rules costs exactly one draw.
TEST(PhraseBookDraws, SkippedPartsDrawNothing) {
    const std::vector<PhraseRuleText> rules = {
        {0, R"([0% ("a" | "b") [50% "c"]] "d")"},
        {1, R"([100% "a" / otherwise ("b" | "c")])"},
        {2, R"("plain" " " rule 0)"},
    };
    const PhraseBook book(rules);
    TestEngine engine;
    std::string text;
    EXPECT_EQ(DrawsTaken(engine.random, 3, [&] { book.Compose(0, text, engine.Context()); }), 1);
    EXPECT_EQ(DrawsTaken(engine.random, 3, [&] { book.Compose(1, text, engine.Context()); }), 1);
    EXPECT_EQ(DrawsTaken(engine.random, 3, [&] { book.Compose(2, text, engine.Context()); }), 1);
}

// A rule may use one written after it by name; numbers still work, and an
// id past the design's 147 is a rule like any other.
TEST(PhraseBookNames, RulesUseEachOtherByName) {
    const std::vector<PhraseRuleText> rules = {
        {0, R"("oh " rule greeting)", "oh-hi"},
        {200, R"("hi")", "greeting"},
        {3, R"(rule 200 "!")"},
    };
    const PhraseBook book(rules);
    TestEngine engine;
    EXPECT_EQ(Compose(book, 0, engine), "oh hi");
    EXPECT_EQ(Compose(book, 3, engine), "hi!");
    // The name has been resolved to its number by the time the book is built, so sub-rules are
    // reported as ids.
    EXPECT_EQ(book.SubRules(0), std::vector<PhraseId>{200});
    EXPECT_EQ(book.Named("greeting"), 200);
    // Names match whole, so a mere prefix of "greeting" is unknown and gives -1.
    EXPECT_EQ(book.Named("greet"), -1);
    EXPECT_STREQ(book.Name(0), "oh-hi");
    // An empty name is returned both for a rule without a name and, below, for an id that has no
    // rule, so Name cannot tell the two apart; Defines can.
    EXPECT_STREQ(book.Name(3), "");
    EXPECT_STREQ(book.Name(500), "");
    EXPECT_STREQ(PhraseBook::Character().Name(13), "greeting-hello");
}

// The greeting, drawn by hand: ("hi" ×3 | "hello") " " [60% ("there" |
// "sweetie" | "honey")] " " [20% "!"].
TEST(PhraseRules, GreetingTakesItsDrawsInOrder) {
    TestEngine engine;
    for (unsigned seed = 1; seed <= 500; ++seed) {
        engine.random.Seed(seed);
        std::string expected = engine.random.Next() % 4 < 3 ? "hi" : "hello";
        // The word, the 60% chance and the 20% chance always draw. The choice of address adds a
        // fourth draw only when the first chance succeeds.
        int draws = 3;
        if (engine.random.Next() % 100 < 60) {
            const char* const address[] = {"there", "sweetie", "honey"};
            expected += std::string(" ") + address[engine.random.Next() % 3];
            ++draws;
        }
        // Attached without a space: the rule puts one before the "!", and the cleaning in Compose
        // removes it.
        if (engine.random.Next() % 100 < 20) expected += "!";
        engine.random.Seed(seed);
        EXPECT_EQ(Compose(13, engine), expected) << seed;
        EXPECT_EQ(DrawsTaken(engine.random, seed, [&] { Compose(13, engine); }), draws) << seed;
    }
}

TEST(PhraseRules, DistributionsOverManyRuns) {
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    const auto startsWith = [](const std::string& s, const char* p) { return s.rfind(p, 0) == 0; };
    // clang-format off
    const struct {
        const char* what;
        PhraseId rule;
        std::function<bool(const std::string&)> holds;
        double expected;
    } cases[] = {
        {"greeting starts with hi", 13, [&](const std::string& s) { return startsWith(s, "hi") && !startsWith(s, "hello"); }, 0.75},
        {"greeting has an endearment", 13,
         [](const std::string& s) {
             return s.find("there") != s.npos || s.find("sweetie") != s.npos || s.find("honey") != s.npos;
         },
         0.60},
        {"greeting ends with !", 13, [](const std::string& s) { return !s.empty() && s.back() == '!'; }, 0.20},
        {"rule 145 is empty", 145, [](const std::string& s) { return s.empty(); }, 0.50},
        {"rule 109 is empty", 109, [](const std::string& s) { return s.empty(); }, 0.70},
    };
    // clang-format on
    TestEngine engine;
    constexpr int kRuns = 20000;
    for (const auto& c : cases) {
        // Fixed seeds make the result the same on each run, so a failure here is repeatable and
        // not bad luck.
        for (unsigned seed : {11u, 2024u, 77777u}) {
            engine.random.Seed(seed);
            int hits = 0;
            for (int i = 0; i < kRuns; ++i) hits += c.holds(Compose(c.rule, engine)) ? 1 : 0;
            // Five standard deviations of a binomial proportion.
            const double sd = std::sqrt(c.expected * (1 - c.expected) / kRuns);
            // For the expected 0.75 the deviation is about 0.0031, so the measured share may
            // differ by about 0.015, which is some 306 hits in 20000.
            EXPECT_NEAR(static_cast<double>(hits) / kRuns, c.expected, 5 * sd) << c.what << ", seed " << seed;
        }
    }
}

// Collects the distinct cleaned texts of many runs. Seeding first makes the set repeatable, but a
// rare outcome can still be missed if runs is too low. The engine's indices are not reset between
// runs, so a rule that changes them affects the runs after it.
std::set<std::string> Outcomes(PhraseId rule, TestEngine& engine, int runs = 4000) {
    engine.random.Seed(99);
    std::set<std::string> seen;
    for (int i = 0; i < runs; ++i) seen.insert(Compose(rule, engine));
    return seen;
}

TEST(PhraseRules, EdgeCasesOfTheCatalogue) {
    TestEngine engine;
    // Comparing the whole set also catches texts that should not occur: an optional "oh" times two
    // endings makes exactly four. The count checks further down only ask that one text is
    // reachable.
    EXPECT_EQ(Outcomes(64, engine),
              (std::set<std::string>{"thank you!", "oh thank you!", "thank you!!!", "oh thank you!!!"}));
    EXPECT_EQ(Outcomes(136, engine), (std::set<std::string>{
                                         "i thought you needed me",
                                         "and i thought you needed me",
                                         "i thought i could give you that",
                                         "and i thought i could give you that",
                                         "i thought i gave you that",
                                         "and i thought i gave you that",
                                         "yes of course of course how convenient",
                                     }));
    EXPECT_EQ(Outcomes(107, engine).count("you no longer love me, is that it?"), 1u);
    EXPECT_EQ(Outcomes(107, engine).count("you no longer love me?"), 1u);
    EXPECT_EQ(Outcomes(117, engine).count("give me a second chance"), 1u);
}

// Nodes shaped like the catalogue's, each word-form set with one form.
struct World {
    // The constructor links these members by address, so a World has to stay where it was built:
    // pointers in a copy would still lead into the original. The nodes named after something they
    // lack stop a slot's path at one particular step.
    Nverb be, dump;
    Npronoun he, you, pronounWithoutVerb;
    Nevaluation nice, bad, awful;
    Nentity bob, player, mute, nameless, withoutEvaluation;
    Nevent breakup, eventWithoutParts;
    Nattribute laziness;
    Nrelation lazy, relationWithoutAttribute;
    Nthing thing;
    World() {
        be.baseForms.Add("is");
        dump.baseForms.Add("dump");
        dump.gerundForms.Add("dumping");
        he.subjectForms.Add("he");
        he.verb = &be;
        you.subjectForms.Add("you");
        pronounWithoutVerb.subjectForms.Add("it");
        nice.adjectives.Add("nice");
        bad.adjectives.Add("bad");
        awful.adjectives.Add("awful");
        bob.names.Add("bob");
        bob.pronoun = &he;
        bob.evaluation = &nice;
        player.names.Add("player");
        player.pronoun = &you;
        mute.names.Add("mute");
        mute.pronoun = &pronounWithoutVerb;
        withoutEvaluation.names.Add("plain");
        breakup.action = &dump;
        breakup.agent = &player;
        breakup.patient = &bob;
        breakup.evaluation = &bad;
        laziness.verbPhrases.Add("am lazy");
        laziness.adjectives.Add("lazy");
        lazy.attribute = &laziness;
        lazy.evaluation = &awful;
        thing.names.Add("thing");
    }
};

// Gives each test an engine with memory and indices plus a fresh World. The indices start without
// the test's nodes; a test points one at a node before composing.
class Slots : public ::testing::Test {
protected:
    Slots() { engine.AddMemoryAndIndices(); }
    TestEngine engine;
    World w;
};

// A slot follows links from its index's node to a set of word forms, and a broken step yields
// empty text instead of an error. For "topic be", bob leads to he, then be, then "is", while mute
// stops at a pronoun without a verb. The node's kind matters too: thing has a name, yet "topic
// name" gives nothing for it. Rows that set a different index from the one the slot names show
// that it does not look elsewhere.
TEST_F(Slots, ReachTheirWordFormsOrNothing) {
    // clang-format off
    const struct {
        const char* slot;
        int index;
        Nobject* node;
        const char* expected;
    } cases[] = {
        {"topic name", kTheTopic, &w.bob, "bob"},
        {"topic name", kTheTopic, nullptr, ""},
        {"topic name", kTheTopic, &w.breakup, ""},
        {"topic name", kTheTopic, &w.thing, ""},
        {"topic name", kTheTopic, &w.nameless, ""},
        {"current-topic name", kTheCurrentTopic, &w.bob, "bob"},
        {"current-topic name", kTheCurrentTopic, &w.lazy, ""},
        {"topic pronoun", kTheTopic, &w.bob, "he"},
        {"topic pronoun", kTheTopic, &w.nameless, ""},
        {"topic be", kTheTopic, &w.bob, "is"},
        {"topic be", kTheTopic, &w.mute, ""},
        {"topic evaluation", kTheTopic, &w.bob, "nice"},
        {"topic evaluation", kTheTopic, &w.breakup, "bad"},
        {"topic evaluation", kTheTopic, &w.lazy, "awful"},
        {"topic evaluation", kTheTopic, &w.withoutEvaluation, ""},
        {"topic evaluation", kTheTopic, &w.dump, ""},
        {"topic action", kTheTopic, &w.breakup, "dump"},
        {"topic action", kTheTopic, &w.eventWithoutParts, ""},
        {"topic action", kTheTopic, &w.bob, ""},
        {"topic action -ing", kTheTopic, &w.breakup, "dumping"},
        {"topic patient", kTheTopic, &w.breakup, "bob"},
        {"topic patient", kTheTopic, &w.eventWithoutParts, ""},
        {"current-topic agent pronoun", kTheCurrentTopic, &w.breakup, "you"},
        {"current-topic agent pronoun", kTheCurrentTopic, &w.eventWithoutParts, ""},
        {"current-topic agent pronoun", kTheTopic, &w.breakup, ""},
        {"current-topic action", kTheCurrentTopic, &w.breakup, "dump"},
        {"current-topic patient", kTheCurrentTopic, &w.breakup, "bob"},
        {"current-topic patient", kTheCurrentTopic, &w.bob, ""},
        {"reason verb phrase", kTheReason, &w.lazy, "am lazy"},
        {"reason verb phrase", kTheReason, &w.relationWithoutAttribute, ""},
        {"reason verb phrase", kTheReason, &w.bob, ""},
        {"reason adjective", kTheReason, &w.lazy, "lazy"},
        {"reason adjective", kTheTopic, &w.lazy, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The angle brackets make an empty slot visible as "<>" and would expose any stray space
        // the slot added.
        const std::string rule = std::string("\"<\" {") + c.slot + "} \">\"";
        const PhraseBook book(std::vector<PhraseRuleText>{{0, rule.c_str()}});
        // Clears what the previous case left behind; otherwise a slot reading the wrong index
        // could still find a node and pass.
        for (Index& index : *engine.indices) index.current = nullptr;
        engine.At(c.index).current = c.node;
        EXPECT_EQ(Compose(book, 0, engine), std::string("<") + c.expected + ">") << c.slot << " / " << c.expected;
    }
}

TEST_F(Slots, DrawOneFormAndNothingFromAnEmptySet) {
    Nentity many;
    many.names.Add("bob");
    many.names.Add("robert");
    many.names.Add("bobby");
    engine.At(kTheTopic).current = &many;
    for (unsigned seed = 1; seed <= 50; ++seed) {
        engine.random.Seed(seed);
        // The slot's pick is the draw modulo the number of forms, here 3, and it is the only draw
        // rule 36 takes, so the first number of the seed decides the name.
        const char* expected = many.names[static_cast<size_t>(engine.random.Next()) % 3].c_str();
        engine.random.Seed(seed);
        EXPECT_EQ(Compose(36, engine), std::string("gives you ") + expected);
    }
    std::string text;
    EXPECT_EQ(DrawsTaken(engine.random, 5, [&] { ComposePhrase(36, text, engine.Context()); }), 1);
    engine.At(kTheTopic).current = &w.nameless;
    // An empty set is recognized before drawing. A draw here would also mean taking a remainder by
    // zero.
    EXPECT_EQ(DrawsTaken(engine.random, 5, [&] { ComposePhrase(36, text, engine.Context()); }), 0);
}

TEST_F(Slots, RulesWithMissingDataCleanUp) {
    EXPECT_EQ(Compose(38, engine), "");
    engine.At(kTheTopic).current = &w.bob;
    EXPECT_EQ(Compose(38, engine), "he is bob");
    EXPECT_EQ(Compose(36, engine, false), "gives you bob");
    engine.At(kTheTopic).current = nullptr;
    // The uncleaned text keeps the space before the missing name, so the rule does not tidy up
    // after itself; that is left to the spacing step.
    EXPECT_EQ(Compose(36, engine, false), "gives you ");

    engine.At(kTheCurrentTopic).current = &w.bob;
    EXPECT_EQ(Compose(37, engine), "what about bob?");

    // An entity where rule 60 wants an event: only "to" and "is" survive.
    engine.At(kTheTopic).current = &w.bob;
    const std::set<std::string> entity = Outcomes(60, engine, 400);
    EXPECT_EQ(entity,
              (std::set<std::string>{"is nice", "is a very nice thing", "to is nice", "to is a very nice thing"}));
    engine.At(kTheTopic).current = &w.breakup;
    EXPECT_EQ(Outcomes(60, engine, 400).count("dumping bob is a very bad thing"), 1u);

    engine.At(kTheCurrentTopic).current = &w.breakup;
    // The player is the agent and bob the patient of the breakup, which gives "you" and "bob". Two
    // verbs, each with or without "but", make the four texts.
    EXPECT_EQ(Outcomes(3, engine, 400), (std::set<std::string>{"you should dump bob", "you must dump bob",
                                                               "but you should dump bob", "but you must dump bob"}));
}

// Runs catalogue rules for what they change and not for what they say. The engine gets 52 spaces,
// enough for the highest one used, 51, and each starts with five equal beliefs of 0.2, so a forced
// state stands out.
class Actions : public ::testing::Test {
protected:
    Actions() {
        engine.AddMemoryAndIndices();
        // The parentheses matter: this is 52 elements of value 5, one state count per space,
        // whereas braces would make a list of two numbers.
        engine.AddTestSpaces(std::vector<int>(52, 5));
        for (int s = 0; s < 52; ++s)
            for (int k = 0; k < 5; ++k) engine.Belief(s, k) = 0.2f;
    }
    // Returns the text uncleaned, so that a rule made of actions can be shown to add nothing, or
    // just a space.
    std::string Run(PhraseId id) {
        std::string text;
        ComposePhrase(id, text, engine.Context());
        return text;
    }
    // Returns a reference to the index's pointer, so tests can both set it and read it back.
    Nobject*& Current(int index) { return engine.At(index).current; }
    std::vector<float> Beliefs(int space) {
        std::vector<float> b;
        for (int k = 0; k < 5; ++k) b.push_back(engine.Belief(space, k));
        return b;
    }

    TestEngine engine;
    Nentity a, b;
};

TEST_F(Actions, MoveAndClearIndices) {
    Current(kTheCurrentTopic) = &a;
    EXPECT_EQ(Run(0), "");
    EXPECT_EQ(Current(kTheCurrentTopic), nullptr);

    Current(kTheCurrentTopic) = &a;
    Current(kTheTopic) = &b;
    // Rule 1 copies the current topic to the topic and then clears it. The other order would lose
    // a. The space is the rule's own text, seen because Run does not clean.
    EXPECT_EQ(Run(1), " ");
    EXPECT_EQ(Current(kTheTopic), &a);
    EXPECT_EQ(Current(kTheCurrentTopic), nullptr);

    Current(kTheCurrentTopic) = &b;
    EXPECT_EQ(Run(5), "");
    EXPECT_EQ(Current(kTheTopic), &b);
    // Rule 5 makes the same copy but keeps its source, unlike rule 1.
    EXPECT_EQ(Current(kTheCurrentTopic), &b);

    Current(kTheCurrentTopic) = nullptr;  // the emptiness is copied too
    Run(5);
    EXPECT_EQ(Current(kTheTopic), nullptr);

    Current(kTheTopic) = &a;
    Current(kTheReason) = &b;
    Run(67);
    EXPECT_EQ(Current(kTheReason), &a);
    Run(72);
    EXPECT_EQ(Current(kTheReason), nullptr);
    // Clearing the reason touches just that index; the topic it was copied from keeps its node.
    EXPECT_EQ(Current(kTheTopic), &a);
}

TEST_F(Actions, StampTheTopicsLastUse) {
    Current(kTheTopic) = &a;
    // The stamp is checked against the clock before and after the run, since the time may move on
    // to the next second in between.
    const std::time_t before = std::time(nullptr);
    Run(2);
    EXPECT_GE(a.lastUsed, before);
    EXPECT_LE(a.lastUsed, std::time(nullptr));
    // Only the node in the topic index is stamped; b is in no index here and keeps its initial 0.
    EXPECT_EQ(b.lastUsed, 0);
    Current(kTheTopic) = nullptr;
    EXPECT_EQ(Run(2), "");
}

TEST_F(Actions, ForceStates) {
    // The cases share one engine and run in order. Rule 74 leaves space 29 as {0, 1, 0, 0, 0}, so
    // rule 80 must also take state 1 back to 0 when it forces state 3.
    const struct {
        PhraseId rule;
        int space;
        int state;
    } cases[] = {{74, 29, 1}, {80, 29, 3}, {77, 51, 0}};
    for (const auto& c : cases) {
        // Space 28 lies next to the forced 29, so an index that is off by one would show up as a
        // change here.
        const std::vector<float> untouched = Beliefs(28);
        EXPECT_EQ(Run(c.rule), "");
        std::vector<float> forced(5, 0.0f);
        forced[static_cast<size_t>(c.state)] = 1.0f;
        EXPECT_EQ(Beliefs(c.space), forced) << c.rule;
        EXPECT_EQ(Beliefs(28), untouched);
    }
}

TEST_F(Actions, MarkTheOutcome) {
    Nobject* const failure = engine.memory->Find("!FAILURE");
    Nobject* const success = engine.memory->Find("!SUCCESS");
    // Stops the test when a marker is missing, because comparing the topic with a null pointer
    // below would say nothing about the outcome.
    ASSERT_FALSE(!failure || !success) << "the memory catalogue has no outcome markers";

    Current(kTheTopic) = &a;
    Run(79);
    EXPECT_EQ(Current(kTheTopic), failure);
    EXPECT_TRUE(engine.indices->IsFailure());
    EXPECT_FALSE(engine.indices->IsSuccess());
    // Runs with the failure marker still in place: the topic index holds one node, so the success
    // marker replaces it and both queries change their answer.
    Run(87);
    EXPECT_EQ(Current(kTheTopic), success);
    EXPECT_TRUE(engine.indices->IsSuccess());
    EXPECT_FALSE(engine.indices->IsFailure());
}

}  // namespace
