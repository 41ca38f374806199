// The meaning of each kind of term, on small tables of our own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EstimatorTestSupport.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/FormulaCompiler.h"
#include "spaces/StateSpaces.h"

using namespace kova;

namespace {

// Compiles small tables and runs them on the input and memory of a full engine. A test calls
// Compile, then Run as often as it likes, and reads the results by index. The engine's own
// catalogue is not updated along the way.
class TermTest : public ::testing::Test {
protected:
    // count is the number of indices including those for inner terms, so it must exceed the
    // highest index in the table. The values start afresh, so a test can compile one table after
    // another without results leaking across.
    void Compile(const std::vector<NamedFormula>& table, int count) {
        std::string error;
        ASSERT_TRUE(CompileFormulas(table, count, engine.memory, program, error)) << error;
        values.assign(static_cast<size_t>(count), Estimator{});
    }

    void Run(const char* speaker, const char* emote, const std::vector<Word>& words) {
        engine.Input(speaker, emote, words);
        // Old tokens belong to the previous sentence and would give TokenAt a meaningless
        // distance. The values are left alone, as an iteration may read those of the one before.
        for (Estimator& e : values) e.token = nullptr;
        EstimatorInputs inputs = engine.estimators->Inputs();
        const std::vector<Nobject* const*> slots = program.ResolveSlots(*engine.memory);
        // The engine's inputs carry slot nodes resolved for the catalogue, which do not fit this
        // program's slot numbers. slots has to live until Run returns, since the inputs hold only
        // a pointer to its data.
        inputs.slotNodes = slots.data();
        program.Run(values.data(), inputs);
    }

    float Value(int k) const { return values[static_cast<size_t>(k)].value; }
    // Position in the sentence of the remembered token, -1 for none.
    int TokenAt(int k) const {
        const InputToken* token = values[static_cast<size_t>(k)].token;
        return token ? static_cast<int>(token - engine.input->sentence.tokens.get()) : -1;
    }

