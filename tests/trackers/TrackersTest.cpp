/*
 * Checks how the trackers turn fired estimators and their remembered words into index values,
 * without parsing any text. A test plants mentions, giving an estimator a value and a token whose
 * mask holds role bits, then runs the tracker stage and reads the `current` node of each index.
 * Proposals live in `candidate` between the begin and end of a stage, so tests that call a tracker
 * or the reason picker directly begin an iteration or run a stage first. Other tests compare two
 * engines fed the same random input, check the picker's odds against a seeded generator, and
 * require that repeated stages allocate nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "TestParts.h"
#include "core/Random.h"
#include "estimators/Estimators.h"
#include "input/InputToken.h"
#include "memory/Indices.h"
#include "memory/Memory.h"
#include "trackers/CopyTracker.h"
#include "trackers/ReasonTracker.h"
#include "trackers/Trackers.h"

using namespace kova;

namespace {

using ::testing::ElementsAre;

// Role-code bits of a parsed word.
constexpr int kAction = 0;      // 99
constexpr int kAgent = 3;       // 97
constexpr int kPatient = 6;     // 112
constexpr int kPatient2 = 4;    // 109
// Both markers are negative so that they can share the roles list with bit numbers; Plant sets
// only bits from 0 up.
constexpr int kNoToken = -2;    // the estimator fired without remembering a word
constexpr int kPlainWord = -1;  // a word with no role code

struct TestEngine : TestParts {
    TestEngine() { AddEstimators().AddTrackers(); }
};

// A node's estimator fired on a word carrying the given role bits.
struct Mention {
    const char* node;
    // kNoToken counts only as the sole entry. Beside other entries it is skipped like any negative
    // number, and the mention still gets a token.
    std::vector<int> roles;  // {kNoToken}, {kPlainWord} or role bits
    float value = 1.0f;
};

// Each test gets a fresh fixture, so planted values, indices and the random state do not carry
// over from one test to the next.
class TrackersTest : public ::testing::Test {
protected:
    // Must stay declared before the two references below, which are bound through it in
    // declaration order.
    TestEngine engine;
    Memory& memory = *engine.memory;
    Indices& indices = *engine.indices;
    // Estimators point into this array, so its elements must not move while a mention is planted.
    std::array<InputToken, 8> tokens{};
    size_t usedTokens = 0;

    // Silences every estimator and drops its token pointer before the slots are handed out again.
    // The indices are left alone, which lets a test run a silent stage over earlier results.
    void Forget() {
        for (Estimator& e : *engine.estimators) {
            e.value = 0.0f;
            e.token = nullptr;
        }
        usedTokens = 0;
    }

    // The named node must have an estimator of its own. A failed ASSERT leaves only this helper,
    // and the calling test goes on. Planting the same node twice keeps the later value and token.
    void Plant(const Mention& m) {
        const Nobject* node = memory.Lookup(m.node);
        ASSERT_NE(node, nullptr) << m.node;
        Estimator& e = engine.estimators->At(node->estimator);
        e.value = m.value;
        e.token = nullptr;
        if (m.roles.size() == 1 && m.roles[0] == kNoToken) return;
        ASSERT_LT(usedTokens, tokens.size());
        InputToken& token = tokens[usedTokens++];
        // A slot reused after Forget still holds the role bits of its last word.
        token = InputToken{};
        token.mask.Set(200);  // some word bit
        for (int bit : m.roles)
            if (bit >= 0) token.mask.Set(bit);
        e.token = &token;
    }

    // The engine's tracker stage.
    void Stage() {
        engine.trackers->BeginIteration();
        engine.trackers->UpdateAll();
        engine.trackers->EndIteration();
    }

    // A null `current` reads as an empty name, so the expected tables can write "" for an index
    // that holds nothing.
    std::string NodeOf(int index) const {
        const Nobject* node = indices[index].current;
        return node ? node->name : "";
    }
    std::array<std::string, 5> Utterance() const {
        return {NodeOf(kTheAction), NodeOf(kTheAgent), NodeOf(kThePatient), NodeOf(kTheAttribute),
                NodeOf(kTheCurrentTopic)};
    }
};

struct StageCase {
    const char* what;
    std::vector<Mention> mentions;
    std::array<std::string, 5> after;  // action, agent, patient, attribute, current topic
};

// Mentions are planted in list order, but the winner follows memory order: jealousy is planted
// before laziness, yet laziness becomes the attribute. In the last case both breakup and
// player-cruel could be the topic, and the relation is expected to win.
TEST_F(TrackersTest, ProposalsOfOneUtterance) {
    // clang-format off
    const StageCase cases[] = {
        {"role 97 names the agent", {{"agent", {kAgent}}}, {"", "agent", "", "", ""}},
        {"no word remembered", {{"agent", {kNoToken}}}, {"", "", "", "", ""}},
        {"estimator at zero", {{"agent", {kAgent}, 0.0f}}, {"", "", "", "", ""}},
        {"word without the role", {{"agent", {kPlainWord}}}, {"", "", "", "", ""}},
        {"last word-mask match in memory order wins", {{"player", {kAgent}}, {"job", {kAgent}}},
         {"", "player", "", "", ""}},
        {"one word in two roles", {{"player", {kAgent, kPatient}}}, {"", "player", "player", "", ""}},
        {"role 112 before 109", {{"agent", {kPatient2}}, {"player", {kPatient}}}, {"", "", "player", "", ""}},
        {"role 112 before 109, other way round", {{"agent", {kPatient}}, {"player", {kPatient2}}},
         {"", "", "agent", "", ""}},
        {"role 109 alone", {{"agent", {kPatient2}}}, {"", "", "agent", "", ""}},
        {"attribute needs no word", {{"laziness", {kNoToken}}}, {"", "", "", "laziness", ""}},
        {"two attributes: first in memory order", {{"jealousy", {kPlainWord}}, {"laziness", {kPlainWord}}},
         {"", "", "", "laziness", ""}},
        {"two attributes: niceness before cruelty", {{"cruelty", {kPlainWord}}, {"niceness", {kPlainWord}}},
         {"", "", "", "niceness", ""}},
        {"agent and attribute make a relation", {{"agent", {kAgent}}, {"laziness", {kPlainWord}}},
         {"", "agent", "", "laziness", "agent-lazy"}},
        {"agent with another's attribute", {{"agent", {kAgent}}, {"cruelty", {kPlainWord}}},
         {"", "agent", "", "cruelty", ""}},
        {"dump, player, agent make the breakup",
         {{"dump", {kAction}}, {"player", {kAgent}}, {"agent", {kPatient}}},
         {"dump", "player", "agent", "", "breakup"}},
        {"an event needs its patient", {{"dump", {kAction}}, {"player", {kAgent}}},
         {"dump", "player", "", "", ""}},
        {"a relation goes before an event",
         {{"dump", {kAction}}, {"player", {kAgent}}, {"agent", {kPatient}}, {"cruelty", {kPlainWord}}},
         {"dump", "player", "agent", "cruelty", "player-cruel"}},
    };
    // clang-format on
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Also frees the token slots. Without it the first seven cases would use up all eight, and
        // "role 112 before 109, other way round" would fail in Plant.
        Forget();
        // A silent stage keeps old values, so without this a case expecting "" would see the
        // result of the case before it.
        for (Index& index : indices) index.current = nullptr;
        for (const Mention& m : c.mentions) Plant(m);
        Stage();
        EXPECT_EQ(Utterance(), c.after);
        // The stage's own trackers propose nothing for these two indices; a CopyTracker or the
        // reason picker has to fill them.
        EXPECT_EQ(NodeOf(kTheTopic), "");
        EXPECT_EQ(NodeOf(kTheReason), "");
    }
}

TEST_F(TrackersTest, SilentUtteranceKeepsEveryIndex) {
    Plant({"agent", {kAgent}});
    Plant({"laziness", {kPlainWord}});
    Stage();
    // Set by hand, as the stage never fills these two itself.
    indices[kTheTopic].current = memory.Find("breakup");
    indices[kTheReason].current = memory.Find("agent-boring");

    Forget();
    Stage();
    EXPECT_EQ(Utterance(), (std::array<std::string, 5>{"", "agent", "", "laziness", "agent-lazy"}));
    EXPECT_EQ(NodeOf(kTheTopic), "breakup");
    EXPECT_EQ(NodeOf(kTheReason), "agent-boring");

    // One new mention replaces the utterance's indices as a group: laziness and agent-lazy go
    // although nothing new was proposed for them, while topic and reason stay.
    Plant({"player", {kAgent}});
    Stage();
    EXPECT_EQ(Utterance(), (std::array<std::string, 5>{"", "player", "", "", ""}));
    EXPECT_EQ(NodeOf(kTheTopic), "breakup");
    EXPECT_EQ(NodeOf(kTheReason), "agent-boring");
}

TEST_F(TrackersTest, CopyTrackerPassesOnAProposal) {
    CopyTracker copy(kTheTopic, *engine.trackers, kTheCurrentTopic);
    indices.BeginIteration();
    copy.Update();
    EXPECT_EQ(indices[kTheTopic].candidate, memory.noNode);

    indices[kTheCurrentTopic].candidate = memory.Find("breakup");
    copy.Update();
    EXPECT_EQ(indices[kTheTopic].candidate, memory.Find("breakup"));

    // An own proposal stays.
    indices[kTheCurrentTopic].candidate = memory.Find("agent-lazy");
    copy.Update();
    EXPECT_EQ(indices[kTheTopic].candidate, memory.Find("breakup"));
}

TEST_F(TrackersTest, UpdateAllRunsATrackerAddedToTheVector) {
    CopyTracker copy(kTheTopic, *engine.trackers, kTheCurrentTopic);
    // Added at the back, it runs once the current topic has been proposed, so the copy arrives
    // within the same stage.
    engine.trackers->push_back(&copy);
    Plant({"agent", {kAgent}});
    Plant({"laziness", {kPlainWord}});
    Stage();
    // The vector holds a plain pointer to a local, so it is taken out before `copy` goes away.
    engine.trackers->pop_back();
    EXPECT_EQ(NodeOf(kTheCurrentTopic), "agent-lazy");
    EXPECT_EQ(NodeOf(kTheTopic), "agent-lazy");
}

// The engine's stage tests again only the nodes whose estimator the update
// marks, and calls its own trackers directly: over rounds of random values
// and tokens it must find what a full look and the vector's calls find.
TEST(TrackersStage, LookingAtTheChangedEstimatorsFindsWhatAFullLookFinds) {
    TestEngine quick, full;
    // Shared by both engines, so their token pointers can be compared directly.
    std::array<InputToken, 4> pool{};
    const int roles[] = {kAction, kAgent, kPatient, kPatient2};
    for (size_t i = 0; i < pool.size(); ++i) pool[i].mask.Set(roles[i]);
    std::vector<int> watched;
    for (const Nobject* node : quick.memory->Nodes())
        if (node->estimator >= 0) watched.push_back(node->estimator);
    ASSERT_FALSE(watched.empty());
    const size_t count = quick.estimators->size();
    // One bit per estimator, rounded up to whole words: 64 estimators need one word, 65 need two.
    std::vector<uint64_t> changed((count + 63) / 64);
    std::mt19937 draw(7);
    const float values[] = {0.0f, 1.0f, 0.25f, -1.0f};
    for (int round = 0; round < 300; ++round) {
        std::fill(changed.begin(), changed.end(), 0);
        // Zero to five changes a round. Values and tokens from earlier rounds stay, so the quick
        // engine must still report mentions whose estimators are not marked this time.
        for (int n = static_cast<int>(draw() % 6); n > 0; --n) {
            const int k = watched[draw() % watched.size()];
            const float value = values[draw() % 4];
            InputToken* token = draw() % 3 == 0 ? nullptr : &pool[draw() % pool.size()];
            for (TestEngine* e : {&quick, &full}) {
                e->estimators->At(k).value = value;
                e->estimators->At(k).token = token;
            }
            // Estimator 70 is bit 6 of word 1.
            changed[static_cast<size_t>(k) / 64] |= uint64_t{1} << (k % 64);
        }
        const size_t spare = draw() % count;  // marked, unchanged
        changed[spare / 64] |= uint64_t{1} << (spare % 64);

        quick.trackers->BeginIteration(changed.data());
        quick.trackers->UpdateAll();
        quick.trackers->EndIteration();
        full.trackers->BeginIteration();
        for (Tracker* tracker : *full.trackers) tracker->Update();
        full.trackers->EndIteration();

        const auto& got = quick.trackers->Mentioned();
        const auto& want = full.trackers->Mentioned();
        ASSERT_EQ(got.size(), want.size()) << "round " << round;
        for (size_t i = 0; i < got.size(); ++i) {
            // Each engine has its own memory, so nodes are matched by name and not by address.
            EXPECT_STREQ(got[i].node->name, want[i].node->name) << "round " << round;
            EXPECT_EQ(got[i].token, want[i].token) << "round " << round;
        }
        for (size_t x = 0; x < kIndexCount; ++x) {
            const Nobject* a = (*quick.indices)[x].current;
            const Nobject* b = (*full.indices)[x].current;
            EXPECT_EQ(a ? std::string(a->name) : "", b ? std::string(b->name) : "")
                << "round " << round << " index " << x;
        }
    }
}

TEST_F(TrackersTest, PickReasonChoosesAnAgentsNegativeRelation) {
    Stage();
    engine.random.Seed(20041111u);
    const int picks = 9000;
    std::map<std::string, int> counts;
    for (int i = 0; i < picks; ++i) {
        indices[kTheReason].current = nullptr;
        engine.trackers->Reason().PickReason();
        ASSERT_NE(indices[kTheReason].current, nullptr);
        ++counts[indices[kTheReason].current->name];
    }
    std::vector<std::string> chosen;
    for (const auto& [name, n] : counts) chosen.push_back(name);
    // The map sorts by name, so this order is alphabetical and not the order of the walk.
    EXPECT_THAT(chosen, ElementsAre("agent-boring", "agent-lazy", "agent-living-at-home", "agent-unemployed"));
    // Each relation in turn stops the walk with one chance in three; the last keeps the rest.
    const std::pair<const char*, double> expected[] = {{"agent-lazy", 1.0 / 3},
                                                       {"agent-unemployed", 2.0 / 9},
                                                       {"agent-living-at-home", 4.0 / 27},
                                                       {"agent-boring", 8.0 / 27}};
    // The second relation is reached in 2/3 of the walks and taken in a third of those, giving
    // 2/9; the last keeps 8/27, and the four add up to 1. The margin of 0.03 is 270 of 9000 picks,
    // about six standard deviations for the likeliest relation.
    for (const auto& [name, p] : expected) EXPECT_NEAR(counts[name] / double(picks), p, 0.03) << name;
    // The picker writes `current` directly and makes no proposal.
    EXPECT_EQ(indices[kTheReason].candidate, memory.noNode);
}

TEST_F(TrackersTest, PickReasonLeavesAProposedReasonAlone) {
    indices.BeginIteration();
    indices[kTheReason].candidate = memory.Find("agent-nice");
    indices[kTheReason].current = memory.Find("agent-lazy");

    engine.random.Seed(7u);
    const int firstDraw = engine.random.Next();
    // Seeding again makes the next draw equal firstDraw, unless PickReason takes one in between.
    engine.random.Seed(7u);
    engine.trackers->Reason().PickReason();
    EXPECT_EQ(indices[kTheReason].current, memory.Find("agent-lazy"));
    EXPECT_EQ(indices[kTheReason].candidate, memory.Find("agent-nice"));
    EXPECT_EQ(engine.random.Next(), firstDraw) << "no draw is taken";
}

TEST_F(TrackersTest, EachTrackerSetHasItsOwnReasonPicker) {
    EXPECT_EQ(engine.trackers->Reason().owner, engine.trackers);
    EXPECT_EQ(engine.trackers->Reason().index, kTheReason);
    TestEngine other;
    EXPECT_NE(&other.trackers->Reason(), &engine.trackers->Reason());
    // Clears any proposal in both engines, since a proposed reason would keep the picker from
    // choosing.
    indices.BeginIteration();
    other.indices->BeginIteration();
    other.trackers->Reason().PickReason();  // picks in the other engine's memory only
    EXPECT_NE((*other.indices)[kTheReason].current, nullptr);
    EXPECT_EQ(indices[kTheReason].current, nullptr);
}

TEST_F(TrackersTest, StageAndPickerAllocateNothing) {
    Plant({"dump", {kAction}});
    Plant({"player", {kAgent}});
    Plant({"agent", {kPatient}});
    Plant({"laziness", {kPlainWord}});
    Plant({"cruelty", {kPlainWord}});
    // Run once before counting, so that only repeated stages are measured.
    Stage();
    const long before = AllocationCount();
    for (int i = 0; i < 5; ++i) {
        Stage();
        engine.trackers->Reason().PickReason();
    }
    EXPECT_EQ(AllocationCount() - before, 0);
    EXPECT_EQ(NodeOf(kTheAttribute), "laziness");
    // Laziness beats cruelty as the attribute, so player-cruel is not formed and the event becomes
    // the topic.
    EXPECT_EQ(NodeOf(kTheCurrentTopic), "breakup");
}

}  // namespace
