/*
 * Follows a StateSpace from its blank start through naming, normalizing and updating. Transitions
 * are entered as relative weights and must be normalized before the first update; a belief is then
 * forced or written, evidence is set, and Update moves the belief one step. The tests work out
 * small steps by hand and check what an update replaces, what it keeps when the evidence rules
 * everything out, and what forcing a state leaves alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "spaces/StateSpace.h"

using namespace kova;

namespace {

std::vector<float> Row(const Column& c) { return std::vector<float>(c.data, c.data + c.cols); }

// States 0 "a" → 1 "b" only; 1 "b" → 0 "a" 1, 1 "b" 1; 2 "c" → 2 "c" only.
struct SmallSpace : ::testing::Test {
    // State c is cut off from a and b, so belief never crosses between the two groups. After
    // normalizing, b's row is 0.5 and 0.5, while a and c each send all their belief to one state.
    StateSpace space{3};

    void SetUp() override {
        space.SetTransition(0, 1, 1.0f);
        space.SetTransition(1, 0, 1.0f);
        space.SetTransition(1, 1, 1.0f);
        space.SetTransition(2, 2, 1.0f);
        space.NormalizeTransitions();
    }
    void Evidence(float a, float b, float c) {
        space.evidence.At(0, 0) = a;
        space.evidence.At(0, 1) = b;
        space.evidence.At(0, 2) = c;
    }
};

}  // namespace

TEST(StateSpace, StartsBlank) {
    StateSpace space(4);
    EXPECT_EQ(space.stateCount, 4);
    // A new space believes in no state at all: the row sums to 0, not 1, until a state is forced
    // or a belief is written.
    for (const Column* c : {&space.belief, &space.evidence, &space.previousBelief}) {
        EXPECT_EQ(c->rows, 1);
        EXPECT_EQ(Row(*c), std::vector<float>(4, 0.0f));
    }
    EXPECT_EQ(space.transitions.rows, 4);
    EXPECT_EQ(space.transitions.cols, 4);
    EXPECT_EQ(std::vector<float>(space.transitions.data, space.transitions.data + 16), std::vector<float>(16, 0.0f));
    EXPECT_EQ(space.entropy, 0.0);
    EXPECT_EQ(space.normalizedEntropy, 0.0);
    EXPECT_STREQ(space.name, "");
    EXPECT_STREQ(space.StateName(3), "");
}

TEST(StateSpace, NamesAreCutTo255AndStayTerminated) {
    StateSpace space(2);
    space.SetName("greeting");
    space.SetStateName(0, "begin");
    space.SetStateName(1, std::string(300, 'x').c_str());
    EXPECT_STREQ(space.name, "greeting");
    EXPECT_STREQ(space.StateName(0), "begin");
    EXPECT_EQ(std::strlen(space.StateName(1)), 255u);
    // At 256 characters this is the shortest name that loses one.
    space.SetName(std::string(256, 'n').c_str());
    EXPECT_EQ(std::strlen(space.name), 255u);

    EXPECT_EQ(space.StateIndex("begin"), 0);
    // The lookup compares with the stored name, so the cut form of 255 characters is what finds
    // the state.
    EXPECT_EQ(space.StateIndex(std::string(255, 'x')), 1);
    EXPECT_EQ(space.StateIndex("end"), -1);
}

TEST(StateSpace, NormalizedRowsAreRelativeWeights) {
    StateSpace s(3);
    s.SetTransition(0, 0, 1.0f);
    s.SetTransition(0, 1, 1.0f);
    s.SetTransition(0, 2, 0.01f);
    s.SetTransition(1, 1, 2.0f);
    s.SetTransition(2, 0, 0.3f);
    s.SetTransition(2, 2, 0.1f);
    s.NormalizeTransitions();
    // Each weight is divided by its row's sum: row 0 has 1 + 1 + 0.01 = 2.01, and row 2 turns 0.3
    // and 0.1 into 0.75 and 0.25.
    EXPECT_FLOAT_EQ(s.transitions.At(0, 0), 1.0f / 2.01f);
    EXPECT_FLOAT_EQ(s.transitions.At(0, 2), 0.01f / 2.01f);
    EXPECT_EQ(s.transitions.At(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(s.transitions.At(2, 0), 0.75f);
    EXPECT_FLOAT_EQ(s.transitions.At(2, 2), 0.25f);
    EXPECT_EQ(s.transitions.At(1, 0), 0.0f);
}

TEST_F(SmallSpace, StepMovesAlongTransitionsWeightedByEvidence) {
    space.ForceState(1);
    Evidence(1.0f, 0.5f, 1.0f);
    space.Update();
    // b sends half to a (evidence 1) and half to itself (evidence 0.5).
    EXPECT_FLOAT_EQ(space.belief.At(0, 0), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(space.belief.At(0, 1), 1.0f / 3.0f);
    EXPECT_EQ(space.belief.At(0, 2), 0.0f);
    EXPECT_EQ(Row(space.previousBelief), (std::vector<float>{0, 1, 0}));
    // The entropy of 2/3 and 1/3 is about 0.918 bits.
    EXPECT_GT(space.entropy, 0.9);
    EXPECT_DOUBLE_EQ(space.normalizedEntropy, space.entropy / 3.0);
}

// What flows into states without evidence is lost; the rest keeps its
// proportions.
TEST_F(SmallSpace, SplitBeliefKeepsOnlyWhatReachesEvidence) {
    space.belief.At(0, 1) = 0.25f;
    space.belief.At(0, 2) = 0.75f;
    Evidence(1.0f, 1.0f, 0.0f);
    space.Update();
    // The 0.25 in b splits into 0.125 for a and 0.125 for b, and the 0.75 in c is lost to zero
    // evidence. Dividing by the remaining 0.25 gives 0.5 each.
    EXPECT_FLOAT_EQ(space.belief.At(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(space.belief.At(0, 1), 0.5f);
    EXPECT_EQ(space.belief.At(0, 2), 0.0f);
}

TEST_F(SmallSpace, StepRuledOutByEvidenceIsDiscarded) {
    space.ForceState(1);
    Evidence(1.0f, 1.0f, 1.0f);
    space.Update();  // an accepted step leaves a non-zero entropy behind
    const std::vector<float> before = Row(space.belief);
    const double entropy = space.entropy;
    const double normalized = space.normalizedEntropy;
    // With an entropy of 0 the loop below could not tell a kept value from a reset one.
    ASSERT_GT(entropy, 0.0);

    // a's only successor b and b's successors a, b all have evidence 0.
    Evidence(0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 5; ++i) {
        space.Update();
        EXPECT_EQ(Row(space.belief), before);
        // The previous belief is still overwritten in a discarded step: it was {0, 1, 0} and now
        // equals the current belief.
        EXPECT_EQ(Row(space.previousBelief), before);
        EXPECT_EQ(space.entropy, entropy);
        EXPECT_EQ(space.normalizedEntropy, normalized);
    }
}

TEST_F(SmallSpace, ForcingLeavesPreviousBeliefEvidenceAndEntropy) {
    space.ForceState(1);
    Evidence(1.0f, 1.0f, 1.0f);
    space.Update();
    const std::vector<float> previous = Row(space.previousBelief);
    const std::vector<float> evidence = Row(space.evidence);
    const double entropy = space.entropy;

    // Forcing rewrites the belief alone, so the entropy still describes the last update and not
    // the forced state.
    space.ForceState(2);
    EXPECT_EQ(Row(space.belief), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(Row(space.previousBelief), previous);
    EXPECT_EQ(Row(space.evidence), evidence);
    EXPECT_EQ(space.entropy, entropy);

    space.Update();  // c keeps itself
    // The update takes the forced belief as the previous one, and certainty about c brings the
    // entropy to 0.
    EXPECT_EQ(Row(space.previousBelief), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(space.entropy, 0.0);
}

TEST(StateSpace, UniformFourStatesHaveNormalizedEntropyNearHalf) {
    StateSpace space(4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) space.SetTransition(i, j, 1.0f);
    space.NormalizeTransitions();
    space.ForceState(0);
    space.evidence.Fill(1.0f);
    space.Update();
    // Four equal beliefs of 0.25 give log2(4) = 2 bits, and dividing by the four states gives 0.5.
    // The result stays just under 2 because the conversion constant is slightly short of 1 / ln 2.
    EXPECT_NEAR(space.entropy, 2.0, 1e-6);
    EXPECT_LT(space.entropy, 2.0);
    EXPECT_NEAR(space.normalizedEntropy, 0.5, 1e-6);
}
