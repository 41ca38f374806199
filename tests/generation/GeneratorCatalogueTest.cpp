/*
 * Checks the character's complete output tree: its shape, gates, phrase rules and labels, and what
 * a pass says for chosen beliefs. The fixture builds an engine and lists the tree's generators in
 * tree order. Tests of the spoken result quiet the engine first, then set beliefs by label, run
 * the stage and read the texts and indices it leaves; quieting must come first because it zeroes
 * the beliefs and clears the indices. The last two tests compare the laid-out pass with the nodes'
 * own and count allocations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "GenerationSupport.h"
#include "generation/OutputNodes.h"
#include "generation/PhraseBook.h"
#include "trackers/Trackers.h"

using namespace kova;

namespace {

// Positions in the estimator list of the three gates the tree uses. Quiet() sets the first to 1,
// so a belief passes unchanged, and the other two to 0, so the generators behind them stay
// inactive whatever is believed.
constexpr int kTrue = 2;
constexpr int kAgentTurn = 11;
constexpr int kAmbientNegative = 401;

// Goes depth first in child order, so the list's front and back are the tree's first and last
// leaves. Whatever is not an accumulator is taken for a generator without a check, so a new kind
// of node would need its own branch.
void Collect(OutputNode* node, std::vector<Generator*>& generators, int& accumulators) {
    if (auto* a = dynamic_cast<Accumulator*>(node)) {
        ++accumulators;
        for (OutputNode* child : a->children) Collect(child, generators, accumulators);
    } else {
        generators.push_back(static_cast<Generator*>(node));
    }
}

// "C", "M" or "F" per accumulator; a run of generator children is "[count]".
std::string Shape(const OutputNode* node) {
    const auto* a = dynamic_cast<const Accumulator*>(node);
    if (!a) return "g";
    std::string s = dynamic_cast<const AccumulatorCombine*>(a) ? "C"
                    : dynamic_cast<const AccumulatorMax*>(a)   ? "M"
                                                               : "F";
    // An accumulator without children also passes this test and prints "[0]". Mixed children are
    // written out one by one, so a first over a generator and a max of three gives "F(g,M[3])".
    bool onlyGenerators = true;
    for (const OutputNode* c : a->children) onlyGenerators &= dynamic_cast<const Accumulator*>(c) == nullptr;
    if (onlyGenerators) return s + "[" + std::to_string(a->children.size()) + "]";
    s += "(";
    for (size_t k = 0; k < a->children.size(); ++k) s += (k ? "," : "") + Shape(a->children[k]);
    return s + ")";
}

// The engine's memory, indices, estimators, trackers and spaces with their
// catalogues, and the character's tree.
class Catalogue : public ::testing::Test {
protected:
    Catalogue() {
        engine.AddAll();
        int accumulators = 0;
        Collect(engine.generators->root, generators, accumulators);
        accumulatorCount = accumulators;
    }

    Generator& Named(const char* label) {
        for (Generator* g : generators)
            if (std::strcmp(g->name, label) == 0) return *g;
        ADD_FAILURE() << "no generator " << label;
        return *generators.front();
    }
    // Nothing believed, gates as a quiet turn leaves them.
    void Quiet() {
        for (StateSpace* s : *engine.spaces) s->SetAllBeliefs(0.0f);
        (*engine.estimators)[kTrue].value = 1.0f;
        (*engine.estimators)[kAgentTurn].value = 0.0f;
        (*engine.estimators)[kAmbientNegative].value = 0.0f;
        // Only current is cleared. A candidate set earlier stays, so the tests about the reason
        // also call BeginIteration().
        for (Index& index : *engine.indices) index.current = nullptr;
    }
    // The gate still applies: a belief of 0.4 gives activation 0.4 under a gate at 1 and nothing
    // under a gate at 0.
    void Believe(const char* label, float belief = 1.0f) {
        Generator& g = Named(label);
        g.space->belief.At(0, g.stateIndex) = belief;
    }
    ActionGenerators& Out() { return *engine.generators; }

    TestEngine engine;
    std::vector<Generator*> generators;
    int accumulatorCount = 0;
};

// The figures agree with one another: the string holds 14 letters, and its counts
// 2+7+16+17+8+15+8+16+7+10+24 add up to 130. A generator added to the catalogue therefore changes
// both a bracket and the total.
TEST_F(Catalogue, TreeHasTheCataloguesShape) {
    EXPECT_EQ(accumulatorCount, 14);
    EXPECT_EQ(generators.size(), 130u);
    EXPECT_EQ(Shape(Out().root), "C(F[2],F(M(F[7],F[16]),F[17],F[8],F[15],F[8],M[16],F[7],F[10],F[24]))");
    EXPECT_STREQ(generators.front()->name, "topic-management:potential-to-bind-topic");
    EXPECT_STREQ(generators.back()->name, "fidget-machine:fidget");
}

TEST_F(Catalogue, GeneratorsAreDistinctGatedAndUseDefinedRules) {
    const PhraseBook& book = PhraseBook::Character();
    std::set<std::string> labels;
    std::set<PhraseId> used;
    for (const Generator* g : generators) {
        EXPECT_TRUE(labels.insert(g->name).second) << "twice: " << g->name;
        const std::string label = g->name;
        const int gate = label == "greeting:p-greeted"                      ? kAgentTurn
                         : label.rfind("ambient-emotive-response:", 0) == 0 ? kAmbientNegative
                                                                            : kTrue;
        // Compared by address, because the generator keeps a pointer to the estimator's value and
        // not a copy; that is how Quiet() can open and close gates.
        EXPECT_EQ(g->gate, &(*engine.estimators)[static_cast<size_t>(gate)].value) << label;
        for (PhraseId id : {g->prePhrase, g->emotePhrase, g->utterancePhrase, g->postPhrase}) {
            EXPECT_TRUE(id == -1 || book.Defines(id)) << label << " uses " << id;
            if (id != -1) used.insert(id);
        }
    }
    const Generator& silent = Named("repeat-talk:got-question-again");
    EXPECT_EQ(silent.prePhrase, -1);
    EXPECT_EQ(silent.emotePhrase, -1);
    EXPECT_EQ(silent.utterancePhrase, -1);
    EXPECT_EQ(silent.postPhrase, -1);

    // Every rule of the book is reached from the tree, directly or as a sub-rule.
    for (bool grew = true; grew;) {
        // Repeats until a pass adds nothing, since a rule just added may have sub-rules of its
        // own. The inner loop walks a copy of the set, so each addition is followed up in the next
        // pass.
        grew = false;
        for (PhraseId id : std::set<PhraseId>(used))
            for (PhraseId sub : book.SubRules(id)) grew |= used.insert(sub).second;
    }
    for (PhraseId id = 0; id < PhraseBook::kRuleCount; ++id)
        EXPECT_EQ(used.count(id) == 1, book.Defines(id)) << "rule " << id;
}

TEST_F(Catalogue, LabelsNameTheSpaceAndStateTheyAreBoundTo) {
    ASSERT_FALSE(engine.spaces->empty() || (*engine.spaces)[0]->name[0] == '\0') << "the space catalogue has no names";
    for (const Generator* g : generators) {
        ASSERT_LT(g->stateIndex, g->space->stateCount) << g->name;
        // For example, space "fidget-machine" and state "fidget" must give
        // "fidget-machine:fidget", so a generator bound to a neighbouring state shows as a
        // mismatch.
        EXPECT_EQ(std::string(g->space->name) + ":" + g->space->StateName(g->stateIndex), g->name);
    }
    for (const PhraseBook::ForcedState& f : PhraseBook::Character().ForcedStates()) {
        const StateSpace* s = (*engine.spaces)[static_cast<size_t>(f.space)];
        ASSERT_LT(f.state, s->stateCount) << f.label;
        EXPECT_EQ(std::string(s->name) + ":" + s->StateName(f.state), f.label);
    }
}

TEST_F(Catalogue, GreetingBeatsFidgeting) {
    Quiet();
    Believe("greeting:a-should-greet", 0.2f);
    Believe("fidget-machine:fidget", 0.9f);
    engine.random.Seed(5);
    Out().Run();
    EXPECT_TRUE(Out().outputReady);
    EXPECT_EQ(Out().emote, "");
    EXPECT_TRUE(Out().utterance.rfind("hi", 0) == 0 || Out().utterance.rfind("hello", 0) == 0) << Out().utterance;

    Quiet();
    Believe("fidget-machine:fidget", 0.9f);
    Out().Run();
    EXPECT_EQ(Out().utterance, "");
    EXPECT_TRUE((std::set<std::string>{"coughs", "whistles", "glances around", "yawns"}).count(Out().emote))
        << Out().emote;
}

TEST_F(Catalogue, TopicBindingAloneSaysNothing) {
    Quiet();
    Nobject* const agent = engine.memory->Find("agent");
    // Quiet() leaves the topic null, so with a missing node the comparison of the topic below
    // would pass for nothing.
    ASSERT_NE(agent, nullptr);
    engine.At(kTheCurrentTopic).current = agent;
    Believe("topic-management:potential-to-rebind-topic", 0.4f);
    Out().Run();
    // The belief makes the root active, so the phrase does run and binds the topic, but both texts
    // stay empty and there is nothing to deliver.
    EXPECT_FALSE(Out().outputReady);
    EXPECT_EQ(Out().utterance, "");
    EXPECT_EQ(Out().emote, "");
    EXPECT_EQ(engine.At(kTheTopic).current, agent);
    EXPECT_EQ(engine.At(kTheCurrentTopic).current, agent);
}

TEST_F(Catalogue, EndingsReportFailureAndSuccess) {
    Quiet();
    Believe("player-silence-tracker:finished");
    Out().Run();
    EXPECT_FALSE(Out().outputReady);
    EXPECT_EQ(engine.At(kTheTopic).current, engine.memory->Find("!FAILURE"));
    EXPECT_TRUE(engine.indices->IsFailure());
    EXPECT_FALSE(engine.indices->IsSuccess());

    // Clears the indices too, so the success below does not have to displace the failure node left
    // above.
    Quiet();
    Believe("actual-resignation:done");
    Out().Run();
    EXPECT_EQ(engine.At(kTheTopic).current, engine.memory->Find("!SUCCESS"));
    EXPECT_TRUE(engine.indices->IsSuccess());
    EXPECT_FALSE(engine.indices->IsFailure());
}

TEST_F(Catalogue, GuessedReasonIsPickedBeforeItIsSpoken) {
    Quiet();
    engine.indices->BeginIteration();  // nothing proposed for the reason yet
    Believe("guess-reason:pick-reason");
    const std::set<Nobject*> negatives = {engine.memory->Find("agent-lazy"), engine.memory->Find("agent-unemployed"),
                                          engine.memory->Find("agent-living-at-home"),
                                          engine.memory->Find("agent-boring")};
    engine.random.Seed(17);
    Out().Run();
    const auto* reason = As<Nrelation>(engine.At(kTheReason).current);
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(negatives.count(engine.At(kTheReason).current), 1u);
    EXPECT_NE(Out().utterance.find("because i "), std::string::npos) << Out().utterance;
    bool saysTheReason = false;
    // The attribute may have several verb phrases, and any of them will do. The utterance takes
    // its words from the reason index, so it can match only if the reason was bound before the
    // text was composed.
    for (const std::string& phrase : reason->attribute->verbPhrases)
        saysTheReason |= Out().utterance.find("because i " + phrase) != std::string::npos;
    EXPECT_TRUE(saysTheReason) << Out().utterance;
}

TEST_F(Catalogue, PickReasonRuleLeavesAProposedReasonAlone) {
    Quiet();
    Nobject* const proposed = engine.memory->Find("agent-nice");
    engine.indices->BeginIteration();
    std::string text;
    ComposePhrase(68, text, engine.Context());
    EXPECT_EQ(text, "");
    EXPECT_NE(As<Nrelation>(engine.At(kTheReason).current), nullptr);

    engine.At(kTheReason).current = nullptr;
    engine.At(kTheReason).candidate = proposed;
    // Current is null again, but now a candidate is waiting. The rule must bind nothing, or its
    // own pick would displace the proposal.
    ComposePhrase(68, text, engine.Context());
    EXPECT_EQ(engine.At(kTheReason).current, nullptr);
}

// The character's tree is laid out when built; its pass must leave every node
// as the nodes' own pass does, ties, negative and not-a-number values included.
TEST_F(Catalogue, LaidOutPassLeavesTheNodesAsTheirOwnPass) {
    struct State {
        double activation;
        const OutputNode* selected;
        size_t evaluated;
        // Activations compare as doubles, so two not-a-numbers count as unequal; the check at the
        // end of the test accepts that pair separately.
        bool operator==(const State&) const = default;
    };
    std::vector<OutputNode*> nodes;
    // A lambda cannot name itself, so it is handed to itself. Both snapshots follow this one list,
    // so position k means the same node in each.
    const auto gather = [&nodes](auto& self, OutputNode* node) -> void {
        nodes.push_back(node);
        if (auto* a = dynamic_cast<Accumulator*>(node))
            for (OutputNode* child : a->children) self(self, child);
    };
    gather(gather, Out().root);
    const auto snapshot = [&nodes] {
        std::vector<State> states;
        for (const OutputNode* node : nodes) {
            const auto* a = dynamic_cast<const Accumulator*>(node);
            states.push_back({node->lastActivation, a ? a->selected : nullptr, a ? a->evaluated : 0});
        }
        return states;
    };
    // Every node made stale, so that a node a pass skips shows.
    const auto stale = [&nodes] {
        for (OutputNode* node : nodes) {
            // Marks that stand out from real results: a generator's product goes no lower than
            // -0.5 times 1, no node is its own child, and no accumulator here has 999 children.
            node->lastActivation = -2.0;
            if (auto* a = dynamic_cast<Accumulator*>(node)) {
                a->selected = node;
                a->evaluated = 999;
            }
        }
    };
    const float values[] = {0.0f, 0.0f, 0.0f, 0.25f, 0.5f, 0.5f, 1.0f, -0.5f, std::nanf("")};
    Random draws(3);
    std::vector<float> beliefs(generators.size());
    for (int round = 0; round < 200; ++round) {
        Quiet();
        for (float& b : beliefs) b = values[draws.Next() % 9];
        const float agentTurn = values[draws.Next() % 9], ambient = values[draws.Next() % 9];
        // Set before each pass: the first one's phrases may force states.
        const auto set = [&] {
            for (size_t k = 0; k < generators.size(); ++k)
                generators[k]->space->belief.At(0, generators[k]->stateIndex) = beliefs[k];
            (*engine.estimators)[kAgentTurn].value = agentTurn;
            (*engine.estimators)[kAmbientNegative].value = ambient;
        };
        set();
        stale();
        Out().Run();
        const std::vector<State> laidOut = snapshot();
        set();
        stale();
        Out().root->GetActivation();
        const std::vector<State> own = snapshot();
        ASSERT_EQ(laidOut.size(), own.size());
        for (size_t k = 0; k < own.size(); ++k) {
            const bool bothNaN = std::isnan(laidOut[k].activation) && std::isnan(own[k].activation);
            EXPECT_TRUE(laidOut[k] == own[k] ||
                        (bothNaN && laidOut[k].selected == own[k].selected && laidOut[k].evaluated == own[k].evaluated))
                << "round " << round << ", node " << k << ": " << laidOut[k].activation << " against "
                << own[k].activation;
        }
    }
}

// Once the texts have grown to their longest, no generator allocates.
TEST_F(Catalogue, RunAllocatesNothingOnceWarm) {
    // Proves that the counter moves. If it stood still, every difference below would be 0 and the
    // test would pass without checking anything.
    const long probe = AllocationCount();
    ::operator delete(::operator new(4));  // a call, which unlike a new-expression is never elided
    ASSERT_GT(AllocationCount(), probe) << "allocations are not being counted";
    for (const Generator* g : generators) {
        Quiet();
        engine.At(kTheCurrentTopic).current = engine.memory->Find("breakup");
        engine.At(kTheReason).current = engine.memory->Find("agent-lazy");
        g->space->belief.At(0, g->stateIndex) = 1.0f;
        // Phrases are drawn at random, so it takes many runs until the strings have held the
        // longest choice. Only then can the next hundred runs be expected to fit in the capacity
        // already there.
        for (int i = 0; i < 300; ++i) Out().Run();
        const long before = AllocationCount();
        for (int i = 0; i < 100; ++i) Out().Run();
        EXPECT_EQ(AllocationCount() - before, 0) << g->name;
    }
}

}  // namespace
