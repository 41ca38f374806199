// The shape of the estimator table: names, layout of the inner terms, the
// compiler's refusals, the vocabulary and the space positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "EstimatorTestSupport.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/FormulaCompiler.h"
#include "estimators/Vocabulary.h"
#include "spaces/StateSpaces.h"

using namespace kova;

namespace {

// Lists the indices of the estimators that a term reads. A copy or complement has one; products
// and maxima own a run of count entries, starting at first, in the operand array shared by the
// whole program. Any other kind gives an empty list, so a new kind that reads estimators needs a
// case here, or the ordering test would pass over it.
std::vector<int> OperandsOf(const EstimatorProgram& p, const Term& t) {
    switch (t.kind) {
        case TermKind::kCopy:
        case TermKind::kComplement:
            return {t.a};
        case TermKind::kProduct:
        case TermKind::kMaximum:
            return std::vector<int>(p.operands.begin() + t.first, p.operands.begin() + t.first + t.count);
        default:
            return {};
    }
}

// The members are initialised in the order they are declared, so engine has to stay first: the two
// references below it are bound to its contents. No update is run by the fixture, so a test sees
// the estimators as they are before their first one.
class EstimatorTableTest : public ::testing::Test {
protected:
    TestEngine engine;
    Estimators& estimators = *engine.estimators;
    const EstimatorProgram& program = estimators.Program();
};

// Compares the built estimators with the formula table in both directions: each formula's name
// must stand at its index, and each index without a formula must be anonymous. The totals fit
// together, as 401 named and 557 anonymous make 958.
TEST_F(EstimatorTableTest, NamedEstimatorsSitAtTheirIndicesAndTheRestAreAnonymous) {
    ASSERT_EQ(estimators.size(), 958u);
    ASSERT_EQ(formula_table::All().size(), 401u);
    std::set<std::string> names;
    std::vector<bool> named(958, false);
    for (const NamedFormula& f : formula_table::All()) {
        EXPECT_STREQ(estimators.At(f.index).name, f.name);
        // insert reports false for a name already in the set, so a name used by two formulas fails
        // here.
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        named[static_cast<size_t>(f.index)] = true;
    }
    int anonymous = 0;
    for (int k = 0; k < 958; ++k)
        if (!named[static_cast<size_t>(k)]) {
            EXPECT_STREQ(estimators.At(k).name, "< anon >") << k;
            ++anonymous;
        }
    EXPECT_EQ(anonymous, 557);

    // The loop above takes its indices from the same table that the program is built from, so it
    // could not notice a whole block of formulas shifting. These fixed indices would.
    const std::pair<int, const char*> spotChecks[] = {{0, "none"},
                                                      {1, "low-activation"},
                                                      {2, "true"},
                                                      {3, "no-action"},
                                                      {4, "< anon >"},
                                                      {187, "apology"},
                                                      {401, "EST-ambient-emotive-response-p-negative-5922"},
                                                      {773, R"(NODE-"beat up")"},
                                                      {957, "SS-actual-resignation-wait"}};
    for (const auto& [k, name] : spotChecks) EXPECT_STREQ(estimators.At(k).name, name) << k;
}

// Running in index order gives a term this iteration's value only from lower indices. Reading its
// own index or a higher one yields the value of the iteration before, so each such read has to be
// a deliberate last(). The test collects them and compares them with the full list of intended
// ones.
TEST_F(EstimatorTableTest, TermsReadLowerIndicesExceptThePreviousIterationCopies) {
    std::set<int> readersOfLater, readLater;
    for (int k = 0; k < 958; ++k)
        for (int operand : OperandsOf(program, program.terms[static_cast<size_t>(k)])) {
            ASSERT_GE(operand, 0) << k;
            ASSERT_LT(operand, 958) << k;
            if (operand >= k) {
                // The late read may sit in an anonymous inner term of a formula. user leads from
                // that term to the named estimator it was laid out for, so the set can be compared
                // by name.
                readersOfLater.insert(program.user[static_cast<size_t>(k)]);
                readLater.insert(operand);
            }
        }
    const int selfPity = TestEngine::IndexOf("guilting-time-for-self-pity");
    const int indignation = TestEngine::IndexOf("guilting-time-for-indignation");
    const int pleading = TestEngine::IndexOf("guilting-time-for-pleading");
    // Both sets are compared whole, so one more late reader fails the test just as a lost one
    // does. Adding a last() to the catalogue means extending these lists.
    EXPECT_EQ(readersOfLater, (std::set<int>{selfPity, indignation, pleading}));
    EXPECT_EQ(readLater,
              (std::set<int>{TestEngine::IndexOf("indignation-ineffective"),
                             TestEngine::IndexOf("self-pity-ineffective"), TestEngine::IndexOf("reasoning-ineffective"),
                             TestEngine::IndexOf("pleading-ineffective"), TestEngine::IndexOf("self-pity-effective")}));
}

// Sorts the 958 indices into named estimators, inner terms and spares. With 401 named, 545 inner
// and 12 spare the three kinds account for every index.
TEST_F(EstimatorTableTest, InnerTermsLieBelowTheirFirstUserAndSparesAreInert) {
    int inner = 0, spare = 0;
    for (int k = 0; k < 958; ++k) {
        // The entry tells the kinds apart: negative for a spare, the index itself for a named
        // estimator, and a higher index for an inner term, which has to be computed before the
        // estimator that reads it.
        const int user = program.user[static_cast<size_t>(k)];
        const Term& term = program.terms[static_cast<size_t>(k)];
        if (user < 0) {
            ++spare;
            EXPECT_EQ(term.kind, TermKind::kInert) << k;
            EXPECT_STREQ(estimators.At(k).name, "< anon >") << k;
        } else if (user != k) {
            ++inner;
            EXPECT_GT(user, k);
            EXPECT_STREQ(estimators.At(k).name, "< anon >") << k;
            // Even for a term nested several levels deep, user gives the named estimator at the
            // top and not the anonymous term directly around it.
            EXPECT_STRNE(estimators.At(user).name, "< anon >") << k;
            EXPECT_NE(term.kind, TermKind::kInert) << k;
        } else {
            EXPECT_NE(term.kind, TermKind::kInert) << k;
        }
    }
    // With every structurally identical inner term shared, the layout leaves
    // this many of each; a change here means the table or the sharing changed.
    EXPECT_EQ(inner, 545);
    EXPECT_EQ(spare, 12);
    // The program keeps its own totals, and these must agree with the recount just made from user.
    EXPECT_EQ(program.innerCount, inner);
    EXPECT_EQ(program.spareCount, spare);
}

TEST_F(EstimatorTableTest, ReservedConstantsHoldFromTheFirstUpdate) {
    // Before any update even the constants are 0, as their values are written by the update and
    // not when the table is built. Code that reads estimators earlier cannot count on "true" being
    // 1.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(estimators.At(k).value, 0.0f);
    // The second pass shows that the constants survive an update that begins with them already
    // set.
    for (int pass = 0; pass < 2; ++pass) {
        estimators.Update();
        EXPECT_EQ(estimators.At(0).value, 0.001f);
        EXPECT_EQ(estimators.At(1).value, 0.1f);
        EXPECT_EQ(estimators.At(2).value, 1.0f);
    }
}

// A slot test compares an index's contents with a fixed node. The program stores that node's name,
// and the inputs hold its resolved place in the same order, so entry i of slots, slotNodes and the
// inputs belong together.
TEST_F(EstimatorTableTest, SlotTestsNameNodesOfTheMemory) {
    ASSERT_FALSE(program.slots.empty());
    ASSERT_EQ(program.slotNodes.size(), program.slots.size());
    const EstimatorInputs inputs = estimators.Inputs();
    for (size_t i = 0; i < program.slotNodes.size(); ++i) {
        // There are two levels of pointer here: the entry says where the node pointer is kept, and
        // following it once gives the node. Both must be non-null, or the slot test would have
        // nothing to compare with.
        const Nobject* const* slot = inputs.slotNodes[i];
        ASSERT_NE(slot, nullptr);
        EXPECT_NE(*slot, nullptr) << program.slotNodes[i];
        EXPECT_EQ(*slot, engine.memory->Lookup(program.slotNodes[i].c_str())) << program.slotNodes[i];
    }
}

// Word patterns look at bits in a token's mask and not at its text. The test feeds words and reads
// the masks directly; Input alone fills them, without an estimator update.
TEST(EstimatorVocabulary, WordsReachTheirBitsThroughTheLexicon) {
    TestEngine engine;
    engine.Input("Orvel", "", {{"attacked", 'v', 'c'}, {"attacker", 'n', 'a'}, {"Hello"}, {"nope"}, {"you", 'p', 'p'}});
    const InputToken* t = engine.input->sentence.tokens.get();
    // Bits that must be on and bits that must be off for the token at one position. The clear list
    // matters as much as the set list, since a mask with too many bits would make patterns match
    // words they should not.
    struct Expected {
        int token;
        std::vector<int> set;
        std::vector<int> clear;
    };
    // clang-format off
    const Expected expected[] = {
        {0, {41, 42, 43, 44, 45, 0, 8}, {3, 5}},  // "attack" and its forms through the stem
        {1, {41, 45, 3, 5}, {0, 8}},             // no vocabulary word itself: the stem's bits
        {2, {332, 345}, {343}},                  // case folded
        {3, {340, 341}, {342}},
        {4, {322, 323, 347, 349, 6, 7, 346}, {348}},  // class p carries two bits
    };
    // clang-format on
    for (const Expected& e : expected) {
        for (int b : e.set) EXPECT_TRUE(t[e.token].mask.Test(b)) << t[e.token].word << " bit " << b;
        for (int b : e.clear) EXPECT_FALSE(t[e.token].mask.Test(b)) << t[e.token].word << " bit " << b;
    }
    EXPECT_TRUE(engine.input->speaker.mask.Test(329));
    // Setting the speaker refreshes its mask without a new Input, and an empty name still gets a
    // bit, so a formula can test for nobody speaking like any other speaker.
    engine.input->SetSpeaker("");
    EXPECT_TRUE(engine.input->speaker.mask.Test(9));
}

// Compiles a small table; the named estimators "zero" (0) and "later" (9)
// surround the formula under test at index 5.
bool CompileWith(const char* formula, std::string& error, int at = 5) {
    // Formulas must come in ascending order of index, so a caller passing its own position has to
    // keep it between 0 and 9. Otherwise the table is refused for its order before the formula
    // itself is judged.
    const NamedFormula table[] = {{0, "zero", "0"}, {at, "x", formula}, {9, "later", "0.5"}};
    EstimatorProgram program;
    return CompileFormulas(table, 10, nullptr, program, error);
}

// Pairs a faulty formula with a piece of the message it must bring. Only the piece is compared, so
// the wording around it can change, but the part that tells the table's author what is wrong
// cannot.
TEST(FormulaCompiler, RejectsWhatItCannotRead) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(v("later"))", "does not come before"},
        {R"("later")", "does not come before"},
        {R"(last("zero"))", "last() of an estimator that comes before"},
        {R"(v("nobody"))", "no estimator is named \"nobody\""},
        {R"("zero")", "more than another estimator's name"},
        {R"(words("zzzz"))", "\"zzzz\" is not in the vocabulary (a new word is a `form \"zzzz\"` line"},
        {R"(words("absurdd"))", "is not in the vocabulary; did you mean \"absurd\"?"},
        {R"(words("them"))", "\"them\" is a word of larger @groups only"},
        {R"(words(@no-such-group))", "no word group @no-such-group"},
        {R"(words(role-code "q"))", "no parser code bit"},
        {R"(words("i" ; "i" ; "i" ; "i" ; "i"))", "more than 4 words"},
        {R"(likely(silence.s99))", "no state silence.s99"},
        {R"([belief(silence.s1) = 0.1])", "expected '>' or '<'"},
        {R"([index "the-nothing" set])", "no index is named"},
        {R"([index "the-topic"'s Nentity subject is node "agent"])", "no such field"},
        {R"([index "the-topic" is Nplace])", "no node class is named Nplace"},
        {R"(max(words("am"), words("i"))", "expected ')'"},
        {R"(max("zero"))", "max of a single operand"},
        {R"((2 - "zero"))", "a complement is written (1 - a)"},
        {R"((words("am") x ))", "expected a term"},
        {R"(words("am") words("i"))", "unexpected text"},
    };
    for (const auto& [formula, message] : cases) {
        std::string error;
        EXPECT_FALSE(CompileWith(formula, error)) << formula;
        // Each refusal must also say which formula it concerns, by index and name; in a table of
        // hundreds the reason alone would not lead to the place.
        EXPECT_NE(error.find("estimator 5 \"x\""), std::string::npos) << error;
        EXPECT_NE(error.find(message), std::string::npos) << formula << " gave: " << error;
    }
    std::string error;
    // The counterpart to the refusals: the same forms pass when used correctly, with v() on an
    // earlier estimator, last() on a later one, and a complement starting with 1.
    EXPECT_TRUE(CompileWith(R"(max(v("zero"), last("later"), (1 - "zero")))", error)) << error;
}

