/*
 * Checks the catalogue of belief spaces and the arithmetic that moves them. An update copies
 * estimator values into the spaces' evidence rows, carries each belief through its transition
 * rows, weighs it by the evidence and scales it back to a sum of 1; when no reachable state has
 * evidence, the step is discarded. The fixture tests plant estimator values by hand, run updates
 * and read beliefs back by state name. The last two tests compare ways of updating instead: the
 * update told what changed against the full one, then both against lone spaces stepped one by one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TestParts.h"
#include "estimators/Estimators.h"
#include "spaces/StateSpaces.h"

using namespace kova;

namespace {

// Estimators by their catalogue index, as the space table names them.
constexpr int kLowActivation = 1;
constexpr int kTrue = 2;
constexpr int kSomeoneSpeaks = 7;   // "SS-silence-someone-speaks"
constexpr int kAgentSpoke = 8;      // "SS-monologue-a1"
constexpr int kSilenceFinal = 146;  // "SS-silence-final"
constexpr int kPlayerSpoke = 202;   // "SS-monologue-p1"
constexpr int kCondemn = 478;       // "SS-agent-attribute-reaction-condemn"
constexpr int kToGuilt = 944;       // "SS-guilting-accumulator-to-guilt"

// AddEstimators brings in input, memory and indices by itself, and AddSpaces needs the estimators,
// so the order of the two calls matters. Trackers and generators stay null, which the base
// destructor's deletes accept.
struct TestEngine : TestParts {
    TestEngine() { AddEstimators().AddSpaces(); }
};

// GoogleTest constructs a new fixture for each test, so a test starts with new spaces in their
// initial states and can't see values planted by another.
struct Spaces : ::testing::Test {
    TestEngine engine;

    // The reference points into the engine's current spaces. Rebuild deletes those, so a reference
    // has to be fetched again after it.
    StateSpace& Space(const char* name) {
        const int index = StateSpaces::SpaceIndex(name);
        EXPECT_GE(index, 0) << name;
        return *(*engine.spaces)[static_cast<size_t>(index)];
    }
    static int State(const StateSpace& space, const char* name) {
        const int k = space.StateIndex(name);
        EXPECT_GE(k, 0) << space.name << ":" << name;
        return k;
    }
    // Belief, previous belief and evidence are each a single row with one column per state, hence
    // the 0 as first index.
    static float Belief(const StateSpace& space, const char* state) { return space.belief.At(0, State(space, state)); }
    // The values given; every other estimator gets `others`.
    void Plant(const std::vector<std::pair<int, float>>& values, float others) {
        // The fill comes first so that the listed values win over it, and a later pair wins over
        // an earlier one for the same estimator. Nothing in these tests runs the estimators
        // themselves, so planted values hold through any number of space updates until the next
        // Plant.
        for (int k = 0; k < Estimators::kCount; ++k) engine.estimators->At(k).value = others;
        for (const auto& [k, v] : values) engine.estimators->At(k).value = v;
    }
    void Rebuild() {
        // The old spaces must go first because AddSpaces overwrites the pointer without freeing
        // it. It also refills the belief view and attaches it to the estimators again, so that the
        // view follows the new spaces.
        delete engine.spaces;
        engine.AddSpaces();
    }
    // Uses the update without arguments, which reads every bound estimator, so tests that plant
    // values through the fixture need not record which ones changed.
    void Run(int updates) {
        for (int i = 0; i < updates; ++i) engine.spaces->Update();
    }
};

// One row of the expected catalogue. The row's position is the space's index, so kExpected must
// stay in catalogue order: "gotta-go" is row 11 and "guilting-coordinator" row 29, numbers that
// other tests here use directly. Adding or moving a space means changing those numbers and the
// totals 75, 436 and 435 as well.
struct ExpectedSpace {
    const char* name;
    int states;
    const char* initial;
};

// clang-format off
const ExpectedSpace kExpected[] = {
    {"conversation-timer", 2, "none"},
    {"silence", 11, "someone-speaks"},
    {"monologue", 11, "p1"},
    {"fidget-machine", 2, "calm"},
    {"turn-machine", 2, "a-turn"},
    {"turn-enforcement-machine", 2, "none"},
    {"babbling-control", 3, "none"},
    {"ambient-emotive-response", 4, "none"},
    {"thanks-response", 3, "none"},
    {"greeting", 6, "begin"},
    {"intro-conversation", 5, "begin"},
    {"gotta-go", 11, "none"},
    {"you-xxx-insult", 6, "begin"},
    {"it-xxx-insult", 6, "begin"},
    {"insult-o-meter", 6, "normal"},
    {"unknown-statement-about-topic-enforcement", 8, "done"},
    {"question-answer-enforcement", 6, "done"},
    {"question-form", 9, "none"},
    {"question-wh-object-enforcement", 5, "done"},
    {"question-about-well-being", 5, "done"},
    {"request-reply-enforcement", 7, "done"},
    {"request-item-enforcement", 6, "done"},
    {"dont-want-positive-current-topic", 8, "done"},
    {"agent-attribute-reaction", 5, "none"},
    {"player-attribute-reaction", 5, "none"},
    {"indignation-response", 10, "done"},
    {"topic-management", 4, "begin"},
    {"initial-question", 7, "begin"},
    {"forgiveness-tracker", 7, "done"},
    {"guilting-coordinator", 5, "none"},
    {"self-pity-monitor", 4, "disabled"},
    {"self-pity-starter", 3, "done"},
    {"you-must-hate-me", 4, "done"},
    {"will-you-help-me", 9, "done"},
    {"kick-me", 5, "done"},
    {"youre-so-mean", 8, "done"},
    {"reject-compliment", 8, "done"},
    {"indignation-monitor", 4, "disabled"},
    {"indignation-starter", 3, "done"},
    {"thought-you-loved-me", 9, "done"},
    {"thought-you-cared", 7, "done"},
    {"dont-deserve-this", 8, "done"},
    {"how-can-you-do-this", 7, "done"},
    {"you-used-to", 6, "done"},
    {"pleading-monitor", 4, "disabled"},
    {"pleading-starter", 4, "done"},
    {"another-chance", 7, "done"},
    {"i-can-change", 7, "done"},
    {"but-i-love-you", 9, "done"},
    {"reason-management", 4, "begin"},
    {"reasoning-monitor", 4, "disabled"},
    {"reasoning-starter", 5, "done"},
    {"guess-respond-accumulator", 3, "none"},
    {"demand-accumulator", 3, "none"},
    {"demand-reason", 9, "done"},
    {"guess-reason", 3, "done"},
    {"guessed-reason-evaluation", 8, "done"},
    {"rebound-reason-evaluation", 4, "done"},
    {"reason-denied", 4, "done"},
    {"reason-taken-as-excuse", 9, "done"},
    {"player-suggests-vague-reason", 6, "done"},
    {"player-needs-more", 8, "begin"},
    {"player-cheated", 7, "begin"},
    {"player-dumps", 6, "begin"},
    {"start-panic", 7, "done"},
    {"panic-questions", 5, "done"},
    {"its-not-you-its-me", 6, "done"},
    {"player-silence-tracker", 7, "done"},
    {"player-impatience", 2, "normal"},
    {"repeat-talk", 7, "none"},
    {"guilting-accumulator", 3, "none"},
    {"dumping-accumulator", 3, "none"},
    {"guilt-reprise", 4, "begin"},
    {"begin-resignation", 7, "begin"},
    {"actual-resignation", 9, "begin"},
};
// clang-format on

}  // namespace

// Goes through the catalogue and the static lookups side by side, so a space that is present but
// registered under another index fails too. A new space must hold all its belief in the initial
// state, exactly 1 and 0, with no evidence yet.
TEST_F(Spaces, CatalogueHasEverySpaceInOrderInItsInitialState) {
    const StateSpaces& spaces = *engine.spaces;
    // Fatal on a mismatch, since the loop below indexes 75 spaces. The state count inside the loop
    // is fatal for the same reason: it bounds the row accesses that follow.
    ASSERT_EQ(spaces.size(), 75u);
    int states = 0;
    for (int i = 0; i < 75; ++i) {
        const ExpectedSpace& expected = kExpected[i];
        const StateSpace& space = *spaces[static_cast<size_t>(i)];
        SCOPED_TRACE(expected.name);
        EXPECT_STREQ(space.name, expected.name);
        EXPECT_EQ(StateSpaces::SpaceIndex(expected.name), i);
        ASSERT_EQ(space.stateCount, expected.states);
        states += space.stateCount;

        const int initial = space.StateIndex(expected.initial);
        ASSERT_GE(initial, 0);
        EXPECT_EQ(StateSpaces::StateIndex(expected.name, expected.initial), initial);
        for (int k = 0; k < space.stateCount; ++k) {
            EXPECT_EQ(space.belief.At(0, k), k == initial ? 1.0f : 0.0f) << space.StateName(k);
            EXPECT_EQ(space.evidence.At(0, k), 0.0f);
            EXPECT_EQ(StateSpaces::StateIndex(i, space.StateName(k)), k);
            double sum = 0.0;
            // Each transition row has to be a probability distribution: no negative entry and a
            // sum of 1. The sum is taken in double and compared with a small tolerance because the
            // float entries are rounded after division by the row's total.
            for (int j = 0; j < space.stateCount; ++j) {
                EXPECT_GE(space.transitions.At(k, j), 0.0f);
                sum += space.transitions.At(k, j);
            }
            EXPECT_NEAR(sum, 1.0, 1e-6) << "row " << space.StateName(k);
        }
        // A belief held entirely by one state has no uncertainty, so its entropy is exactly zero.
        EXPECT_EQ(space.entropy, 0.0);
    }
    // The sum of the states column in kExpected. It is one more than the number of evidence
    // bindings, as a single state has none.
    EXPECT_EQ(states, 436);
}

// States can be looked up by space name or by space index, and both forms answer -1 for anything
// unknown. Index 75 is one past the last space. Index -1 is what a failed SpaceIndex returns, so
// that result can be passed on to StateIndex and still gives -1.
TEST_F(Spaces, LookupsByName) {
    EXPECT_EQ(StateSpaces::SpaceIndex("guilting-coordinator"), 29);
    EXPECT_EQ(StateSpaces::StateIndex("guilting-coordinator", "self-pity"), 1);
    EXPECT_EQ(StateSpaces::StateIndex("guilting-coordinator", "pleading"), 3);
    EXPECT_EQ(StateSpaces::StateIndex(51, "begin"), 0);
    EXPECT_EQ(StateSpaces::SpaceIndex("no-such-space"), -1);
    EXPECT_EQ(StateSpaces::StateIndex("silence", "s10"), -1);
    EXPECT_EQ(StateSpaces::StateIndex("no-such-space", "begin"), -1);
    EXPECT_EQ(StateSpaces::StateIndex(75, "begin"), -1);
    EXPECT_EQ(StateSpaces::StateIndex(-1, "begin"), -1);
}

// The table gives relative weights, and each row is divided by its total. The "none" row here
// totals 1.4, so weight 1 becomes about 0.714 and weight 0.1 about 0.071.
TEST_F(Spaces, WeightsFollowTheTable) {
    const StateSpace& reaction = Space("agent-attribute-reaction");
    const int none = State(reaction, "none");
    EXPECT_FLOAT_EQ(reaction.transitions.At(none, none), 1.0f / 1.4f);
    EXPECT_FLOAT_EQ(reaction.transitions.At(none, State(reaction, "envy")), 0.1f / 1.4f);

    const StateSpace& greeting = Space("greeting");
    const int shouldGreet = State(greeting, "a-should-greet");
    EXPECT_FLOAT_EQ(greeting.transitions.At(shouldGreet, State(greeting, "p-responded")), 1.0f / 1.1f);
    EXPECT_FLOAT_EQ(greeting.transitions.At(shouldGreet, State(greeting, "done")), 0.1f / 1.1f);
    // Weights 1 and 0.1 already make up this row's whole total of 1.1, so every other target gets
    // exactly zero: a greeting that is due can't fall back to "begin" whatever the evidence says.
    EXPECT_EQ(greeting.transitions.At(shouldGreet, State(greeting, "begin")), 0.0f);

    const StateSpace& accumulator = Space("demand-accumulator");
    const int done = State(accumulator, "done");
    EXPECT_FLOAT_EQ(accumulator.transitions.At(done, State(accumulator, "none")), 0.0001f / 1.0501f);
}

// Replays the catalogue order with two counters and demands that the bindings follow it without a
// gap. A binding holds the address of its evidence cell, so the test compares pointers and not
// values.
TEST_F(Spaces, EveryStateButOneIsBoundToAnEstimator) {
    const std::vector<EvidenceBinding>& bindings = engine.spaces->Bindings();
    ASSERT_EQ(bindings.size(), 435u);
    // The state starts at -1 because the loop advances before it compares. Reaching a space's
    // state count moves on to state 0 of the next space.
    int space = 0, state = -1;
    for (const EvidenceBinding& b : bindings) {
        // Catalogue order, skipping only "gotta-go":"none".
        if (++state == (*engine.spaces)[static_cast<size_t>(space)]->stateCount) {
            ++space;
            state = 0;
        }
        if (space == 11 && state == 0) ++state;
        ASSERT_EQ(b.space, space);
        ASSERT_EQ(b.state, state);
        EXPECT_EQ(b.evidence, &(*engine.spaces)[static_cast<size_t>(space)]->evidence.At(0, state));
        EXPECT_GE(b.estimator, 0);
        EXPECT_LT(b.estimator, Estimators::kCount);
    }
    EXPECT_EQ(StateSpaces::StateIndex("gotta-go", "none"), 0);

    const StateSpace& silence = Space("silence");
    // The first space takes bindings 0 and 1, so "silence" starts at 2, and its last state, index
    // 10, is binding 12.
    const EvidenceBinding& final = bindings[static_cast<size_t>(2 + 10)];
    EXPECT_EQ(final.evidence, silence.evidence.data + State(silence, "final"));
    EXPECT_EQ(final.estimator, kSilenceFinal);
    EXPECT_STREQ(final.estimatorName, "SS-silence-final");
}

TEST_F(Spaces, BoundEstimatorsCarryTheNamesTheTableGives) {
    // The scan stops at the first estimator that has a name. If none has one, the assertion
    // reports that single cause in place of a mismatch for each of the 435 bindings.
    bool named = false;
    for (int k = 0; k < Estimators::kCount && !named; ++k) named = engine.estimators->At(k).name[0] != '\0';
    ASSERT_FALSE(!named) << "the estimator catalogue has no names";
    for (const EvidenceBinding& b : engine.spaces->Bindings())
        EXPECT_STREQ(engine.estimators->At(b.estimator).name, b.estimatorName)
            << (*engine.spaces)[static_cast<size_t>(b.space)]->name << ":"
            << (*engine.spaces)[static_cast<size_t>(b.space)]->StateName(b.state);
}

// The values lie outside the range 0 to 1 on purpose: 5 would show up clamping or scaling, and
// -0.25 would show up a cut at zero. A plain copy does no arithmetic, so exact comparison is
// right.
TEST_F(Spaces, EvidenceIsCopiedUnchangedAndTheUnboundStateStaysZero) {
    for (int k = 0; k < Estimators::kCount; ++k) engine.estimators->At(k).value = 5.0f;
    engine.estimators->At(kSomeoneSpeaks).value = -0.25f;
    Run(1);
    for (const EvidenceBinding& b : engine.spaces->Bindings())
        ASSERT_EQ(*b.evidence, b.estimator == kSomeoneSpeaks ? -0.25f : 5.0f);
    EXPECT_EQ(Space("gotta-go").evidence.At(0, 0), 0.0f);
}

// Each worked example: force a state (or keep the initial one), plant the
// estimators, update, and read the beliefs.
TEST_F(Spaces, WorkedExamples) {
    using Values = std::vector<std::pair<int, float>>;
    // Phases run one after another on the same space, so a later one starts from the belief the
    // earlier one left. "silence broken" needs this: three silent updates spread the belief before
    // the voice returns.
    struct Phase {
        Values estimators;
        int updates;
        float others = 0.0f;  // every estimator not listed
    };
    struct Example {
        const char* what;
        const char* space;
        const char* forced;  // nullptr: the initial state
        std::vector<Phase> phases;
        std::vector<std::pair<const char*, double>> beliefs;
    };
    const Values silent = {{kLowActivation, 0.1f}, {kTrue, 1.0f}, {kSilenceFinal, 0.2f}};
    // Plant overwrites every estimator, so a phase has to list all the values it relies on, not
    // just the one that differs from the phase before.
    Values speaking = silent;
    speaking.push_back({kSomeoneSpeaks, 1.0f});
    const Values timer = {{kTrue, 1.0f}};
    const Values playerTalks = {{kPlayerSpoke, 1.0f}, {kTrue, 1.0f}, {kLowActivation, 0.1f}};

    // The silence figures follow from the step rule. A silent state keeps 0.1 of its belief,
    // passes 0.3 on and returns 0.6. With evidence 0.1 on the silent states and 0 on
    // "someone-speaks", 0.01 and 0.03 scale to 0.25 and 0.75. Once someone speaks, the total is
    // 0.6 + 0.04 = 0.64, so 0.6 / 0.64 = 0.9375, and "s4" gets 0.5625 * 0.3 * 0.1 / 0.64 = 0.0264.
    // The timer loses 0.001 of "none" per update, leaving 0.999^n.
    const std::vector<Example> examples = {
        {"timer after 1", "conversation-timer", nullptr, {{timer, 1}}, {{"none", 0.999}, {"time", 0.001}}},
        {"timer after 100",
         "conversation-timer",
         nullptr,
         {{timer, 100}},
         {{"none", std::pow(0.999, 100)}, {"time", 1 - std::pow(0.999, 100)}}},
        {"timer after 1000", "conversation-timer", nullptr, {{timer, 1000}}, {{"time", 1 - std::pow(0.999, 1000)}}},
        {"silence 1", "silence", nullptr, {{silent, 1}}, {{"someone-speaks", 0}, {"s1", 1}}},
        {"silence 2", "silence", nullptr, {{silent, 2}}, {{"s1", 0.25}, {"s2", 0.75}}},
        {"silence 3", "silence", nullptr, {{silent, 3}}, {{"s1", 0.0625}, {"s2", 0.375}, {"s3", 0.5625}}},
        // "low-activation" keeps 0.1 on the silent states: of each unit of
        // belief 0.6 returns and 0.04 stays behind.
        {"silence broken",
         "silence",
         nullptr,
         {{silent, 3}, {speaking, 1}},
         {{"someone-speaks", 0.9375}, {"s1", 0.0009765625}, {"s4", 0.0263671875}}},
        {"monologue stuck in p+", "monologue", "p+", {{playerTalks, 5}}, {{"p+", 1}, {"a1", 0}}},
        {"monologue leaves p+", "monologue", "p+", {{{{kAgentSpoke, 1.0f}}, 1}}, {{"p+", 0}, {"a1", 1}}},
        {"gotta-go stuck in done", "gotta-go", "done", {{{}, 10, 1.0f}}, {{"done", 1}, {"none", 0}}},
        {"reaction discards", "agent-attribute-reaction", "praise", {{{}, 3}}, {{"praise", 1}}},
        {"reaction jumps",
         "agent-attribute-reaction",
         "praise",
         {{{{kCondemn, 1.0f}}, 1}},
         {{"condemn", 1}, {"praise", 0}}},
    };

    for (const Example& example : examples) {
        SCOPED_TRACE(example.what);
        // Gives each example untouched spaces. It has to come before the lookup below, which would
        // otherwise return a space about to be deleted.
        Rebuild();
        StateSpace& space = Space(example.space);
        if (example.forced) space.ForceState(State(space, example.forced));
        for (const Phase& phase : example.phases) {
            Plant(phase.estimators, phase.others);
            Run(phase.updates);
        }
        // The tolerance is relative plus a small absolute part: an expected 0 may be off by 1e-6,
        // an expected 0.9375 by about 9.5e-5.
        for (const auto& [state, belief] : example.beliefs)
            EXPECT_NEAR(Belief(space, state), belief, 1e-4 * belief + 1e-6) << state;
    }
}

// From "p+" no state with evidence can be reached while just the player's estimator is set, so the
// three further steps are discarded. A discarded step leaves belief and both entropies alone but
// still records its starting belief as the previous one, which is why that reads "p+" and no
// longer "p4".
TEST_F(Spaces, StuckSpaceKeepsBeliefPreviousBeliefAndEntropy) {
    StateSpace& monologue = Space("monologue");
    Plant({{kPlayerSpoke, 1.0f}}, 0.0f);
    Run(4);  // p1 → p2 → p3 → p4 → p+, each step certain
    ASSERT_EQ(Belief(monologue, "p+"), 1.0f);
    monologue.entropy = 0.125;  // a marker: a discarded step must not recompute it
    monologue.normalizedEntropy = 0.5;
    Run(3);
    EXPECT_EQ(Belief(monologue, "p+"), 1.0f);
    EXPECT_EQ(monologue.previousBelief.At(0, State(monologue, "p+")), 1.0f);
    EXPECT_EQ(monologue.entropy, 0.125);
    EXPECT_EQ(monologue.normalizedEntropy, 0.5);
}

// "none" and "guilt" are bound to "true"; "to-guilt" to its own detector.
TEST_F(Spaces, GuiltingAccumulatorFillsSlowly) {
    const StateSpace& accumulator = Space("guilting-accumulator");
    Plant({{kTrue, 1.0f}, {kToGuilt, 1.0f}}, 0.0f);
    // Zero means not reached yet, which works because t starts at 1. Testing for it records the
    // first crossing and ignores later updates.
    int above5 = 0, above8 = 0;
    for (int t = 1; t <= 200; ++t) {
        Run(1);
        const float guilt = Belief(accumulator, "guilt");
        if (!above5 && guilt > 0.5f) above5 = t;
        if (!above8 && guilt > 0.8f) above8 = t;
    }
    // The numbers fit "none" losing 1/11 of its belief per update, with "to-guilt" near 1/12 and
    // "guilt" holding the rest. After 9 updates (10/11)^9 = 0.424 is left in "none" and "guilt" is
    // about 0.493; after 10 they are 0.386 and 0.531. By update 200 "none" is down to about 5e-9,
    // so the limits 11/12 and 1/12 hold within the tolerance.
    EXPECT_EQ(above5, 10);
    EXPECT_EQ(above8, 23);
    EXPECT_NEAR(Belief(accumulator, "guilt"), 11.0 / 12.0, 1e-5);
    EXPECT_NEAR(Belief(accumulator, "to-guilt"), 1.0 / 12.0, 1e-5);
}

TEST_F(Spaces, ForcedCoordinatorKeepsPreviousBeliefUntilNextUpdate) {
    StateSpace& coordinator = Space("guilting-coordinator");
    // A copy of the values, since the row itself stays in place and would be compared with itself
    // after the force. Five is the coordinator's state count.
    std::vector<float> previous(coordinator.previousBelief.data, coordinator.previousBelief.data + 5);
    const double entropy = coordinator.entropy;
    // Forcing rewrites the belief row and nothing else. Previous belief and entropy still describe
    // the last step, so after a force they don't match the belief until an update runs.
    coordinator.ForceState(State(coordinator, "self-pity"));
    EXPECT_EQ(Belief(coordinator, "self-pity"), 1.0f);
    EXPECT_EQ(Belief(coordinator, "none"), 0.0f);
    EXPECT_EQ(std::vector<float>(coordinator.previousBelief.data, coordinator.previousBelief.data + 5), previous);
    EXPECT_EQ(coordinator.entropy, entropy);

    Plant({}, 0.0f);
    Run(1);  // nothing has evidence: discarded, previous now equals the forced belief
    EXPECT_EQ(coordinator.previousBelief.At(0, State(coordinator, "self-pity")), 1.0f);
}

// The update told which estimators changed gives, tick by tick, the spaces
// of the update that reads everything, whatever wrote beliefs or values in
// between: the estimators, a forced state, or a belief written straight into
// its row without the space knowing.
TEST(MarkedUpdate, StepsWhatTheFullUpdateSteps) {
    TestEngine marked, full;
    // One bit per estimator, rounded up to whole 64-bit words. Estimator 944, for example, is bit
    // 48 of word 14.
    constexpr int kWords = (Estimators::kCount + 63) / 64;
    uint64_t changed[kWords];
    // Writes both engines alike, so that the update call is the one difference between them. The
    // bit is set even when the value stays the same: a mark means the estimator may have changed,
    // and a needless mark must do no harm.
    auto Set = [&](int k, float v) {
        marked.estimators->At(k).value = v;
        full.estimators->At(k).value = v;
        changed[k / 64] |= uint64_t{1} << (k % 64);
    };
    struct Tick {
        const char* what;
        std::vector<std::pair<int, float>> values;
        const char* forced = nullptr;   // space:state
        const char* written = nullptr;  // space:state given all belief in place
    };
    // The order matters, as each tick starts from the state the earlier ones left. Quiet ticks
    // follow changes to check that the marked update goes on with spaces still in motion although
    // no estimator is reported.
    const std::vector<Tick> ticks = {
        {"first", {{kTrue, 1.0f}, {kPlayerSpoke, 1.0f}, {kToGuilt, 1.0f}}},
        {"the player's line steps on", {{kPlayerSpoke, 0.0f}}},
        {"quiet", {}},
        {"an estimator reported as changed, its value the same", {{kToGuilt, 1.0f}}},
        {"forced", {}, "guilting-coordinator:self-pity"},
        {"quiet after the force", {}},
        {"a belief written in place", {}, nullptr, "monologue:p2"},
        {"evidence again", {{kSomeoneSpeaks, 0.5f}, {kCondemn, 1.0f}, {kSilenceFinal, 0.25f}}},
        {"a settled space written in place", {}, nullptr, "guilting-accumulator:none"},
        {"quiet", {}},
    };
    // Splits "space:state" and puts all belief in that state, through ForceState or by writing the
    // row directly. In the second case no call tells the space, so the marked update has to find
    // the change from the row itself.
    auto Place = [](TestEngine& e, const char* spaceState, bool force) {
        const std::string text(spaceState);
        const size_t colon = text.find(':');
        StateSpace& space = *(*e.spaces)[static_cast<size_t>(StateSpaces::SpaceIndex(text.substr(0, colon)))];
        const int k = space.StateIndex(text.substr(colon + 1));
        ASSERT_GE(k, 0) << text;
        if (force) {
            space.ForceState(k);
        } else {
            for (int j = 0; j < space.stateCount; ++j) space.belief.At(0, j) = j == k ? 1.0f : 0.0f;
        }
    };
    for (const Tick& tick : ticks) {
        // All set at first, as after the estimators' first update.
        for (uint64_t& w : changed) w = &tick == &ticks.front() ? ~uint64_t{0} : 0;
        // Must follow the reset of the mask above, which would otherwise wipe the bits that Set
        // records.
        for (const auto& [k, v] : tick.values) Set(k, v);
        for (int repeat = 0; repeat < 3; ++repeat) {  // later ticks: nothing new, moving spaces go on
            for (TestEngine* e : {&marked, &full}) {
                if (repeat == 0 && tick.forced) Place(*e, tick.forced, true);
                if (repeat == 0 && tick.written) Place(*e, tick.written, false);
            }
            marked.spaces->Update(changed);
            full.spaces->Update();
            // The update has taken in these changes, so the two repeats run with an empty mask.
            // Leaving the bits set would hide a space that stops moving when nothing is reported.
            for (uint64_t& w : changed) w = 0;
            for (size_t s = 0; s < static_cast<size_t>(StateSpaces::kCount); ++s) {
                const StateSpace& a = *(*marked.spaces)[s];
                const StateSpace& b = *(*full.spaces)[s];
                const size_t bytes = static_cast<size_t>(a.stateCount) * sizeof(float);
                // Compares bytes, which is stricter than float equality: 0 and -0 count as
                // different.
                EXPECT_EQ(std::memcmp(a.belief.data, b.belief.data, bytes), 0) << tick.what << " " << a.name;
                EXPECT_EQ(std::memcmp(a.previousBelief.data, b.previousBelief.data, bytes), 0)
                    << tick.what << " " << a.name;
                EXPECT_EQ(std::memcmp(a.evidence.data, b.evidence.data, bytes), 0) << tick.what << " " << a.name;
                EXPECT_EQ(a.entropy, b.entropy) << tick.what << " " << a.name;
            }
        }
    }
}

// Every step the spaces take together, over their rows in one block, is bit
// for bit the step of a lone space with the same transitions from the same
// belief and evidence: beliefs one-hot, spread, all zero, with -0, tiny or
// NaN entries, and evidence zero, -0, negative, tiny or infinite, through
// both updates.
TEST(SpacesStep, EachIsTheLoneSpacesStep) {
    TestEngine engine;
    StateSpaces& spaces = *engine.spaces;
    std::vector<std::unique_ptr<StateSpace>> lone;
    // Copies the rows as they are, already divided by their totals. The lone spaces are stored in
    // catalogue order, so lone[s] is the counterpart of spaces[s].
    for (const StateSpace* space : spaces) {
        auto copy = std::make_unique<StateSpace>(space->stateCount);
        for (int k = 0; k < space->stateCount; ++k)
            for (int j = 0; j < space->stateCount; ++j) copy->SetTransition(k, j, space->transitions.At(k, j));
        lone.push_back(std::move(copy));
    }
    // The fixed seed makes every run draw the same rounds, so a failing round number can be
    // reproduced.
    std::mt19937 random(11);
    // Entries listed twice, 0 and 1 in both tables, are drawn twice as often as the others. The
    // belief 1e-38 is below the smallest normal float, so it also exercises subnormal arithmetic.
    const float evidence[] = {0.0f, -0.0f, 1.0f, 0.5f, 0.25f, 1e-30f, -0.25f, 3.0f, 0.0f, 1.0f};
    const float beliefs[] = {0.0f, -0.0f, 1.0f, 0.5f, 1e-38f, 0.125f, 1.0f, 0.0f, std::nanf(""), INFINITY};
    constexpr int kWords = (Estimators::kCount + 63) / 64;
    uint64_t changed[kWords];
    // Turns floats into their bit patterns, so that two equal NaNs compare equal and 0 differs
    // from -0. Comparing the floats directly would get both cases wrong for this test.
    const auto bits = [](const float* row, int n) {
        std::vector<uint32_t> out(static_cast<size_t>(n));
        std::memcpy(out.data(), row, out.size() * sizeof(float));
        return out;
    };
    for (int round = 0; round < 250; ++round) {
        SCOPED_TRACE(round);
        // The mask can start empty each round because every round ends in an update that takes its
        // changes in. Round 0 uses the full update, so evidence for estimators that were not drawn
        // is read before a marked update has to rely on it.
        for (uint64_t& w : changed) w = 0;
        for (int i = 0; i < 60; ++i) {
            const int k = static_cast<int>(random() % Estimators::kCount);
            // Infinity comes up about once in 400 draws, roughly 37 times over 250 rounds of 60,
            // so most rounds still make ordinary steps.
            engine.estimators->At(k).value = random() % 400 == 0 ? INFINITY : evidence[random() % std::size(evidence)];
            changed[k / 64] |= uint64_t{1} << (k % 64);
        }
        for (int i = 0; i < 10; ++i) {  // beliefs written in place
            StateSpace& space = *spaces[random() % spaces.size()];
            // In the one-hot case the single entry is itself drawn from the table, so it can also
            // be 0, giving an all-zero row, or NaN.
            const bool oneHot = random() % 2 == 0;
            const int hot = static_cast<int>(random() % static_cast<unsigned>(space.stateCount));
            for (int k = 0; k < space.stateCount; ++k)
                space.belief.At(0, k) = !oneHot    ? beliefs[random() % std::size(beliefs)]
                                        : k == hot ? beliefs[random() % std::size(beliefs)]
                                                   : 0.0f;
        }
        if (round % 5 == 0) spaces[random() % spaces.size()]->ForceState(0);
        // Taken before the update, because the update overwrites all four. They are what the lone
        // space starts from, and they decide below whether it steps at all.
        std::vector<std::vector<uint32_t>> before, previous, given;
        std::vector<double> entropy;
        for (const StateSpace* space : spaces) {
            before.push_back(bits(space->belief.data, space->stateCount));
            previous.push_back(bits(space->previousBelief.data, space->stateCount));
            given.push_back(bits(space->evidence.data, space->stateCount));
            entropy.push_back(space->entropy);
        }
        if (round % 2 == 0) {
            spaces.Update();
        } else {
            spaces.Update(changed);
        }
        for (size_t s = 0; s < spaces.size(); ++s) {
            const StateSpace& space = *spaces[s];
            const int n = space.stateCount;
            StateSpace& reference = *lone[s];
            // Loads the lone space with the start of this step. The evidence comes from after the
            // update, as that is when the estimator values have been copied in.
            std::memcpy(reference.belief.data, before[s].data(), static_cast<size_t>(n) * sizeof(float));
            std::memcpy(reference.previousBelief.data, previous[s].data(), static_cast<size_t>(n) * sizeof(float));
            std::memcpy(reference.evidence.data, space.evidence.data, static_cast<size_t>(n) * sizeof(float));
            reference.entropy = entropy[s];
            reference.normalizedEntropy = entropy[s] / n;
            // Passed over: the same start and evidence as the last step.
            if (before[s] != previous[s] || given[s] != bits(space.evidence.data, n)) reference.Update();
            // When the lone space was not stepped, it still holds the loaded values, so these
            // checks then demand that the shared update left the space untouched.
            ASSERT_EQ(bits(space.belief.data, n), bits(reference.belief.data, n)) << space.name;
            ASSERT_EQ(bits(space.previousBelief.data, n), bits(reference.previousBelief.data, n)) << space.name;
            ASSERT_EQ(std::memcmp(&space.entropy, &reference.entropy, sizeof(double)), 0) << space.name;
        }
    }
}