    TestEngine engine;  // its catalogue fills the lexicon
    EstimatorProgram program;
    std::vector<Estimator> values;
};

TEST_F(TermTest, ProductsMaximaAndComplementsFollowTheirValueAndTokenRules) {
    // The indices are four apart to leave up to three free places below each formula for its inner
    // terms.
    Compile({{0, "am", R"(words("am"))"},
             {4, "i", R"(words("i"))"},
             {8, "zero", "0"},
             {12, "zero-x-am", R"(("zero" x "am"))"},
             {16, "am-x-half", R"(("am" x 0.5))"},
             {20, "i-x-am-x-half", R"(("i" x "am" x 0.5))"},
             {24, "am-or-sorry", R"(max("am", words("sorry")))"},
             {28, "two-zeros", R"(max(words("sorry"), words("bad")))"},
             {32, "tie", R"(max("am", "i"))"},
             {36, "tie-with-constant", R"(max("i", 1))"},
             {40, "zero-tie", R"(max("zero-x-am", "zero"))"},
             {44, "not-am", R"((1 - "am"))"},
             {48, "copy", R"(v("am"))"},
             {52, "weights", R"((10 x "am-x-half" x 5))"}},
            56);
    // "i" is at position 0 and "am" at 1, so the remembered position shows which operand a token
    // came from. "sorry" and "bad" are absent and supply the zeros.
    Run(kPlayer, kSays, {{"i", 'p', 'a'}, {"am", 'v', 'c'}});
    // The token follows its own rule apart from the value. In max("i", 1) both operands are 1 and
    // the later one wins; being a constant it has no token, so the result is -1 although "i" was
    // found.
    struct Expected {
        int k;
        float value;
        int token;
    };
    // clang-format off
    const Expected expected[] = {
        {12, 0.0f, 1},   // a zero product still carries the second operand's token
        {16, 0.5f, 1},   // the second operand has none: the first's
        {20, 0.5f, 1},   // the last operand that has one
        {24, 1.0f, 1},   {28, 0.0f, -1},  // both 0: the second's lack of a token
        {32, 1.0f, 0},   // ties go to the later operand
        {36, 1.0f, -1},  {40, 0.0f, -1},  {44, 0.0f, -1}, {48, 1.0f, -1},
        {52, 25.0f, 1},  // no clamping
    };
    // clang-format on
    for (const Expected& e : expected) {
        EXPECT_FLOAT_EQ(Value(e.k), e.value) << values[static_cast<size_t>(e.k)].name << e.k;
        EXPECT_EQ(TokenAt(e.k), e.token) << e.k;
    }
}

TEST_F(TermTest, WordPatternsMatchAdjacentTokensAtTheLowestPosition) {
    // In these patterns ; separates neighbouring tokens and | binds tighter than &. So role-code
    // "c" & "quit"|"stop" wants the role together with either word, and "stop" without a role does
    // not match. "i do not want" fails as well, because "do" breaks the adjacency.
    struct Case {
        const char* pattern;
        std::vector<Word> words;
        int token;  // -1: no match
    };
    // clang-format off
    const Case cases[] = {
        {"@negations ; @negative-words", {{"that"}, {"is", 'v', 'c'}, {"not"}, {"bad", 'a'}}, 2},
        {R"("i" ; "am" ; "sorry")", {{"i"}, {"am"}}, -1},
        {R"(@first-person ; @negations ; "want")", {{"i"}, {"do"}, {"not"}, {"want"}}, -1},
        {R"(@first-person ; @negations ; "want")", {{"i"}, {"not"}, {"want"}}, 0},
        {R"("am")", {{"am"}, {"i"}, {"am"}}, 0},
        {R"("i" ; "am")", {{"am"}, {"i"}, {"am"}}, 1},
        {R"(@second-person & role-code "a")", {{"you", 'p', 'a'}}, 0},
        {R"(@second-person & role-code "a")", {{"you", 'p', 'p'}}, -1},
        {R"(role-code "c" & "quit"|"stop")", {{"please"}, {"stop", 'v', 'c'}}, 1},
        {R"(role-code "c" & "quit"|"stop")", {{"stop", 'v'}}, -1},
        {R"(class-code "v"|role-code "c")", {{"so"}, {"go", 'v'}}, 1},
        {R"("i")", {}, -1},
        {R"("beat up")", {{"beat up", 'v', 'c'}}, 0},
        {R"("beat up")", {{"beat", 'v', 'c'}, {"up"}}, -1},
        {R"("attack")", {{"attacks", 'v', 'c'}}, 0},  // through the stem
    };
    // clang-format on
    for (const Case& c : cases) {
        // The table entry keeps only a pointer to the text, so the string needs a name of its own
        // to stay alive while Compile reads it.
        const std::string formula = std::string("words(") + c.pattern + ")";
        Compile({{3, "p", formula.c_str()}}, 4);
        Run(kPlayer, kSays, c.words);
        EXPECT_EQ(Value(3), c.token >= 0 ? 1.0f : 0.0f) << c.pattern;
        EXPECT_EQ(TokenAt(3), c.token) << c.pattern;
    }
}

TEST_F(TermTest, SpeakerAndEmoteTestsReadTheirTokens) {
    struct Case {
        const char* formula;
        const char* speaker;
        const char* emote;
        float value;
    };
    // clang-format off
    const Case cases[] = {
        {R"([speaker ""])", "", "", 1},
        {R"([speaker ""])", kPlayer, kSays, 0},
        {R"([speaker "orvel" | speaker "the-agent"])", "Orvel", kSays, 1},
        {R"([speaker "orvel" | speaker "the-agent"])", "the-agent", kSays, 1},
        {R"([speaker "orvel" | speaker "the-agent"])", kPlayer, kSays, 0},
        {R"([emote @positive-words | emote "smiles" | emote "waves"])", kPlayer, "okay", 1},
        {R"([emote @positive-words | emote "smiles" | emote "waves"])", kPlayer, "waves", 1},
        {R"([emote @positive-words | emote "smiles" | emote "waves"])", kPlayer, "sighs", 0},
        {R"([emote "smiles"])", "smiles", kSays, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        Compile({{1, "t", c.formula}}, 2);
        // "smiles" is always in the sentence, and the last case has it as the speaker too. Neither
        // may satisfy a test on the emote, so this shows that each test looks at its own token.
        Run(c.speaker, c.emote, {{"smiles"}});
        EXPECT_EQ(Value(1), c.value) << c.formula << " / " << c.speaker << " / " << c.emote;
        // Speaker and emote tests give a value but remember no token, even when they hold.
        EXPECT_EQ(TokenAt(1), -1);
    }
}

// Sentences of more than 64 tokens span several words of positions.
TEST_F(TermTest, LongSentencesMatchAcrossPositionWords) {
    Compile({{1, "i-am", R"(words("i" ; "am"))"},
             {2, "sorry", R"(words("sorry"))"},
             {3, "am-so-sorry", R"(words("am" ; "so" ; "sorry"))"}},
            4);
    // expected holds the token position for estimators 1 to 3. In the first case "i" is the last
    // position of one 64-bit word and "am" the first of the next, so the match must carry across
    // at 63. In the last case "i" ends the sentence and must not match past it.
    struct Case {
        int length;
        std::vector<std::pair<int, const char*>> words;  // the rest are "well"
        int expected[3];
    };
    // clang-format off
    const Case cases[] = {
        {70, {{63, "i"}, {64, "am"}, {69, "sorry"}}, {63, 69, -1}},
        {130, {{126, "am"}, {127, "so"}, {128, "sorry"}, {129, "i"}}, {-1, 128, 126}},
        {256, {{254, "i"}, {255, "am"}, {0, "sorry"}}, {254, 0, -1}},
        {65, {{64, "i"}}, {-1, -1, -1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<Word> words(static_cast<size_t>(c.length), Word{"well"});
        for (const auto& [at, text] : c.words) words[static_cast<size_t>(at)] = Word{text};
        Run(kPlayer, kSays, words);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(TokenAt(k), c.expected[k - 1]) << c.length << " tokens, estimator " << k;
    }
}

// The table is compiled before the engine has any spaces, so state names such as silence.s2 are
// resolved without them; only running the terms needs beliefs. The tests add the spaces themselves
// because one of them has to start without.
class BeliefTermTest : public TermTest {
protected:
    void SetUp() override {
        Compile({{1, "above", "[belief(silence.s2) > 0.1]"},
                 {2, "below", "[belief(silence.s2) < 0.1]"},
                 {3, "first-likely", "likely(silence.someone-speaks)"},
                 {4, "s2-likely", "likely(silence.s2)"}},
                5);
    }
    // All other states are set to 0, so only these two can compete for likely(). The sum is free
    // to differ from 1, which the all-zero case makes use of.
    void SetSilence(float someoneSpeaks, float s2) {
        StateSpace& silence = *(*engine.spaces)[1];
        silence.SetAllBeliefs(0.0f);
        silence.belief.At(0, 0) = someoneSpeaks;
        silence.belief.At(0, 2) = s2;
    }
    void Expect(float above, float below, float firstLikely, float s2Likely, const char* what) {
        Run(kPlayer, kSays, {});
        EXPECT_EQ(Value(1), above) << what;
        EXPECT_EQ(Value(2), below) << what;
        EXPECT_EQ(Value(3), firstLikely) << what;
        EXPECT_EQ(Value(4), s2Likely) << what;
    }
};

TEST_F(BeliefTermTest, ThresholdsAreStrictAndTiesGoToTheLowestState) {
    engine.AddSpaces();
    ASSERT_FALSE(engine.spaces->size() < 2 || !(*engine.spaces)[1]) << "the space catalogue is incomplete";
    // The belief is set to the same float as the threshold, so neither > nor < may hold; a >= in
    // either place would fail here.
    SetSilence(0.9f, 0.1f);
    Expect(0, 0, 1, 0, "exactly 0.1 is neither above nor below");
    SetSilence(0.4f, 0.6f);
    Expect(1, 0, 0, 1, "0.6");
    SetSilence(0.95f, 0.05f);
    Expect(0, 1, 1, 0, "0.05");
    SetSilence(0.5f, 0.5f);
    Expect(1, 0, 1, 0, "a tie");
    SetSilence(0.0f, 0.0f);
    Expect(0, 1, 1, 0, "all zero");
}

TEST_F(BeliefTermTest, MissingSpacesReadAsZeroBeliefs) {
    // The expected results are those of the all-zero case above: below the threshold, with the
    // first state as the likely one.
    Expect(0, 1, 1, 0, "no spaces");
    engine.AddSpaces();
    // Leaves one space, so that silence at position 1 is gone. The vector holds plain pointers, so
    // each space is deleted before its entry is removed.
    while (engine.spaces->size() > 1) {
        delete engine.spaces->back();
        engine.spaces->pop_back();
    }
    // The view was filled while all the spaces existed. It has to be filled again after the
    // deletions, or the terms would still read through it to spaces that are gone.
    engine.spaces->FillBeliefView(engine.beliefs);
    Expect(0, 1, 1, 0, "fewer spaces");
}

TEST_F(TermTest, IndexSlotTestsStopAtAnEmptyFieldAndFollowReferences) {
    // The formulas follow a chain of fields from an index. Where the index is empty, the node has
    // another class or a field on the way is null, the result must be 0 and the chain must not be
    // followed further.
    Compile({{1, "evaluation", R"([class evaluation of index "the-topic" is node "positive"])"},
             {2, "used", R"([index "the-topic"'s lastUsed set])"},
             {3, "pronoun", R"([pronoun of index "the-agent" (as Nthing, then as Nentity) is node "she"])"},
             {4, "agents-pronoun", R"([index "the-topic" is Nevent and its agent's pronoun is node "she"])"},
             {5, "relation", R"([index "the-topic" is Nrelation])"},
             {6, "subject", R"([index "the-topic"'s Nrelation subject is node "agent"])"}},
            7);
    Nevaluation* positive = As<Nevaluation>(engine.Node("positive"));
    Nentity* player = As<Nentity>(engine.Node("player"));
    Nentity* agent = As<Nentity>(engine.Node("agent"));
    ASSERT_TRUE(positive && player && agent);

    Nrelation judged, unjudged;
    judged.subject = agent;
    judged.evaluation = positive;
    // Has no pronoun, so a chain can reach the entity and still find its last field empty.
    // byNobody stops one step earlier, at the missing agent.
    Nentity nameless;  // no pronoun
    Nevent byPlayer, byNameless, byNobody;
    byPlayer.agent = player;
    byNameless.agent = &nameless;

    // expected lists the results of estimators 1 to 6 in order. A slot holding a node of the wrong
    // class must give 0 too: the event cases fail the relation tests, and the relation cases fail
    // the test for an event.
    struct Case {
        const char* what;
        Nobject* topic;
        Nobject* speakerAgent;
        float expected[6];
    };
    // clang-format off
    const Case cases[] = {
        {"nothing", nullptr, nullptr, {0, 0, 0, 0, 0, 0}},
        {"a judged relation", &judged, player, {1, 0, 1, 0, 1, 1}},
        {"an unjudged relation", &unjudged, &nameless, {0, 0, 0, 0, 1, 0}},
        {"an event by the player", &byPlayer, agent, {0, 0, 0, 1, 0, 0}},
        {"an agent without pronoun", &byNameless, nullptr, {0, 0, 0, 0, 0, 0}},
        {"an event without agent", &byNobody, nullptr, {0, 0, 0, 0, 0, 0}},
        {"an entity", player, nullptr, {1, 0, 0, 0, 0, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        engine.SetIndex(kTheTopic, c.topic);
        engine.SetIndex(kTheAgent, c.speakerAgent);
        Run(kPlayer, kSays, {});
        for (int k = 1; k <= 6; ++k) EXPECT_EQ(Value(k), c.expected[k - 1]) << c.what << ", estimator " << k;
    }
    // In the loop judged gave 0 for "used" with lastUsed as it was created; any non-zero value
    // counts as set. The change comes after the loop so as not to disturb that case.
    judged.lastUsed = 1234;
    engine.SetIndex(kTheTopic, &judged);
    Run(kPlayer, kSays, {});
    EXPECT_EQ(Value(2), 1.0f);
    // The topic index still points at judged, a local of this test, while the engine belongs to
    // the fixture and outlives it.
    engine.SetIndex(kTheTopic, nullptr);
    engine.SetIndex(kTheAgent, nullptr);
}

}  // namespace