// The nesting is bounded by a count, so that a very deep text ends in an error message and not in
// a stack overflow that would take the whole test program down.
TEST(FormulaCompiler, RejectsTermsNestedBeyondItsBoundWithoutExhaustingTheStack) {
    auto repeat = [](const char* piece, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += piece;
        return text;
    };
    // Unclosed, as a mutated text would be: the compiler must stop at the bound.
    for (const char* opener : {"(", "max(", "(1 - ", "(0.5 x "}) {
        // The openers reach the bound through different forms: plain brackets, a maximum, a
        // complement and a product. Each must count as a level, since one that did not could still
        // nest without limit.
        std::string error;
        EXPECT_FALSE(CompileWith(repeat(opener, 100000).c_str(), error)) << opener;
        EXPECT_NE(error.find("nested more than 64 deep"), std::string::npos) << error;
    }
    std::string error;
    // Just inside the bound: 63 pairs of brackets around a number must still compile, so the limit
    // does not bite too early.
    EXPECT_TRUE(CompileWith((repeat("(", 63) + "0.5" + repeat(")", 63)).c_str(), error)) << error;
}

TEST(FormulaCompiler, RejectsATableOutOfOrderOrWithARepeatedName) {
    EstimatorProgram program;
    std::string error;
    // The names differ here and the indices ascend in the table after it, so each of the two
    // tables has one fault and the message can only come from the check meant.
    const NamedFormula unordered[] = {{3, "a", "0.5"}, {1, "b", "0.5"}};
    EXPECT_FALSE(CompileFormulas(unordered, 4, nullptr, program, error));
    EXPECT_NE(error.find("ascending"), std::string::npos) << error;
    const NamedFormula repeated[] = {{1, "a", "0.5"}, {3, "a", "0.5"}};
    EXPECT_FALSE(CompileFormulas(repeated, 4, nullptr, program, error));
    EXPECT_NE(error.find("name given twice"), std::string::npos) << error;
}

