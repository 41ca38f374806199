/*
 * Exercises the output stage on small hand-built trees: how accumulators choose among children,
 * how a generator turns belief and gate into an activation and its phrases into text, and how
 * spacing is cleaned. The fixture supplies spaces with every belief 0, so a test sets just the
 * beliefs it needs, builds a tree over them and runs it. A run first works out activations from
 * the root and then composes the chosen branch. The tests read the texts, selections and
 * explanation it leaves. Both the nodes' own pass and the laid-out one are covered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GenerationSupport.h"
#include "generation/Explanation.h"
#include "generation/OutputNodes.h"
#include "generation/PhraseBook.h"

using namespace kova;

namespace {

constexpr PhraseId no = -1;
constexpr int kTrue = 2;
constexpr int kHalf = 900;  // a gate the fixture sets to 0.5
// Rules with one fixed text each, so a test can tell which generator spoke.
constexpr PhraseId kFine = 82;    // "fine"
constexpr PhraseId kNotNow = 83;  // "let's not talk about this right now"
constexpr PhraseId kPlease = 86;  // "please???"

class OutputNodes : public ::testing::Test {
protected:
    OutputNodes() {
        engine.AddMemoryAndIndices();
        engine.AddEstimators();
        (*engine.estimators)[kTrue].value = 1.0f;
        (*engine.estimators)[kHalf].value = 0.5f;
        // Two spaces of four states: the valid spaces are 0 and 1, and Over() can take at most
        // four activations.
        engine.AddTestSpaces({4, 4});
        generators = std::make_unique<TestGenerators>(engine);
    }

    Generator* Gen(int state, PhraseId utterance, int gate = kTrue) {
        // The arguments are space, state, gate estimator, then the pre, emote, utterance and post
        // phrases. Only the utterance is given, so the generator has no other text or side effect.
        return new Generator(0, state, gate, no, no, utterance, no, "test:state", *engine.spaces, *engine.estimators);
    }
    // One generator per activation, bound to states 0.. of space 0.
    template <class A>
    A* Over(const std::vector<float>& activations) {
        auto* node = new A;
        for (size_t k = 0; k < activations.size(); ++k) {
            // The gate kTrue is 1, so the belief written here is the generator's activation
            // unchanged.
            engine.Belief(0, static_cast<int>(k)) = activations[k];
            node->AddChild(Gen(static_cast<int>(k), kFine));
        }
        return node;
    }
    int SelectedIndex(const Accumulator& a) const {
        for (size_t k = 0; k < a.children.size(); ++k)
            if (a.children[k] == a.selected) return static_cast<int>(k);
        // A selection that is not a child gives -2, such as a stale pointer the rule failed to
        // replace. It must not be mistaken for -1, which means no selection.
        return a.selected ? -2 : -1;
    }
    // Takes over root and deletes the tree before it. Never pass the root already in place, which
    // would be deleted before it ran; for a second pass the tests call generators->Run() directly.
    void Run(OutputNode* root) {
        delete generators->root;
        generators->root = root;
        generators->Run();
    }

    TestEngine engine;
    // Declared after engine and so destroyed before it, because the tree's generators point into
    // the engine's spaces and estimators.
    std::unique_ptr<TestGenerators> generators;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct SelectionCase {
    const char* what;
    bool first;  // AccumulatorFirst, else AccumulatorMax
    std::vector<float> activations;
    int selected;  // -1: none
    float result;
};

TEST_F(OutputNodes, AccumulatorsSelectByTheirRule) {
    // clang-format off
    const SelectionCase cases[] = {
        {"max takes the strongest", false, {0.2f, 0.7f, 0.4f}, 1, 0.7f},
        {"max tie goes to the earlier", false, {0.1f, 0.5f, 0.5f}, 1, 0.5f},
        {"max ignores zero and below", false, {0.0f, -0.3f}, -1, 0.0f},
        {"max ignores not-a-number", false, {kNaN, 0.25f}, 1, 0.25f},
        {"max with no children", false, {}, -1, 0.0f},
        {"first takes the first positive however weak", true, {0.0001f, 0.9f}, 0, 0.0001f},
        {"first skips zero and below", true, {0.0f, -0.5f, 0.3f, 0.9f}, 2, 0.3f},
        {"first ignores not-a-number", true, {kNaN, 0.2f}, 1, 0.2f},
        {"first with nothing active", true, {0.0f, 0.0f}, -1, 0.0f},
    };
    // clang-format on
    for (const SelectionCase& c : cases) {
        std::unique_ptr<Accumulator> node(c.first ? static_cast<Accumulator*>(Over<AccumulatorFirst>(c.activations))
                                                  : Over<AccumulatorMax>(c.activations));
        node->selected = node.get();  // stale from an earlier iteration
        EXPECT_FLOAT_EQ(node->GetActivation(), c.result) << c.what;
        EXPECT_EQ(SelectedIndex(*node), c.selected) << c.what;

        // The same through the laid-out tree, under a combine that runs it.
        node->selected = node.get();
        // No case expects -1, so a node that the laid-out pass fails to write shows up.
        node->lastActivation = -1.0;
        auto* root = new AccumulatorCombine;
        // From here the node belongs to the tree, which the next case deletes through
        // generators->root, so the unique_ptr has to give it up.
        Accumulator* const inner = node.release();
        root->AddChild(inner);
        delete generators->root;
        generators->root = root;
        generators->LayOutTree();
        generators->Run();
        EXPECT_FLOAT_EQ(inner->lastActivation, c.result) << c.what << ", laid out";
        EXPECT_EQ(SelectedIndex(*inner), c.selected) << c.what << ", laid out";
        // A first stops at its winner: for 0, -0.5, 0.3, 0.9 it selects position 2 and has
        // evaluated 3 children. A max, or a first that finds nothing, has looked at every child.
        EXPECT_EQ(inner->evaluated,
                  c.selected >= 0 && c.first ? static_cast<size_t>(c.selected) + 1 : c.activations.size())
            << c.what << ", laid out";
        EXPECT_EQ(generators->utterance, c.selected >= 0 ? "fine" : "") << c.what << ", laid out";
    }
}

// A node of a kind of its own keeps its own rule: the layout, which knows
// only the kinds it copies, is not used for a tree holding one.
TEST_F(OutputNodes, TreeWithANodeOfItsOwnKindIsNotLaidOut) {
    struct Last : AccumulatorMax {
        double GetActivation() override {
            AccumulatorMax::GetActivation();
            selected = children.back();
            return lastActivation = 1.0;
        }
    };
    engine.Belief(0, 0) = 0.9f;
    auto* root = new Last;
    root->AddChild(Gen(0, kFine));
    root->AddChild(Gen(1, kPlease));
    delete generators->root;
    generators->root = root;
    generators->LayOutTree();
    generators->Run();
    EXPECT_EQ(generators->utterance, "please???");
}

TEST_F(OutputNodes, GeneratorActivationIsBeliefTimesGate) {
    engine.Belief(1, 2) = 0.6f;
    std::unique_ptr<Generator> gated(
        new Generator(1, 2, kHalf, no, no, kFine, no, "test:gated", *engine.spaces, *engine.estimators));
    EXPECT_FLOAT_EQ(gated->GetActivation(), 0.3f);
    EXPECT_EQ(gated->space, (*engine.spaces)[1]);
    EXPECT_EQ(gated->gate, &(*engine.estimators)[kHalf].value);
    (*engine.estimators)[kHalf].value = 0.0f;  // the gate is read live
    EXPECT_EQ(gated->GetActivation(), 0.0);
}

TEST_F(OutputNodes, FirstDoesNotEvaluateChildrenAfterTheWinner) {
    engine.Belief(0, 0) = 0.5f;
    engine.Belief(0, 1) = 0.9f;
    auto* later = new AccumulatorMax;
    later->AddChild(Gen(1, kNotNow));
    AccumulatorFirst first;
    first.AddChild(Gen(0, kFine));
    first.AddChild(later);
    EXPECT_FLOAT_EQ(first.GetActivation(), 0.5f);
    EXPECT_EQ(first.selected, first.children[0]);
    // The belief of 0.9 below this node would have made it select its generator, so null shows it
    // was not asked.
    EXPECT_EQ(later->selected, nullptr);
}

TEST_F(OutputNodes, GeneratorConstructorRejectsPositionsOutsideTheLists) {
    // With two spaces, -1 and 2 lie just outside the valid positions 0 and 1, and kCount is one
    // past the last estimator.
    const struct { int space, estimator; } cases[] = {{-1, kTrue}, {2, kTrue}, {0, -1}, {0, Estimators::kCount}};
    for (const auto& c : cases) {
        try {
            Generator g(c.space, 0, c.estimator, no, no, no, no, "bad", *engine.spaces, *engine.estimators);
            ADD_FAILURE() << "no error for space " << c.space << ", estimator " << c.estimator;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
        }
    }
}

TEST_F(OutputNodes, RootActivationOfExactlyZeroProducesNothing) {
    // A combine would make its generator child compose whatever its activation,
    // so only the root test keeps this quiet.
    auto* root = new AccumulatorCombine;
    root->AddChild(Gen(0, kFine));
    // Leftovers of an earlier turn, which Run() must clear even when it produces nothing.
    generators->emote = "old";
    generators->utterance = "old";
    generators->outputReady = true;
    Run(root);
    EXPECT_FALSE(generators->outputReady);
    EXPECT_EQ(generators->emote, "");
    EXPECT_EQ(generators->utterance, "");

    engine.Belief(0, 0) = 0.01f;
    generators->Run();
    EXPECT_TRUE(generators->outputReady);
    EXPECT_EQ(generators->utterance, "fine");
    EXPECT_EQ(generators->emote, "");
}

TEST_F(OutputNodes, SelectedGeneratorWithoutPhrasesSilencesLaterChildren) {
    engine.Belief(0, 0) = 0.1f;
    engine.Belief(0, 1) = 0.9f;
    auto* root = new AccumulatorFirst;
    root->AddChild(Gen(0, no));
    root->AddChild(Gen(1, kFine));
    Run(root);
    // The first child wins with 0.1 although it has nothing to say, and the 0.9 after it stays
    // unheard. A generator without phrases is thus a way to choose silence.
    EXPECT_EQ(root->selected, root->children[0]);
    EXPECT_FALSE(generators->outputReady);
    EXPECT_EQ(generators->utterance, "");
}

TEST_F(OutputNodes, CombineGeneratesEveryChild) {
    engine.Belief(0, 1) = 0.4f;
    auto* quiet = new AccumulatorFirst;
    quiet->AddChild(Gen(0, kFine));
    auto* active = new AccumulatorFirst;
    active->AddChild(Gen(1, kNotNow));
    auto* root = new AccumulatorCombine;
    root->AddChild(quiet);
    root->AddChild(active);
    Run(root);
    EXPECT_EQ(quiet->selected, nullptr);
    EXPECT_TRUE(generators->outputReady);
    EXPECT_EQ(generators->utterance, "let's not talk about this right now");

    // A generator directly below a combine composes even when inactive, after
    // the children before it.
    root->AddChild(Gen(2, kPlease));
    // State 2 has belief 0, and the 0.4 of the other branch is what keeps the root active. The
    // texts are joined as they stand, with no space between them.
    generators->Run();
    EXPECT_EQ(generators->utterance, "let's not talk about this right nowplease???");
}

TEST_F(OutputNodes, GeneratorRunsPreBeforeTextsAndPostAfter) {
    Nentity bob;
    bob.names.Add("bob");
    engine.At(kTheCurrentTopic).current = &bob;
    engine.Belief(0, 0) = 1.0f;
    // pre 5 binds the topic, emote and utterance 36 read it, post 0 clears the
    // current topic; the emote keeps its spacing, the utterance loses it.
    auto* root = new AccumulatorFirst;
    root->AddChild(new Generator(0, 0, kTrue, 5, 36, 36, 0, "test:order", *engine.spaces, *engine.estimators));
    Run(root);
    EXPECT_EQ(engine.At(kTheTopic).current, &bob);
    EXPECT_EQ(engine.At(kTheCurrentTopic).current, nullptr);
    EXPECT_EQ(generators->emote, "gives you bob");
    EXPECT_EQ(generators->utterance, "gives you bob");

    engine.At(kTheTopic).current = nullptr;
    delete root->children[0];
    root->children[0] = new Generator(0, 0, kTrue, no, 36, 36, no, "test:order", *engine.spaces, *engine.estimators);
    generators->Run();
    // With neither a pre phrase nor a topic the name is missing, which leaves a trailing space
    // that only the utterance loses.
    EXPECT_EQ(generators->emote, "gives you ");
    EXPECT_EQ(generators->utterance, "gives you");
}

TEST_F(OutputNodes, ExplanationGivesTheActivationsOfThePass) {
    // The winner's post phrase may force the state a later child reads; the
    // path, walked when first read, still gives what the pass saw.
    const struct {
        const char* what;
        const char* post;
        float forcedAfter;
    } cases[] = {{"post forces state 1", R"(<ForceState 0:1 "test:one">)", 1.0f},
                 {"post does nothing", R"("")", 0.25f}};
    for (const auto& c : cases) {
        // Rule 0 is the winner's post phrase and rule 1 its utterance. The second child's kFine is
        // not in this book, which does not matter because that child is never selected.
        const PhraseBook book(std::vector<PhraseRuleText>{{0, c.post}, {1, R"("fine")"}});
        generators->context.book = &book;
        engine.Belief(0, 0) = 0.5f;
        engine.Belief(0, 1) = 0.25f;
        auto* root = new AccumulatorFirst;
        root->AddChild(new Generator(0, 0, kTrue, no, no, 1, 0, "test:zero", *engine.spaces, *engine.estimators));
        root->AddChild(Gen(1, kFine));
        Run(root);
        EXPECT_EQ(generators->utterance, "fine") << c.what;
        EXPECT_EQ(engine.Belief(0, 1), c.forcedAfter) << c.what;
        const std::vector<Explanation::Step>& steps = generators->explanation.Steps();
        ASSERT_EQ(steps.size(), 2u) << c.what;
        EXPECT_EQ(steps[0].activation, 0.5) << c.what;
        EXPECT_EQ(steps[0].runnerUp, root->children[1]) << c.what;
        // Must be 0.25 even where the post phrase has already raised the state to 1. An
        // AccumulatorFirst does not evaluate this child in its pass, so the value has to come from
        // the beliefs as they were then.
        EXPECT_EQ(steps[0].runnerUpActivation, 0.25) << c.what;
        EXPECT_EQ(steps[1].node, root->children[0]) << c.what;
        const std::vector<Explanation::Draw>& draws = generators->explanation.Draws();
        ASSERT_EQ(draws.size(), 2u) << c.what;  // the utterance's and the post phrase's
        for (const Explanation::Draw& d : draws) EXPECT_EQ(d.step, 1) << c.what;
        // The book is destroyed at the end of this round, so the context must not keep its
        // address.
        generators->context.book = nullptr;
    }
}

// Runs of spaces shrink to one, spaces at both ends go, and so do those before a comma, full stop,
// question mark or exclamation mark: "a ! !" becomes "a!!". A colon has no such effect, and a tab
// does not count as a space, so the single spaces on either side of it stay.
TEST(NormalizeSpacing, CleansTheUtterance) {
    // clang-format off
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"hi  !", "hi!"},
        {"hi there !", "hi there!"},
        {"  hello   sweetie  ", "hello sweetie"},
        {"a , b . c ? d ! e", "a, b. c? d! e"},
        {"what about bob ?", "what about bob?"},
        {"so    ,x", "so,x"},
        {"a ! !", "a!!"},
        {"hi:  P", "hi: P"},
        {":)  ", ":)"},
        {"x \t y", "x \t y"},
        {"     ", ""},
        {"", ""},
        {"done", "done"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string text = c.before;
        ActionGenerators::NormalizeSpacing(text);
        EXPECT_EQ(text, c.after) << '"' << c.before << '"';
    }
}

}  // namespace
