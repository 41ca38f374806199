/*
 * Reads catalogue entries written as text and checks the SpaceDefinition or the error message that
 * results. One well-formed entry is followed field by field into the structure, including how
 * state names become positions. A table of faulty entries then checks that reading fails and that
 * the message names the right problem. Callers pass in both the definition and the error string,
 * and the return value tells which one to look at.
 */
#include <gtest/gtest.h>

#include <string>

#include "spaces/SpaceCatalogue.h"

namespace {

// Besides the plain form, the entry holds a state without evidence, a name with a plus sign, a
// target listed before its own state line, and weights directly followed by the closing full stop.
const char* const kGoodEntry = R"(Space 3 "fidget-machine" (3 states; initial state "fidget"):
- 0 "calm": evidence "SS-fidget-machine-calm" (392); to "fidget" 1, "calm" 0.0001.
- 1 "fidget": evidence none (stays 0); to "calm" 0.999.
- 2 "x+": evidence "true" (2); to "x+" 2.)";

}  // namespace

TEST(SpaceCatalogueReader, ReadsAnEntryInTableNotation) {
    SpaceDefinition space;
    std::string error;
    ASSERT_TRUE(ReadSpaceDefinition(kGoodEntry, space, error)) << error;
    EXPECT_EQ(space.index, 3);
    EXPECT_EQ(space.name, "fidget-machine");
    // The header names the initial state, and the reader turns the name into its position:
    // "fidget" is state 1.
    EXPECT_EQ(space.initialState, 1);
    ASSERT_EQ(space.states.size(), 3u);

    const StateDefinition& calm = space.states[0];
    EXPECT_EQ(calm.name, "calm");
    EXPECT_EQ(calm.estimator, 392);
    EXPECT_EQ(calm.estimatorName, "SS-fidget-machine-calm");
    ASSERT_EQ(calm.weights.size(), 2u);
    // Weights keep the order of the text, not of the state numbers, so the one to state 1 comes
    // first. They are stored as written, not scaled to sum to 1.
    EXPECT_EQ(calm.weights[0].to, 1);
    EXPECT_EQ(calm.weights[0].weight, 1.0f);
    EXPECT_EQ(calm.weights[1].to, 0);
    EXPECT_EQ(calm.weights[1].weight, 0.0001f);

    // Evidence "none" is stored as estimator -1 with an empty name.
    EXPECT_EQ(space.states[1].estimator, -1);
    EXPECT_EQ(space.states[1].estimatorName, "");
    EXPECT_EQ(space.states[1].weights[0].weight, 0.999f);
    EXPECT_EQ(space.states[2].name, "x+");
    // The full stop in "2." ends the entry and is not part of the number.
    EXPECT_EQ(space.states[2].weights[0].weight, 2.0f);
    EXPECT_EQ(space.StateIndex("x+"), 2);
    EXPECT_EQ(space.StateIndex("none"), -1);
}

TEST(SpaceCatalogueReader, RejectsWhatItCannotRead) {
    // Two rows fail at a place that may surprise. In "0,5" the comma ends the weight and starts
    // another target, so a quoted name is expected, and that is reported although a weight of 0
    // would be refused too. With the unclosed quote, the space name runs on to the quote before
    // the initial state's name, so the reader finds a letter where it wants "(".
    struct Case {
        const char* what;
        const char* text;
        // Only this part has to occur in the message, so the wording around it may change.
        const char* error;  // a part of the message
    };
    // clang-format off
    const Case cases[] = {
        {"missing header word", R"(Spaces 0 "s" (1 states; initial state "a"):
- 0 "a": evidence "true" (2); to "a" 1.)", "expected \"Space\""},
        {"fewer states than announced", R"(Space 0 "s" (2 states; initial state "a"):
- 0 "a": evidence "true" (2); to "a" 1.)", "line 2: expected \"-\""},
        {"more states than announced", R"(Space 0 "s" (1 states; initial state "a"):
- 0 "a": evidence "true" (2); to "a" 1.
- 1 "b": evidence "true" (2); to "a" 1.)", "the end of the entry"},
        {"state out of order", R"(Space 0 "s" (2 states; initial state "a"):
- 1 "a": evidence "true" (2); to "a" 1.
- 0 "b": evidence "true" (2); to "a" 1.)", "state 1 listed at position 0"},
        {"no full stop", R"(Space 0 "s" (1 states; initial state "a"):
- 0 "a": evidence "true" (2); to "a" 1)", "expected \".\""},
        {"missing weight", R"(Space 0 "s" (1 states; initial state "a"):
- 0 "a": evidence "true" (2); to "a".)", "expected a weight"},
        {"comma decimal", R"(Space 0 "s" (1 states; initial state "a"):
- 0 "a": evidence "true" (2); to "a" 0,5.)", "expected a quoted name"},
        {"unknown target", R"(Space 0 "s" (1 states; initial state "a"):
- 0 "a": evidence "true" (2); to "b" 1.)", "to \"b\": no such state"},
        {"target twice", R"(Space 0 "s" (1 states; initial state "a"):
- 0 "a": evidence "true" (2); to "a" 1, "a" 0.1.)", "weight given twice"},
        {"zero weight", R"(Space 0 "s" (2 states; initial state "a"):
- 0 "a": evidence "true" (2); to "b" 0.
- 1 "b": evidence "true" (2); to "a" 1.)", "weight must be positive"},
        {"unknown initial state", R"(Space 0 "s" (1 states; initial state "z"):
- 0 "a": evidence "true" (2); to "a" 1.)", "initial state \"z\""},
        {"state name twice", R"(Space 0 "s" (2 states; initial state "a"):
- 0 "a": evidence "true" (2); to "a" 1.
- 1 "a": evidence "true" (2); to "a" 1.)", "listed twice"},
        {"estimator out of range", R"(Space 0 "s" (1 states; initial state "a"):
- 0 "a": evidence "big" (958); to "a" 1.)", "no estimator 958"},
        {"estimator index missing", R"(Space 0 "s" (1 states; initial state "a"):
- 0 "a": evidence "true"; to "a" 1.)", "expected \"(\""},
        {"unclosed quote", R"(Space 0 "s (1 states; initial state "a"):
- 0 "a": evidence "true" (2); to "a" 1.)", "expected \"(\""},
        {"no states", R"(Space 0 "s" (0 states; initial state "a"):)", "at least one state"},
        {"overlong name", R"(Space 0 "s" (1 states; initial state "a"):
- 0 "a": evidence "true" (2); to "a" 1.)", nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Copied into a string because the overlong case replaces its text below.
        std::string text = c.text;
        const char* expected = c.error;
        if (!expected) {  // built here: a 256-character state name
            const std::string longName(256, 'q');
            // The long name is used for the initial state, the state itself and the target alike,
            // so the entry is consistent and only the length can be at fault.
            text = "Space 0 \"s\" (1 states; initial state \"" + longName + "\"):\n- 0 \"" + longName +
                   "\": evidence \"true\" (2); to \"" + longName + "\" 1.";
            expected = "too long";
        }
        // Both are new for each case, so no message can linger from the case before.
        SpaceDefinition space;
        std::string error;
        EXPECT_FALSE(ReadSpaceDefinition(text, space, error)) << c.what;
        EXPECT_NE(error.find(expected), std::string::npos) << c.what << ": " << error;
    }
}
