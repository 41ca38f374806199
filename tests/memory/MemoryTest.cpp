/*
 * Builds a Memory from the built-in character and checks the resulting graph: the nodes, their
 * word forms and the pointers between them. Tests reach a node through Get, which finds it by name
 * and narrows it with As, or by walking Nodes in creation order. Links are compared by pointer, so
 * a link must lead to the very node that its name finds, not to an equal copy. Each test gets a
 * freshly built fixture, so slots that Find adds in one test don't reach the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "content/Character.h"
#include "memory/Memory.h"

using namespace kova;

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class MemoryTest : public ::testing::Test {
protected:
    // These three members are initialised in this order, so before and after bracket the building
    // of memory, and every node's created time must fall between them. With memory moved out of
    // the middle, the range check would fail or prove nothing.
    std::time_t before = std::time(nullptr);
    Memory memory{kova::content::BuiltIn().nodes};
    std::time_t after = std::time(nullptr);

    template <class T>
    T* Get(const char* name) {
        // As gives null for a node of another kind, so asking for an Nevent under a relation's
        // name yields null instead of a wrongly typed pointer.
        return As<T>(memory.Find(name));
    }
};

// Copies the set in its own iteration order, which is not alphabetical: the adjectives of
// interesting start with curious, interesting, fascinating. The ElementsAre checks on the result
// therefore fix the order as well as the content.
std::vector<std::string> Strings(const StringSet& set) { return {set.begin(), set.end()}; }

TEST_F(MemoryTest, HoldsTheFiftyTwoNodesInCreationOrder) {
    // Order and count are both fixed, so adding, removing or moving a built-in node means changing
    // this list, and a changed count also the 52 in the next test.
    const char* const expected[] = {"true",
                                    "false",
                                    "in",
                                    "none",
                                    "am",
                                    "are",
                                    "is",
                                    "kill",
                                    "find",
                                    "pay",
                                    "go",
                                    "talk",
                                    "wander-off-to",
                                    "help",
                                    "examine",
                                    "give",
                                    "i",
                                    "you",
                                    "he",
                                    "she",
                                    "it",
                                    "they",
                                    "positive",
                                    "negative",
                                    "scary",
                                    "tasty",
                                    "interesting",
                                    "poor",
                                    "!SUCCESS",
                                    "!FAILURE",
                                    "attack",
                                    "fight",
                                    "beat up",
                                    "job",
                                    "agent",
                                    "player",
                                    "dump",
                                    "breakup",
                                    "laziness",
                                    "jealousy",
                                    "agent-lazy",
                                    "niceness",
                                    "agent-nice",
                                    "cruelty",
                                    "player-cruel",
                                    "dumper-jealous",
                                    "unemployed",
                                    "agent-unemployed",
                                    "living-at-home",
                                    "agent-living-at-home",
                                    "boring",
                                    "agent-boring"};
    std::vector<std::string> names;
    for (const Nobject* node : memory.Nodes()) {
        ASSERT_NE(node, memory.noNode);
        // Ends the test here, since a std::string can't be built from a null name.
        ASSERT_NE(node->name, nullptr);
        names.emplace_back(node->name);
        // This also shows that names are unique: Find returns one node per name, so one of two
        // namesakes would fail.
        EXPECT_EQ(memory.Find(node->name), node) << node->name;
        EXPECT_GE(node->estimator, 0) << node->name;
        EXPECT_EQ(node->lastUsed, 0) << node->name;
        // Equal times are allowed, because time_t usually counts whole seconds and the building
        // can finish within one.
        EXPECT_GE(node->created, before) << node->name;
        EXPECT_LE(node->created, after) << node->name;
    }
    EXPECT_THAT(names, ElementsAreArray(expected));
}

TEST_F(MemoryTest, UnknownNameGetsAnEmptySlotThatIterationNeverShows) {
    // Find returns a reference to the slot itself, so an unknown name gets a null entry, and
    // asking again gives the same address instead of a second slot.
    Nobject*& slot = memory.Find("no-such-node");
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(&memory.Find("no-such-node"), &slot);
    // Lookup answers null both for this empty slot and for a name that Find was never given, so
    // its result can't tell the two apart.
    EXPECT_EQ(memory.Lookup("no-such-node"), nullptr);
    EXPECT_EQ(memory.Lookup("never-asked-for"), nullptr);
    EXPECT_EQ(memory.Find(nullptr), nullptr);
    // Still 52: the empty slot made above is not counted, so code that walks Nodes doesn't meet a
    // null because of it.
    EXPECT_EQ(memory.Nodes().size(), 52u);
    EXPECT_EQ(memory.Lookup("agent"), memory.Find("agent"));
}

TEST_F(MemoryTest, AgentEntity) {
    const Nentity* agent = Get<Nentity>("agent");
    ASSERT_NE(agent, nullptr);
    EXPECT_STREQ(agent->name, "agent");
    EXPECT_EQ(agent->estimator, 777);
    EXPECT_THAT(Strings(agent->names), ElementsAre("Bob"));
    EXPECT_EQ(agent->pronoun, Get<Npronoun>("he"));
    EXPECT_EQ(agent->evaluation, Get<Nevaluation>("positive"));
    // Two failed lookups would also compare equal, null to null. This rules that out for the
    // pronoun check above and guards the read below.
    ASSERT_NE(agent->pronoun, nullptr);
    EXPECT_THAT(Strings(agent->pronoun->subjectForms), ElementsAre("he"));
}

TEST_F(MemoryTest, BreakupEvent) {
    const Nevent* breakup = Get<Nevent>("breakup");
    ASSERT_NE(breakup, nullptr);
    EXPECT_EQ(breakup->estimator, 782);
    EXPECT_EQ(breakup->action, Get<Nverb>("dump"));
    EXPECT_EQ(breakup->agent, Get<Nentity>("player"));
    EXPECT_EQ(breakup->patient, Get<Nentity>("agent"));
    EXPECT_EQ(breakup->evaluation, Get<Nevaluation>("negative"));
    // Keeps the action comparison above from passing with null on both sides.
    EXPECT_NE(breakup->action, nullptr);
    // An absent link is null, not noNode, so a plain null test is enough before following one.
    EXPECT_EQ(breakup->further1, nullptr);
    EXPECT_EQ(breakup->further2, nullptr);
}

TEST_F(MemoryTest, Relation) {
    const Nrelation* jealous = Get<Nrelation>("dumper-jealous");
    ASSERT_NE(jealous, nullptr);
    EXPECT_EQ(jealous->estimator, 789);
    EXPECT_EQ(jealous->subject, Get<Nentity>("player"));
    EXPECT_EQ(jealous->attribute, Get<Nattribute>("jealousy"));
    EXPECT_EQ(jealous->evaluation, Get<Nevaluation>("negative"));
    EXPECT_NE(jealous->attribute, nullptr);
    EXPECT_EQ(jealous->further, nullptr);
}

TEST_F(MemoryTest, VerbHasItsFiveSets) {
    // The first word of a phrase verb is inflected and the rest stays: wander off to gives wanders
    // off to, and beat up gives beating up. Past and participle are separate sets even where, as
    // here, they hold the same form.
    const Nverb* wander = Get<Nverb>("wander-off-to");
    ASSERT_NE(wander, nullptr);
    EXPECT_EQ(wander->estimator, 380);
    EXPECT_THAT(Strings(wander->baseForms), ElementsAre("wander off to"));
    EXPECT_THAT(Strings(wander->thirdPersonForms), ElementsAre("wanders off to"));
    EXPECT_THAT(Strings(wander->pastForms), ElementsAre("wandered off to"));
    EXPECT_THAT(Strings(wander->participleForms), ElementsAre("wandered off to"));
    EXPECT_THAT(Strings(wander->gerundForms), ElementsAre("wandering off to"));
    ASSERT_NE(Get<Nverb>("beat up"), nullptr);
    EXPECT_EQ(Get<Nverb>("beat up")->estimator, 773);
    EXPECT_THAT(Strings(Get<Nverb>("beat up")->gerundForms), ElementsAre("beating up"));
}

TEST_F(MemoryTest, PronounAgreesWithItsVerb) {
    const Npronoun* she = Get<Npronoun>("she");
    ASSERT_NE(she, nullptr);
    EXPECT_EQ(she->estimator, 371);
    EXPECT_THAT(Strings(she->subjectForms), ElementsAre("she"));
    // The link carries the agreement: she leads to the node is, while i leads to am.
    EXPECT_EQ(she->verb, Get<Nverb>("is"));
    EXPECT_NE(she->verb, nullptr);
    EXPECT_THAT(Strings(she->objectForms), ElementsAre("her"));
    EXPECT_THAT(Strings(she->possessiveForms), ElementsAre("hers"));
    EXPECT_EQ(Get<Npronoun>("i")->verb, Get<Nverb>("am"));
    // The node is found under the lower-case i, but the form used in text is the capital I.
    EXPECT_THAT(Strings(Get<Npronoun>("i")->subjectForms), ElementsAre("I"));
}

// Alternatives keep their order, "—" is an empty set, "" one empty word.
TEST_F(MemoryTest, WordFormSetsKeepTheirAlternatives) {
    const Nevaluation* interesting = Get<Nevaluation>("interesting");
    ASSERT_NE(interesting, nullptr);
    EXPECT_THAT(Strings(interesting->adjectives),
                ElementsAre("curious", "interesting", "fascinating", "peculiar", "weird", "odd"));
    EXPECT_THAT(Strings(interesting->adverbs), ElementsAre("curiously", "oddly", "peculiarly", "interestingly"));
    // Exact comparison works for these valences, since 0 and -1 have exact float values.
    EXPECT_EQ(interesting->valence, 0.0f);

    const Nevaluation* poor = Get<Nevaluation>("poor");
    ASSERT_NE(poor, nullptr);
    EXPECT_EQ(poor->adjectives.size(), 6u);
    EXPECT_THAT(Strings(poor->adverbs), IsEmpty());
    EXPECT_EQ(poor->valence, -1.0f);

    const Npreposition* none = Get<Npreposition>("none");
    ASSERT_NE(none, nullptr);
    EXPECT_THAT(Strings(none->forms), ElementsAre(""));

    const Nattribute* unemployed = Get<Nattribute>("unemployed");
    ASSERT_NE(unemployed, nullptr);
    EXPECT_EQ(unemployed->estimator, 796);
    EXPECT_THAT(Strings(unemployed->verbPhrases), ElementsAre("don't work", "got no job", "don't have a job"));
    EXPECT_THAT(Strings(unemployed->nounPhrases), ElementsAre("not working", "without a job", "unemployed"));
    EXPECT_THAT(Strings(unemployed->adjectives), ElementsAre("unemployed"));
    EXPECT_THAT(Strings(unemployed->adverbs), ElementsAre("like an unemployed person"));
}

TEST_F(MemoryTest, AgentsNegativeRelations) {
    // Plain Nobject pointers are enough, as the loop compares only identity.
    const Nobject* agent = memory.Find("agent");
    const Nobject* negative = memory.Find("negative");
    std::vector<std::string> found;
    for (const Nobject* node : memory.Nodes()) {
        const Nrelation* relation = As<Nrelation>(node);
        // The null test comes first because As gives null for nodes that aren't relations. Both
        // conditions are needed: dumper-jealous is negative, but its subject is player, so it
        // drops out.
        if (relation && relation->subject == agent && relation->evaluation == negative) found.emplace_back(node->name);
    }
    // Creation order again, because found is filled during the walk over Nodes.
    EXPECT_THAT(found, ElementsAre("agent-lazy", "agent-unemployed", "agent-living-at-home", "agent-boring"));
}

TEST_F(MemoryTest, KindTests) {
    Nobject* relation = memory.Find("agent-lazy");
    ASSERT_NE(As<Nrelation>(relation), nullptr);
    EXPECT_EQ(As<Nevent>(relation), nullptr);
    EXPECT_EQ(As<Nthing>(relation), nullptr);
    EXPECT_EQ(As<Nquest>(relation), nullptr);
    EXPECT_EQ(As<Nentity>(relation), nullptr);
    // The cast gives the null a pointer type that As can take; null in gives null out.
    EXPECT_EQ(As<Nobject>(static_cast<Node*>(nullptr)), nullptr);
    for (Nobject* node : memory.Nodes()) {
        // Goes up to Node first, so that As has to recover the Nobject from its base. The two
        // checks after it hold because no built-in node is an Nthing or an Nquest.
        EXPECT_NE(As<Nobject>(static_cast<Node*>(node)), nullptr) << node->name;
        EXPECT_EQ(As<Nthing>(node), nullptr) << node->name;
        EXPECT_EQ(As<Nquest>(node), nullptr) << node->name;
    }
    // The outcome markers are bare objects, the truth values booleans.
    EXPECT_EQ(As<Nboolean>(memory.Find("!SUCCESS")), nullptr);
    // The counterpart to the check above, which would also pass if As gave null for every Nboolean
    // request.
    EXPECT_NE(As<Nboolean>(memory.Find("true")), nullptr);
}

}  // namespace
