// The catalogue's formulas on whole inputs: the worked examples, player lines
// worked out by hand from the formulas, and the index and belief readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EstimatorTestSupport.h"
#include "estimators/EstimatorProgram.h"
#include "spaces/StateSpaces.h"

using namespace kova;

namespace {

// One expected result. An entry may stop after the value: word then stays "", and Check still
// asserts it, so such an entry also claims that the estimator remembers no token. IndexReaders
// compares the value alone.
struct Expect {
    const char* name;
    float value;
    const char* word = "";  // the remembered token's word, "" for none
};

// One input with the results it must give. An empty speaker and emote with no words stands for an
// iteration in which nobody speaks; an emote with no words is a gesture alone.
struct Line {
    const char* what;
    const char* speaker;
    const char* emote;
    std::vector<Word> words;  // with the codes the parser gives them
    std::vector<Expect> expected;
};

// Each line gets an engine of its own, so no value, token or index setting carries over and the
// lines can stand in any order. AddSpaces is not called, so belief terms see zero beliefs here, a
// case that MissingSpacesReadAsZeroBeliefs in the terms test pins down.
void Check(const Line& line) {
    TestEngine engine;
    engine.Run(line.speaker, line.emote, line.words);
    for (const Expect& e : line.expected) {
        // The tolerance of a few float steps is for values that come out of products, such as
        // its-me, where 0.4 x 0.9 may be rounded differently from the constant written in the
        // table.
        EXPECT_FLOAT_EQ(engine.Value(e.name), e.value) << line.what << ": " << e.name;
        // Two estimators can agree in value and still remember different words: "i need space"
        // gives 1 for both need-apart and i-need, but the first remembers "space" and the second
        // "i".
        EXPECT_EQ(engine.WordOf(e.name), e.word) << line.what << ": " << e.name;
    }
}

// A word is its text, then its class code, then its role code. Codes may be left out, and 0 skips
// the class code when just a role is given. "sorry" thus has class a and no role, and a pattern
// asking for a role code does not match it.
const std::vector<Word> kIAmSorry = {{"i", 'p', 'a'}, {"am", 'v', 'c'}, {"sorry", 'a'}};

// The first two lines hold the same words from two speakers, which separates estimators of the
// words from those that also weigh the speaker: apology is 0.9 both times, while player-apology
// drops from 0.9 to 0 when Orvel says it.
TEST(EstimatorCatalogue, WorkedExamples) {
    // clang-format off
    const Line lines[] = {
        {"the player apologises", kPlayer, kSays, kIAmSorry,
         {{"apology", 0.9f, "am"}, {"player-apology", 0.9f}, {"player-speaks", 1}, {"agent-speaks", 0},
          {"SS-insult-o-meter-apology", 0.9f}, {"SS-kick-me-got-cheer-up", 0.9f}, {"its-me", 0.4f * 0.9f}}},
        {"the character apologises", "Orvel", kSays, kIAmSorry,
         {{"apology", 0.9f, "am"}, {"player-apology", 0}, {"player-speaks", 0}, {"agent-speaks", 1},
          {"someone-speaks", 1}, {"SS-thanks-response-responded", 1}, {"SS-monologue-p1", 0}}},
        {"nobody speaks", "", "", {},
         {{"no-action", 1}, {"someone-speaks", 0}, {"player-speaks", 0}, {"agent-speaks", 0},
          {"NODE-boring", 1}, {"NODE-in", 0}, {"SS-silence-final", 0.2f}, {"SS-fidget-machine-calm", 0.1f}}},
        {"a smile alone", kPlayer, "smiles", {},
         {{"happy", 1}, {"positive", 0.5f}, {"greeting", 0.5f}, {"sad", 0}}},
        {"something exciting", kPlayer, kSays, {{"that", 'p', 'a'}, {"is", 'v', 'c'}, {"exciting", 'a'}},
         {{"NODE-boring", 0}, {"NODE-is", 1, "is"}}},
        {"requests for items never apply", kPlayer, kSays, {{"give", 'v', 'c'}, {"me", 'p', 'p'}},
         {{"SS-request-item-enforcement-begin", 0}, {"SS-request-item-enforcement-in-inventory", 0},
          {"SS-request-item-enforcement-already-given", 0}, {"SS-request-item-enforcement-something-else", 1},
          {"sa-demand", 0.6f, "give"}, {"NODE-give", 1, "give"}}},
    };
    // clang-format on
    for (const Line& line : lines) Check(line);
}

// The first run leaves tokens behind, for instance in need-apart. The second has no speaker, emote
// or words and must drop them all, since a remembered token is a pointer into the sentence it was
// found in.
TEST(EstimatorCatalogue, AnInputlessIterationFiresNoWordPattern) {
    TestEngine engine;
    engine.Run(kPlayer, kSays, {{"i", 'p', 'a'}, {"need", 'v', 'c'}, {"space", 'n', 'p'}});
    engine.Run("", "", {});
    const EstimatorProgram& program = engine.estimators->Program();
    for (int k = 0; k < 958; ++k) {
        // Tokens are checked for all 958 estimators but values only for word patterns, because
        // other kinds may rightly be non-zero without input: the constant "true" is 1, and so is
        // no-action when nobody speaks.
        EXPECT_EQ(engine.estimators->At(k).token, nullptr) << k;
        if (program.terms[static_cast<size_t>(k)].kind == TermKind::kWords) {
            EXPECT_EQ(engine.estimators->At(k).value, 0.0f) << k;
        }
    }
}

// Each player line's values follow from the formulas by hand, with the masks
// the lexicon gives its words (stems included: "think" also carries
// "thinking", "on" also "one").
TEST(EstimatorCatalogue, PlayerLines) {
    // clang-format off
    const Line lines[] = {
        {"i think we need some time apart", kPlayer, kSays,
         {{"i", 'p', 'a'}, {"think", 'v', 'c'}, {"we", 'p', 'a'}, {"need", 'v', 'c'}, {"some", 'd'},
          {"time", 'n', 'p'}, {"apart"}},
         {{"need-apart", 1, "need"}, {"us-keywords", 1, "we"}, {"us-mention", 1, "think"}, {"dumping", 0},
          {"not-working-out", 1}, {"meaning-to-talk", 1}, {"things-are-getting-serious", 1}, {"i-need", 1, "need"},
          {"player-needs", 1}, {"i-need-excuse", 1, "think"}, {"negative", 0}}},
        {"we are through", kPlayer, kSays, {{"we", 'p', 'a'}, {"are", 'v', 'c'}, {"through", 'a'}},
         {{"dumping", 1, "through"}, {"interrupt", 0}, {"player-really-dumping", 1},
          {"SS-dumping-accumulator-to-dump", 1}, {"SS-player-dumps-got-dumped", 1}}},
        {"i am dumping you", kPlayer, kSays, {{"i", 'p', 'a'}, {"am", 'v', 'c'}, {"dumping", 'v', 'c'}, {"you", 'p', 'p'}},
         {{"dumping", 1, "i"}, {"player-really-dumping", 1}, {"NODE-dump", 1, "dumping"}, {"NODE-player", 1, "i"},
          {"NODE-agent", 1, "you"}, {"NODE-am", 1, "am"}}},
        {"there is someone else", kPlayer, kSays, {{"there"}, {"is", 'v', 'c'}, {"someone", 0, 'a'}, {"else"}},
         {{"someone-else", 1, "someone"}, {"SS-player-cheated-got-someone-else", 1}, {"dumping", 0.5f},
          {"things-are-getting-serious", 0.5f}}},
        {"what is going on?", kPlayer, kSays,
         {{"what", 0, 'a'}, {"is", 'v', 'c'}, {"going", 'v', 'c'}, {"on"}, {"?"}},
         {{"question", 1, "what"}, {"whats-going-on", 0, "going"}, {"what-happened-serious", 0, "what"},
          {"SS-gotta-go-p-asked", 1}, {"SS-question-answer-enforcement-got-question", 1},
          {"SS-question-form-what", 0.15f, "what"}, {"SS-question-form-what-is", 1, "what"}, {"NODE-go", 1, "going"}}},
        {"you are stupid", kPlayer, kSays, {{"you", 'p', 'a'}, {"are", 'v', 'c'}, {"stupid", 'a'}},
         {{"you-xxx-insult", 0.5f, "you"}, {"xxx-you-insult", 0.5f, "you"}, {"generic-insult", 0}, {"you-insult", 0.5f},
          {"SS-you-xxx-insult-player-insulted", 0.5f}, {"player-is-being-mean", 0.5f},
          {"self-pity-ineffective", 0.5f}, {"negative", 1, "stupid"}, {"player-negates", 1}, {"its-negative", 0},
          {"SS-you-xxx-insult-player-escalated", 1, "you"}, {"SS-it-xxx-insult-player-escalated", 1, "stupid"},
          {"SS-it-xxx-insult-player-insulted", 0, "stupid"}}},
        {"shut up", kPlayer, kSays, {{"shut", 'v', 'c'}, {"up", 'a'}},
         {{"interrupt", 1, "shut"}, {"generic-insult", 1, "shut"}, {"you-insult", 0.7f}, {"dumping", 0},
          {"player-really-dumping", 1}, {"impatience", 0}}},
        {"i love you", kPlayer, kSays, {{"i", 'p', 'a'}, {"love", 'v', 'c'}, {"you", 'p', 'p'}},
         {{"i-love-you", 1, "you"}, {"i-verb-you", 1, "you"}, {"compliment", 1, "love"},
          {"SS-reject-compliment-got-compliment", 1}, {"i-care-about-you", 1, "you"}, {"positive", 1, "love"},
          {"player-positive", 1}, {"you-verb-me", 0, "love"}, {"agent-speaks-of-love", 0, "love"}}},
        {"you are nice", kPlayer, kSays, {{"you", 'p', 'a'}, {"are", 'v', 'c'}, {"nice", 'a'}},
         {{"compliment", 0, "you"}, {"positive", 1, "nice"}, {"player-positive", 1}, {"its-positive", 0},
          {"its-you", 0}}},
        {"hello", kPlayer, kSays, {{"hello"}},
         {{"greeting", 0.9f, "hello"}, {"player-greets", 0.9f}, {"agent-greets", 0}, {"positive", 1, "hello"},
          {"yes", 0}, {"question", 0}}},
        {"thanks", kPlayer, kSays, {{"thanks", 'n'}},
         {{"SS-thanks-response-got-thanks", 1, "thanks"}, {"pleasant", 1, "thanks"}}},
        {"it's not you, it's me", kPlayer, kSays,
         {{"it", 'p', 'a'}, {"-s", 'v', 'c'}, {"not", 'a'}, {"you", 'p'}, {","}, {"it", 'p', 'a'}, {"-s", 'v', 'c'},
          {"me", 'p'}},
         {{"its-not-you", 0, "it"}, {"its-me", 0}, {"apology", 0, "me"}, {"no", 1, "not"}, {"negative", 1, "not"},
          {"denial", 0.7f, "not"}, {"player-denies", 0.7f}}},
        {"i need space", kPlayer, kSays, {{"i", 'p', 'a'}, {"need", 'v', 'c'}, {"space", 'n', 'p'}},
         {{"need-apart", 1, "space"}, {"i-need", 1, "i"}, {"player-needs", 1},
          {"SS-player-needs-more-got-space-or-time", 1, "space"}, {"SS-player-needs-more-got-other", 0.1f},
          {"SS-player-needs-more-got-more", 0}}},
    };
    // clang-format on
    for (const Line& line : lines) Check(line);
}

// The topic estimators over the memory's own nodes.
TEST(EstimatorCatalogue, IndexReaders) {
    // The four node names go to the topic, current topic, agent and reason indices in that order.
    // A null name leaves that index empty, which is itself a case that the formulas must handle.
    struct Case {
        const char* what;
        const char* topic;
        const char* currentTopic;
        const char* agent;
        const char* reason;
        std::vector<Expect> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"no index set", nullptr, nullptr, nullptr, nullptr,
         {{"topic-agent-attribute", 0}, {"topic-positive", 0}, {"topic-negative", 0}, {"event-topic", 0},
          {"entity-topic", 0}, {"female-agent", 0}, {"is-current-topic-candidate-for-topic-binding", 0},
          {"SS-question-answer-enforcement-got-topic", 0}, {"SS-question-answer-enforcement-missing-topic", 1},
          {"SS-question-wh-object-enforcement-begin", 0}, {"SS-initial-question-introduced", 0},
          {"SS-reasoning-starter-demand", 1}, {"SS-agent-attribute-reaction-none", 1},
          {"SS-request-item-enforcement-something-else", 1}}},
        {"a fault of the character", "agent-lazy", nullptr, nullptr, nullptr,
         {{"topic-agent-attribute", 1}, {"topic-player-attribute", 0}, {"topic-negative", 1}, {"topic-positive", 0},
          {"SS-question-wh-object-enforcement-begin", 1}, {"SS-agent-attribute-reaction-none", 0},
          {"SS-reason-management-potential-to-bind-reason", 1}, {"SS-request-item-enforcement-something-else", 1}}},
        {"a fault of the player", "player-cruel", nullptr, nullptr, nullptr,
         {{"topic-agent-attribute", 0}, {"topic-player-attribute", 1}, {"topic-negative", 1},
          {"SS-reason-management-potential-to-bind-reason", 0}}},
        {"a virtue of the character", "agent-nice", nullptr, nullptr, nullptr,
         {{"topic-positive", 1}, {"topic-negative", 0}, {"SS-dont-want-positive-current-topic-begin", 1}}},
        {"the breakup", "breakup", nullptr, nullptr, nullptr,
         {{"event-topic", 1}, {"topic-player-action", 1}, {"topic-negative", 1}, {"female-agent", 1},
          {"topic-agent-attribute", 0}}},
        {"the character himself", "agent", nullptr, "agent", nullptr,
         {{"entity-topic", 1}, {"topic-positive", 1}, {"female-agent", 0}}},
        {"the player as agent", nullptr, nullptr, "player", nullptr, {{"female-agent", 1}}},
        {"an attribute just mentioned", nullptr, "laziness", nullptr, nullptr,
         {{"is-current-topic-candidate-for-topic-binding", 1}, {"SS-question-answer-enforcement-got-topic", 1},
          {"SS-question-answer-enforcement-missing-topic", 0}, {"SS-topic-management-potential-to-bind-topic", 1},
          {"help-requested", 0}}},
        {"a reason given", nullptr, nullptr, nullptr, "agent-lazy",
         {{"SS-initial-question-introduced", 1}, {"SS-reasoning-starter-demand", 0}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        TestEngine engine;
        // Turns a name into its node, with null passing through as "no node". The check is an
        // EXPECT because gtest's ASSERT macros can only be used in functions returning void; a
        // missing node is reported and the case goes on with that index empty.
        auto node = [&engine](const char* name) -> Nobject* {
            if (!name) return nullptr;
            Nobject* n = engine.Node(name);
            EXPECT_NE(n, nullptr) << name;
            return n;
        };
        // All four indices are set before Run, since the estimators read them during the update;
        // setting one afterwards would show only in the next iteration.
        engine.SetIndex(kTheTopic, node(c.topic));
        engine.SetIndex(kTheCurrentTopic, node(c.currentTopic));
        engine.SetIndex(kTheAgent, node(c.agent));
        engine.SetIndex(kTheReason, node(c.reason));
        // The sentence is empty, so no word pattern can match and the differences between the
        // cases come from the indices alone.
        engine.Run(kPlayer, kSays, {});
        // Exact comparison is enough, as the values expected in these cases are all 0 or 1.
        for (const Expect& e : c.expected) EXPECT_EQ(engine.Value(e.name), e.value) << c.what << ": " << e.name;
    }
}

// The two events differ in nothing but their action, so the change from 1 to 0 shows that
// help-requested looks at the verb and not merely at an event being the current topic.
TEST(EstimatorCatalogue, HelpIsRequestedByAnEventOfHelping) {
    TestEngine engine;
    Nevent helping, killing;
    helping.action = As<Nverb>(engine.Node("help"));
    killing.action = As<Nverb>(engine.Node("kill"));
    // Stops the test if either verb could not be had from the memory; otherwise an event without
    // an action would give 0 for killing and the second half would pass for the wrong reason.
    ASSERT_TRUE(helping.action && killing.action);
    engine.SetIndex(kTheCurrentTopic, &helping);
    engine.Run(kPlayer, kSays, {});
    EXPECT_EQ(engine.Value("help-requested"), 1.0f);
    // The same engine is used again, so this also shows that the 1 from the helping event does not
    // stick once the index points elsewhere.
    engine.SetIndex(kTheCurrentTopic, &killing);
    engine.Run(kPlayer, kSays, {});
    EXPECT_EQ(engine.Value("help-requested"), 0.0f);
    // The events are locals declared after the engine and so are destroyed before it. Clearing the
    // index keeps the engine from holding a pointer to a dead event while it is torn down.
    engine.SetIndex(kTheCurrentTopic, nullptr);
}

// The batched update gives what running the formulas one by one in index
// order gives, iteration after iteration, with the spaces moving on.
TEST(EstimatorCatalogue, BatchedUpdateEqualsTheIndexOrder) {
    TestEngine engine;
    // With real spaces in place the belief terms get values that move from one iteration to the
    // next, so the comparison covers them beyond the zero-belief case.
    engine.AddSpaces();
    engine.SetIndex(kTheTopic, engine.Node("agent-lazy"));
    engine.SetIndex(kTheAgent, engine.Node("player"));
    std::vector<std::vector<Word>> lines = {
        kIAmSorry,
        {{"i", 'p', 'a'}, {"think", 'v', 'c'}, {"we", 'p', 'a'}, {"need", 'v', 'c'}, {"some", 'd'}, {"time", 'n', 'p'}},
        {{"you", 'p', 'a'}, {"are", 'v', 'c'}, {"stupid", 'a'}},
        {},
        {{"what", 0, 'a'}, {"is", 'v', 'c'}, {"going", 'v', 'c'}, {"on"}, {"?"}},
        {{"i", 'p', 'a'}, {"love", 'v', 'c'}, {"you", 'p', 'p'}},
        {{"no"}},
    };
    // Past 64 tokens a match lies in the tables' second row, here across the
    // rows; the same long line twice, since one that long is not remembered.
    std::vector<Word> past(66, Word{"so", 'd'});
    // The filler takes positions 0 to 65, so "you are stupid" stands at 66 to 68 and the line has
    // 69 tokens.
    past.insert(past.end(), {{"you", 'p', 'a'}, {"are", 'v', 'c'}, {"stupid", 'a'}});
    // Inserts two copies in a row after the empty line, at positions 4 and 5. That makes nine
    // lines, or 27 iterations over the three rounds.
    lines.insert(lines.begin() + 4, 2, past);
    const char* const speakers[] = {kPlayer, "Orvel", ""};
    int iteration = 0;
    for (int round = 0; round < 3; ++round)
        for (const std::vector<Word>& line : lines) {
            // Taking the speaker also advances the counter, so from here on iteration counts from
            // 1, which the test for the first update below depends on. As nine is a multiple of
            // three, a line meets the same speaker in each round; what differs between rounds is
            // the state carried over.
            const char* speaker = speakers[iteration++ % 3];
            // Input only sets the sentence and does not update the estimators, so the reference
            // run and the batched update start from the same state and read the same input.
            engine.Input(speaker, kSays, line);
            EstimatorProgram reference = engine.estimators->Program();
            // The reference starts from a copy of the present estimators and not from zeros,
            // because last() terms read the values of the iteration before. The copy must be taken
            // ahead of Update, which overwrites them.
            std::vector<Estimator> expected(engine.estimators->begin(), engine.estimators->end());
            reference.RunInIndexOrder(expected.data(), engine.estimators->Inputs());

            // A second copy is needed because the reference run has already overwritten the first.
            // It holds the state before the update, against which the change bits are judged.
            const std::vector<Estimator> before(engine.estimators->begin(), engine.estimators->end());
            engine.estimators->Update();
            const uint64_t* changed = engine.estimators->Changed();
            for (int k = 0; k < 958; ++k) {
                // Equality is exact on purpose: batching may change the order of the work but not
                // a single result, so a tolerance would hide a real difference.
                ASSERT_EQ(engine.estimators->At(k).value, expected[static_cast<size_t>(k)].value)
                    << "estimator " << k << " at iteration " << iteration;
                ASSERT_EQ(engine.estimators->At(k).token, expected[static_cast<size_t>(k)].token)
                    << "estimator " << k << " at iteration " << iteration;
                // Every bit after the first update; then exactly where something changed.
                const Estimator& was = before[static_cast<size_t>(k)];
                // Value and token count separately: a word found at another place changes the
                // token while the value stays 1, and that must set the bit too. memcmp compares
                // the floats by their bytes, so 0 and -0 would count as different although ==
                // calls them equal.
                const bool moved =
                    iteration == 1 ||
                    std::memcmp(&was.value, &expected[static_cast<size_t>(k)].value, sizeof was.value) != 0 ||
                    was.token != expected[static_cast<size_t>(k)].token;
                // The change flags are packed 64 to a word. Estimator 130, for example, is bit 2
                // of word 2, since 130 / 64 and 130 % 64 are both 2.
                ASSERT_EQ((changed[k / 64] >> (k % 64) & 1) != 0, moved)
                    << "estimator " << k << " at iteration " << iteration;
            }
            // The spaces move only after both runs have been compared. Moving them between the
            // reference run and Update would let the two read different beliefs.
            engine.spaces->Update();
        }
}

// The guilting loop reads its tactics' outcome one iteration late.
TEST(EstimatorCatalogue, GuiltingTimesReadThePreviousIteration) {
    TestEngine engine;
    engine.AddSpaces();
    // Guards the dereference below: the space is taken by its position, so a catalogue of another
    // size or with a gap at 32 must end the test here.
    ASSERT_FALSE(engine.spaces->size() != 75u || !(*engine.spaces)[32]) << "the space catalogue is incomplete";
    StateSpace& youMustHateMe = *(*engine.spaces)[32];
    // Clearing first puts the whole belief on the one state set next, so no weight left from the
    // start can decide the outcome.
    youMustHateMe.SetAllBeliefs(0.0f);
    youMustHateMe.belief.At(0, 1) = 1.0f;  // got-denial

    // In this first run self-pity-effective becomes 1 at once, but guilting-time-for-pleading
    // still sees its value from before the run, which was 0.
    engine.Run(kPlayer, kSays, {});
    EXPECT_EQ(engine.Value("self-pity-effective"), 1.0f);
    EXPECT_EQ(engine.Value("guilting-time-for-pleading"), 0.0f);
    // The test changes nothing before this run, so the step from 0 to 0.2 comes from the 1 that
    // the previous run left in self-pity-effective.
    engine.Run(kPlayer, kSays, {});
    EXPECT_FLOAT_EQ(engine.Value("guilting-time-for-pleading"), 0.2f);
    EXPECT_FLOAT_EQ(engine.Value("SS-guilting-coordinator-pleading"), 0.2f);

    youMustHateMe.SetAllBeliefs(0.0f);
    youMustHateMe.belief.At(0, 3) = 1.0f;  // done
    // The delay holds on the way down as well: self-pity-effective falls to 0 in this run, while
    // the pleading time keeps its 0.2 for one run more and drops in the next.
    engine.Run(kPlayer, kSays, {});
    EXPECT_EQ(engine.Value("self-pity-effective"), 0.0f);
    EXPECT_FLOAT_EQ(engine.Value("guilting-time-for-pleading"), 0.2f);
    engine.Run(kPlayer, kSays, {});
    EXPECT_EQ(engine.Value("guilting-time-for-pleading"), 0.0f);
}

}  // namespace
