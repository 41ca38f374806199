/*
 * Checks what a DataInterface reports about a live engine, from its counts, names and keys to its
 * beliefs, entropies and output. The whole suite shares one engine, so state carries over: the
 * first test needs an engine that has processed nothing, and a later one feeds it a line and reads
 * what that iteration left. Input travels through the IMInterface singleton, which is connected on
 * demand and released in the suite's teardown. Tests that alter the engine by hand must therefore
 * put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include <kova/DataInterface.h>
#include <kova/IMInterface.h>
#include <kova/KovaEngine.h>

#include "memory/Indices.h"
#include "memory/Memory.h"

using namespace kova;

namespace {

// The pointers are static because GoogleTest builds a new fixture object for each test, while the
// engine has to outlive them all.
class Inspection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine = new KovaEngine;
        data = new DataInterface(*engine);
    }
    static void TearDownTestSuite() {
        // The inspector goes before the engine it was constructed on, the reverse of the order in
        // SetUpTestSuite.
        IMInterface::ReleaseAllInstances();
        delete data;
        delete engine;
    }

    // Runs one iteration on one line of player text. Connecting only when needed lets a test call
    // it repeatedly on the same link.
    static void Iterate(const char* line) {
        IMInterface* link = IMInterface::GetInstance();
        if (!link->IsConnected()) link->Connect();
        char buffer[256];
        // Text longer than 255 characters is cut here, and the buffer still ends in a terminator.
        std::snprintf(buffer, sizeof buffer, "%s", line);
        link->SendString(buffer);
        engine->ProcessGameInfo(link);
    }

    static KovaEngine* engine;
    static DataInterface* data;
};
KovaEngine* Inspection::engine = nullptr;
DataInterface* Inspection::data = nullptr;

// Runs first: the state of a fresh engine.
TEST_F(Inspection, BeforeTheFirstIteration) {
    EXPECT_FALSE(data->OutputAvailable());
    EXPECT_STREQ(data->OutputEmote(), "");
    EXPECT_STREQ(data->OutputUtterance(), "");
    EXPECT_FALSE(data->IsSuccess());
    EXPECT_FALSE(data->IsFailure());
    EXPECT_EQ(data->SpaceCount(), 75);
    // In a fresh engine each space is certain of one state. One belief equal to 1 together with a
    // sum of 1 leaves nothing for the other states, and the exact comparison works because no
    // rounding is involved.
    for (int s = 0; s < data->SpaceCount(); ++s) {
        float total = 0;
        int ones = 0;
        for (int k = 0; k < data->StateCount(s); ++k) {
            total += data->StateBelief(s, k);
            ones += data->StateBelief(s, k) == 1.0f;
        }
        EXPECT_EQ(ones, 1) << data->SpaceName(s);
        EXPECT_EQ(total, 1.0f) << data->SpaceName(s);
    }
}

TEST_F(Inspection, CountsNamesAndVersion) {
    EXPECT_EQ(data->EstimatorCount(), 958);
    EXPECT_EQ(data->IndexCount(), 9);
    EXPECT_STREQ(data->EstimatorName(0), "none");
    EXPECT_STREQ(data->EstimatorName(957), "SS-actual-resignation-wait");
    // Inner terms keep the name "< anon >"; their keys name their formula.
    EXPECT_STREQ(data->EstimatorName(4), "< anon >");
    // Term 4 is an inner part of estimator 5, so its key is the owner's name plus "/1" and its
    // owner is 5. A named estimator such as 5 owns itself.
    EXPECT_STREQ(data->EstimatorKey(4), "someone-speaks/1");
    EXPECT_EQ(data->EstimatorOwner(4), 5);
    EXPECT_STREQ(data->EstimatorKey(5), "someone-speaks");
    EXPECT_EQ(data->EstimatorOwner(5), 5);
    std::set<std::string> keys;
    for (int i = 0; i < data->EstimatorCount(); ++i) {
        const std::string name = data->EstimatorName(i), key = data->EstimatorKey(i);
        // The insert reports false for a key already in the set, so this proves the keys unique
        // even though many estimators may share the anonymous name.
        EXPECT_TRUE(keys.insert(key).second) << key;
        const int owner = data->EstimatorOwner(i);
        if (name != "< anon >") {
            EXPECT_EQ(key, name);
            EXPECT_EQ(owner, i);
        } else if (owner >= 0) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. Anonymous terms with a negative owner are left out, having no owner
            // name to compare with.
            EXPECT_EQ(key.rfind(std::string(data->EstimatorName(owner)) + "/", 0), 0u) << key;
        }
    }
    EXPECT_STREQ(data->SpaceName(0), "conversation-timer");
    EXPECT_STREQ(data->SpaceName(74), "actual-resignation");
    EXPECT_STREQ(data->StateName(1, 0), "someone-speaks");
    const char* names[] = {"the-action", "the-topic", "z-agent-gender"};
    EXPECT_STREQ(data->IndexName(0), names[0]);
    EXPECT_STREQ(data->IndexName(5), names[1]);
    EXPECT_STREQ(data->IndexName(8), names[2]);
    const std::string version = data->SystemVersion();
    const std::string prefix = "Version 1.0 / 2004.28.10 / compiled on ";
    // Something must follow the prefix, but its text is not compared.
    ASSERT_GT(version.size(), prefix.size());
    EXPECT_EQ(version.substr(0, prefix.size()), prefix);
    EXPECT_NE(data->GetIterationTimer(), nullptr);
    EXPECT_EQ(data->GetIterationTimer(), engine->timer);
}

// The table takes numbers on both sides of the valid range: 958, 75 and 9 are the counts
// themselves and so the first numbers past the end. The lambdas capture nothing, which lets them
// convert to plain function pointers.
TEST_F(Inspection, GuardedNumbersThrowTheStandardError) {
    // clang-format off
    const struct {
        const char* what;
        void (*call)(const DataInterface&);
    } cases[] = {
        {"EstimatorValue(958)", [](const DataInterface& d) { d.EstimatorValue(958); }},
        {"EstimatorValue(-1)", [](const DataInterface& d) { d.EstimatorValue(-1); }},
        {"EstimatorName(958)", [](const DataInterface& d) { d.EstimatorName(958); }},
        {"EstimatorWord(1000)", [](const DataInterface& d) { d.EstimatorWord(1000); }},
        {"EstimatorKey(958)", [](const DataInterface& d) { d.EstimatorKey(958); }},
        {"EstimatorOwner(-1)", [](const DataInterface& d) { d.EstimatorOwner(-1); }},
        {"SpaceName(75)", [](const DataInterface& d) { d.SpaceName(75); }},
        {"StateCount(-1)", [](const DataInterface& d) { d.StateCount(-1); }},
        {"StateBelief(75, 0)", [](const DataInterface& d) { d.StateBelief(75, 0); }},
        {"SpaceEntropy(75)", [](const DataInterface& d) { d.SpaceEntropy(75); }},
        {"SpaceNormalizedEntropy(-3)", [](const DataInterface& d) { d.SpaceNormalizedEntropy(-3); }},
        {"IndexName(-1)", [](const DataInterface& d) { d.IndexName(-1); }},
        {"IndexNode(9)", [](const DataInterface& d) { d.IndexNode(9); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        try {
            c.call(*data);
            ADD_FAILURE() << c.what << " did not throw";
        } catch (const std::out_of_range& e) {
            // The message is compared word for word, so a different text fails even when the
            // exception type is right.
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript") << c.what;
        }
    }
}

// A state number outside its space reads as nothing rather than a neighbour.
TEST_F(Inspection, StateNumbersOutsideTheSpaceAreNeutral) {
    const int s = 4;  // "turn-machine", two states
    // Stops the test if the count changes, since 2 would then no longer be the first number past
    // the end.
    ASSERT_EQ(data->StateCount(s), 2);
    for (int k : {-1, 2, 100}) {
        EXPECT_STREQ(data->StateName(s, k), "");
        EXPECT_EQ(data->StateBelief(s, k), 0.0f);
        EXPECT_EQ(data->StateBeliefPrevious(s, k), 0.0f);
        EXPECT_EQ(data->StateEvidence(s, k), 0.0f);
    }
}

TEST_F(Inspection, AfterAnIteration) {
    Iterate("i am sorry");
    EXPECT_EQ(data->InputTokenCount(), 3);
    EXPECT_FLOAT_EQ(data->EstimatorValue(0), 0.001f);
    EXPECT_FLOAT_EQ(data->EstimatorValue(1), 0.1f);
    EXPECT_FLOAT_EQ(data->EstimatorValue(2), 1.0f);
    EXPECT_FLOAT_EQ(data->EstimatorValue(187), 0.9f);  // "apology", fired by "am"
    EXPECT_STREQ(data->EstimatorWord(187), "am");
    EXPECT_STREQ(data->EstimatorWord(214), "");  // "player-apology" carries no word
    for (int i = 0; i < data->EstimatorCount(); ++i) ASSERT_NE(data->EstimatorWord(i), nullptr);
    for (int i = 0; i < data->IndexCount(); ++i) ASSERT_NE(data->IndexNode(i), nullptr);
    EXPECT_STREQ(data->IndexNode(7), "");  // nothing ever fills the gender indices

    for (int s = 0; s < data->SpaceCount(); ++s) {
        double entropy = 0;
        for (int k = 0; k < data->StateCount(s); ++k) {
            const double p = data->StateBelief(s, k);
            // Zero beliefs are skipped because 0 times log(0) is NaN and would spoil the whole
            // sum.
            if (p != 0) entropy += p * std::log(p);
        }
        // Turns the sum of p ln p into bits. Two beliefs of 0.5 sum to about -0.6931, which
        // becomes almost exactly 1.
        entropy *= -1.442695;
        EXPECT_NEAR(data->SpaceEntropy(s), entropy, 1e-5) << data->SpaceName(s);
        // Normalizing divides by the number of states, not by the largest possible entropy, so an
        // even split over two states gives about 0.5 rather than 1.
        EXPECT_DOUBLE_EQ(data->SpaceNormalizedEntropy(s), data->SpaceEntropy(s) / data->StateCount(s));
    }
    // Output counts as available exactly when the utterance and the emote have at least one
    // character between them.
    EXPECT_EQ(data->OutputAvailable(), std::strlen(data->OutputUtterance()) + std::strlen(data->OutputEmote()) > 0);
}

TEST_F(Inspection, SuccessAndFailureByNodeIdentity) {
    Index& topic = (*engine->indices)[kTheTopic];
    // The engine is shared, so the node is kept and restored at the end. The checks in between are
    // all EXPECT, which carry on after a failure and so cannot skip the restore.
    Nobject* saved = topic.current;
    topic.current = engine->memory->Find("!SUCCESS");
    EXPECT_TRUE(data->IsSuccess());
    EXPECT_FALSE(data->IsFailure());
    EXPECT_STREQ(data->IndexNode(kTheTopic), "!SUCCESS");
    topic.current = engine->memory->Find("!FAILURE");
    EXPECT_FALSE(data->IsSuccess());
    EXPECT_TRUE(data->IsFailure());
    topic.current = engine->memory->Find("agent");
    EXPECT_FALSE(data->IsSuccess());
    EXPECT_FALSE(data->IsFailure());
    topic.current = saved;
}

TEST_F(Inspection, CopiesInspectTheSameEngine) {
    DataInterface copy(*data);
    EXPECT_EQ(copy.EstimatorValue(2), data->EstimatorValue(2));
    EXPECT_STREQ(copy.SpaceName(3), data->SpaceName(3));
}

}  // namespace