TEST(FormulaCompiler, FailsWhenTheInnerTermsDoNotFitBelowTheirUser) {
    EstimatorProgram program;
    std::string error;
    // The maximum needs three inner terms, one for each word pattern, but between estimators 0 and
    // 3 only indices 1 and 2 are free.
    const NamedFormula table[] = {{0, "a", "0.5"}, {3, "b", R"(max(words("am"), words("i"), words("me")))"}};
    EXPECT_FALSE(CompileFormulas(table, 4, nullptr, program, error));
    EXPECT_NE(error.find("estimator 3 \"b\": no free index"), std::string::npos) << error;
}

TEST(FormulaCompiler, SharesIdenticalInnerTermsAtTheLowestIndexAboveWhatTheyRead) {
    // clang-format off
    const NamedFormula table[] = {
        {0, "a", "0.5"},
        {3, "b", R"((0.7 x words("am")))"},
        {6, "c", R"((0.7 x words("am"|"i")))"},
        {9, "d", R"(max(words("am"|"i"), (0.7 x words("am")), v("c")))"},
    };
    // clang-format on
    EstimatorProgram p;
    std::string error;
    ASSERT_TRUE(CompileFormulas(table, 12, nullptr, p, error)) << error;
    // 1: 0.7, 2: words("am"), 4: words("am"|"i") (also d's),
    // 5: d's product, which may not reuse the named "b", 7: v("c") above 6.
    const int users[12] = {0, 3, 3, 3, 6, 9, 6, 9, -1, 9, -1, -1};
    // An inner term that several formulas share is listed under the first that uses it: the 0.7 at
    // index 1 also serves c and d's product but belongs to 3. Indices 8, 10 and 11 were needed by
    // no formula and stay spare.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(p.user[static_cast<size_t>(k)], users[k]) << k;
    EXPECT_EQ(p.terms[1].kind, TermKind::kConstant);
    EXPECT_EQ(p.terms[5].kind, TermKind::kProduct);
    EXPECT_EQ(p.terms[7].kind, TermKind::kCopy);
    EXPECT_EQ(p.terms[7].a, 6);
    const Term& d = p.terms[9];
    ASSERT_EQ(d.count, 3);
    // Operands keep the order in which they were written, which matters because ties in a maximum
    // are settled by position. The first is 4, the pattern that was laid out for c.
    EXPECT_EQ(std::vector<int>(p.operands.begin() + d.first, p.operands.begin() + d.first + 3),
              (std::vector<int>{4, 5, 7}));
    // The five are indices 1, 2, 4, 5 and 7; with four named estimators and three spares they fill
    // the twelve.
    EXPECT_EQ(p.innerCount, 5);
    EXPECT_EQ(p.spareCount, 3);
}

// Inner terms are named by their formula and place there, so an edit to one
// formula renames none of the others' terms, though their indices move.
TEST(FormulaCompiler, InnerTermsAreNamedByTheirFormulaAndPlace) {
    // clang-format off
    const NamedFormula before[] = {
        {0, "a", "0.5"},
        {4, "b", R"((0.7 x words("am")))"},
        {11, "c", R"(max(words("i"), (0.5 x words("me")), v("b")))"},
    };
    // Only b differs, by one more factor. It now needs three inner terms and takes index 3, which
    // was free for one of c's terms before, so c's terms have to move up although c itself is
    // unchanged.
    const NamedFormula after[] = {
        {0, "a", "0.5"},
        {4, "b", R"((0.3 x 0.7 x words("am")))"},
        {11, "c", R"(max(words("i"), (0.5 x words("me")), v("b")))"},
    };
    // clang-format on
    // Each key with the kind of its term, in index order.
    const auto keyed = [](std::span<const NamedFormula> table) {
        EstimatorProgram p;
        std::string error;
        EXPECT_TRUE(CompileFormulas(table, 12, nullptr, p, error)) << error;
        // Indices without a formula get an empty name here, and TermKeys derives a key for them
        // from the named estimator that uses them.
        std::vector<const char*> names(12, "");
        for (const NamedFormula& f : table) names[static_cast<size_t>(f.index)] = f.name;
        const std::vector<std::string> keys = TermKeys(names, p);
        std::map<std::string, TermKind> kinds;
        for (size_t k = 0; k < keys.size(); ++k)
            if (p.user[k] >= 0) {
                // emplace reports false when the key is already there, so two terms that received
                // the same key fail here. Spares are left out of the map because they have no
                // meaningful kind.
                EXPECT_TRUE(kinds.emplace(keys[k], p.terms[k].kind).second) << keys[k];
            }
        // As many different keys as entries means that no two indices share a key, this time with
        // the spares and the named estimators counted in.
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
        return std::pair(kinds, keys);
    };
    const auto [was, keysBefore] = keyed(before);
    const auto [now, keysAfter] = keyed(after);
    // c's terms: "i", 0.5 x "me" with its operands, v("b"); operands first.
    const std::map<std::string, TermKind> c = {{"c/1", TermKind::kWords},
                                               {"c/2", TermKind::kConstant},
                                               {"c/3", TermKind::kWords},
                                               {"c/4", TermKind::kProduct},
                                               {"c/5", TermKind::kCopy}};
    // at() throws for a missing key, so a renamed term fails the test as surely as one whose kind
    // has changed.
    for (const auto& [key, kind] : c) {
        EXPECT_EQ(was.at(key), kind) << key;
        EXPECT_EQ(now.at(key), kind) << key;
    }
    // Before the edit b had two inner terms, 0.7 and the word pattern, so b/3 must not exist; the
    // added factor pushes the pattern from b/2 to b/3.
    EXPECT_EQ(was.count("b/3"), 0u);
    EXPECT_EQ(now.at("b/1"), TermKind::kConstant);  // the new 0.3
    EXPECT_EQ(now.at("b/3"), TermKind::kWords);
    EXPECT_NE(keysBefore, keysAfter);  // the layout moved
    // Twelve indices less three named estimators, three inner terms of b and five of c leave one
    // spare.
    EXPECT_EQ(std::count(keysAfter.begin(), keysAfter.end(), "< spare >/1"), 1);
}

}  // namespace
