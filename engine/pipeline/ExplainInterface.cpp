/*
 * Answers questions about an engine's last iteration and about the character it was built from.
 * Facts come from the live components, from the explanation the generators recorded, and from the
 * shared content, which also supplies source places. Items are addressed by plain numbers, and a
 * number out of range yields an empty or default answer, or -1. Generators are numbered by a
 * depth-first walk of the output tree, and several methods repeat that walk, so its order must
 * stay the same in each.
 */
#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>
#include <kova/KovaEngine.h>
#include <string>
#include <vector>

#include "estimators/EstimatorProgram.h"
#include "estimators/Estimators.h"
#include "estimators/Vocabulary.h"
#include "generation/ActionGenerators.h"
#include "generation/Explanation.h"
#include "generation/OutputNodes.h"
#include "generation/PhraseBook.h"
#include "input/InputAnalyzer.h"
#include "input/InputToken.h"
#include "memory/Indices.h"
#include "pipeline/EngineContent.h"
#include "spaces/StateSpaces.h"

namespace kova {

namespace {

// Tests the node's real type and turns a missing name into "", so callers can store the result
// without a null check.
const char* NodeLabel(const OutputNode* node) {
    if (const auto* g = dynamic_cast<const Generator*>(node)) return g->name ? g->name : "";
    if (const auto* a = dynamic_cast<const Accumulator*>(node)) return a->label ? a->label : "";
    return "";
}

const char* NodeName(const Nobject* node) { return node && node->name ? node->name : ""; }

// Null for an engine without generators. The count methods turn that into 0, and the lookups by
// number check against those counts before they dereference the recording.
Explanation* Recorded(const KovaEngine& engine) {
    return engine.generators ? &engine.generators->explanation : nullptr;
}

// The single bounds check for terms: a null result means no estimators or a number outside the
// program, and the methods on terms build on it.
const Term* TermOf(const KovaEngine& engine, int i) {
    if (!engine.estimators) return nullptr;
    const EstimatorProgram& program = engine.estimators->Program();
    if (i < 0 || static_cast<size_t>(i) >= program.terms.size()) return nullptr;
    return &program.terms[static_cast<size_t>(i)];
}

// What the engine was built from; the built-in character for an engine that
// holds none.
const kova::EngineContent& Built(const kova::EngineContent* content) {
    return content ? *content : *kova::EngineContent::BuiltIn();
}

// Collects in pre-order: a node before its children, and children in their stored order. The
// position in this list is a generator's public number. A null node fails both casts and adds
// nothing.
void Generators(const OutputNode* node, std::vector<const Generator*>& out) {
    if (const auto* g = dynamic_cast<const Generator*>(node)) out.push_back(g);
    if (const auto* a = dynamic_cast<const Accumulator*>(node))
        for (const OutputNode* child : a->children) Generators(child, out);
}

// The phrase rules the engine composes from.
const PhraseBook& Book(const KovaEngine& engine) {
    return engine.generators && engine.generators->context.book ? *engine.generators->context.book
                                                                : PhraseBook::Character();
}

const Generator* GeneratorNumbered(const KovaEngine& engine, int g) {
    std::vector<const Generator*> all;
    if (engine.generators) Generators(engine.generators->root, all);
    return g >= 0 && static_cast<size_t>(g) < all.size() ? all[static_cast<size_t>(g)] : nullptr;
}

// A mask bit as a writer wrote it: the word, or a group's first words.
std::string BitName(const Vocabulary& vocabulary, int bit) {
    // The tables are tried in turn and the first one holding the bit names it, so a special word
    // wins over a word form, and both win over a group or parser code.
    for (const VocabularyWord& w : vocabulary.SpecialWords())
        if (w.bit == bit) return w.word;
    for (const VocabularyWord& w : vocabulary.WordForms())
        if (w.bit == bit) return w.word;
    for (const WordGroup& g : vocabulary.WordGroups()) {
        if (g.bit != bit) continue;
        std::string out;
        int n = 0;
        for (const char* word : g.words) {
            // The count reaches 3 on the fourth word, so a group of exactly three is written
            // whole, while the words a, b, c, d become "a|b|c|...".
            if (n++ == 3) return out + "|...";
            out += (out.empty() ? "" : "|") + std::string(word);
        }
        return out;
    }
    for (const ParserCodeBit& c : vocabulary.ParserCodeBits())
        if (c.bit == bit) return std::string(c.table == ParserCodeTable::kRole ? "role " : "class ") + c.code;
    // Keeps an unnamed bit visible in the text: bit 70 in none of the tables reads "bit 70".
    return "bit " + std::to_string(bit);
}

// The bits a requirement's passing entry stands for.
std::vector<int> EntryBits(const EstimatorProgram& program, int entry) {
    // Entries below SingleEntries() are bit numbers themselves. Higher ones stand for a set of
    // bits, found by searching passingEntry for the same number.
    if (entry < program.SingleEntries()) return {entry};
    for (size_t s = 0; s < program.bitSets.size(); ++s) {
        if (program.passingEntry[s] != entry) continue;
        const BitSet set = program.bitSets[s];
        return {program.bits.begin() + set.first, program.bits.begin() + set.first + set.count};
    }
    // An empty list means no bit can satisfy the requirement, so the position it belongs to never
    // holds in NearestPartialMatch.
    return {};
}

}  // namespace

ExplainInterface::GeneratorFacts ExplainInterface::GeneratorAt(int g) const {
    GeneratorFacts out;
    if (const Generator* gen = GeneratorNumbered(*engine, g)) {
        out.space = gen->spacePosition;
        out.state = gen->stateIndex;
        out.gate = gen->gateEstimator;
        out.rules[0] = gen->prePhrase;
        out.rules[1] = gen->emotePhrase;
        out.rules[2] = gen->utterancePhrase;
        out.rules[3] = gen->postPhrase;
        const PhraseBook& book = Book(*engine);
        for (int k = 0; k < 4; ++k) {
            // Replaced before the name is looked up, so the number and the name reported for a
            // slot agree: a rule the book does not define is asked for as -1.
            if (!book.Defines(out.rules[k])) out.rules[k] = -1;
            out.ruleNames[k] = book.Name(out.rules[k]);
        }
    }
    return out;
}

const char* ExplainInterface::RuleName(int r) const { return Book(*engine).Name(r); }

int ExplainInterface::RuleNamed(const char* name) const { return name ? Book(*engine).Named(name) : -1; }

int ExplainInterface::SubRuleCount(int r) const {
    const PhraseBook& book = Book(*engine);
    return book.Defines(r) ? static_cast<int>(book.SubRules(r).size()) : 0;
}

// SubRuleCount is 0 for a rule the book does not define, so the check on n also keeps SubRules
// from being called with such a rule.
int ExplainInterface::SubRule(int r, int n) const {
    return n >= 0 && n < SubRuleCount(r) ? Book(*engine).SubRules(r)[static_cast<size_t>(n)] : -1;
}

namespace {

// Flattens the tree in pre-order. The generator counter is passed by reference through the whole
// recursion, so its numbers run on across branches and equal the positions that Generators gives.
void Walk(const OutputNode* node, int depth, int& generators, std::vector<ExplainInterface::TreeNode>& out) {
    if (!node) return;
    ExplainInterface::TreeNode n;
    n.depth = depth;
    n.label = NodeLabel(node);
    if (dynamic_cast<const Generator*>(node)) n.generator = generators++;
    if (const auto* a = dynamic_cast<const Accumulator*>(node)) {
        n.rule = dynamic_cast<const AccumulatorCombine*>(node) ? "all"
                 : dynamic_cast<const AccumulatorFirst*>(node) ? "first active"
                                                               : "highest";
        // Pushed before the children, so that a parent comes directly ahead of its subtree and the
        // depths alone are enough to rebuild the tree.
        out.push_back(n);
        for (const OutputNode* child : a->children) Walk(child, depth + 1, generators, out);
        return;
    }
    out.push_back(n);
}

std::vector<ExplainInterface::TreeNode> Tree(const KovaEngine& engine) {
    std::vector<ExplainInterface::TreeNode> out;
    if (engine.generators) {
        int generators = 0;
        Walk(engine.generators->root, 0, generators, out);
    }
    return out;
}

}  // namespace

int ExplainInterface::TreeSize() const { return static_cast<int>(Tree(*engine).size()); }

// The number is a position in the flattened tree, which is built anew for each call; it counts
// accumulators too, so it is not a generator number.
ExplainInterface::TreeNode ExplainInterface::TreeAt(int i) const {
    const std::vector<TreeNode> tree = Tree(*engine);
    return i >= 0 && static_cast<size_t>(i) < tree.size() ? tree[static_cast<size_t>(i)] : TreeNode{};
}

ExplainInterface::TermFacts ExplainInterface::TermAt(int i) const {
    TermFacts out;
    const Term* t = TermOf(*engine, i);
    if (!t) return out;
    // Indexed by the numeric value of TermKind, so the order here must follow that enumeration. A
    // new kind needs its name at the matching place; one past the end of the table is reported as
    // "".
    static const char* const kKinds[] = {"spare",           "constant",     "speaker",     "emote",     "words",
                                         "belief above",    "belief below", "most likely", "index set", "index empty",
                                         "index last used", "index is",     "index slot",  "copy",      "product",
                                         "maximum",         "complement"};
    const auto kind = static_cast<size_t>(t->kind);
    out.kind = kind < sizeof kKinds / sizeof *kKinds ? kKinds[kind] : "";
    out.constant = t->constant;
    out.space = t->space;
    out.state = t->state;
    out.index = t->index;
    return out;
}

// Lays the pattern over the heard line at each start, counts the positions that hold, and words
// the best fit as matched and missing parts. A term that is not a word pattern gives "".
std::string ExplainInterface::NearestPartialMatch(int i) const {
    if (!IsWordPattern(i)) return "";
    const EstimatorProgram& program = engine->estimators->Program();
    const WordPattern& pattern = program.patterns[static_cast<size_t>(TermOf(*engine, i)->detail)];
    const Vocabulary& vocabulary = Built(Content()).Vocabulary();
    // Each position of the pattern: what it asks for and its requirements.
    struct Position {
        std::string wanted;
        std::vector<std::vector<int>> allOf;
    };
    std::vector<Position> positions;
    for (int r = 0; r < pattern.count; ++r) {
        // Requirements are stored as pairs in patternSets: the entry first, then its position in
        // the pattern. With first 10 and r 2, the entry is at 14 and its position at 15.
        const size_t at = static_cast<size_t>(
            program.patternSets[static_cast<size_t>(pattern.first) + 2 * static_cast<size_t>(r) + 1]);
        // Grown on demand, since the number of positions is not known beforehand. A position that
        // no requirement mentions keeps an empty allOf and so holds on any word.
        if (positions.size() <= at) positions.resize(at + 1);
        const std::vector<int> bits =
            EntryBits(program, program.patternSets[static_cast<size_t>(pattern.first) + 2 * static_cast<size_t>(r)]);
        std::string name;
        for (const int bit : bits) name += (name.empty() ? "" : "|") + BitName(vocabulary, bit);
        Position& p = positions[at];
        // Alternatives within one requirement are joined by "|" and requirements on the same word
        // by "&": a or b, together with c, reads "a|b & c".
        p.wanted += (p.wanted.empty() ? "" : " & ") + name;
        p.allOf.push_back(bits);
    }
    const auto quoted = [](const std::string& w) { return "`" + w + "`"; };
    std::string wanted;
    for (const Position& p : positions) wanted += (wanted.empty() ? "" : " ") + quoted(p.wanted);
    const Sentence* sentence = engine->input ? &engine->input->sentence : nullptr;
    // Stays 0 without an input or tokens; the search below then never runs and the answer is "none
    // of".
    const long count = sentence && sentence->tokens ? sentence->tokenCount : 0;
    // The start where most positions hold; the earliest of equals.
    long bestStart = 0;
    std::vector<bool> best;
    int bestScore = 0;
    for (long start = 0; start < count; ++start) {
        std::vector<bool> holds(positions.size(), false);
        int score = 0;
        for (size_t p = 0; p < positions.size(); ++p) {
            const long at = start + static_cast<long>(p);
            // A pattern may hang over the end of the line. Those positions count as not held, so a
            // pattern of three words can still score 1 on the last word.
            if (at >= count) continue;
            const WordMask& mask = sentence->tokens[static_cast<size_t>(at)].mask;
            bool all = true;
            // Each requirement needs at least one of its bits in the word's mask, and the position
            // holds only when all its requirements do.
            for (const std::vector<int>& anyOf : positions[p].allOf) {
                bool any = false;
                for (const int bit : anyOf) any = any || mask.Test(bit);
                all = all && any;
            }
            holds[p] = all;
            score += all ? 1 : 0;
        }
        // Strictly greater, so the earliest start wins a tie. Until some position holds, best
        // stays empty, and the return for a score of 0 below keeps it from being indexed in that
        // state.
        if (score > bestScore) {
            bestScore = score;
            bestStart = start;
            best = holds;
        }
    }
    if (bestScore == 0) return "none of " + wanted + " matched on the line";
    // Past this return at least one position held and at least one did not, so neither the matched
    // nor the missing list is empty.
    if (bestScore == static_cast<int>(positions.size())) return "all of " + wanted + " matched";
    // Joins as in prose: "a", "a and b", "a, b and c".
    const auto list = [](const std::vector<std::string>& items) {
        std::string out;
        for (size_t n = 0; n < items.size(); ++n)
            out += (n == 0 ? "" : n + 1 == items.size() ? " and " : ", ") + items[n];
        return out;
    };
    std::vector<std::string> matched, missing;
    // firstHeld starts past the end so that the first held position lowers it; lastHeld is simply
    // overwritten as p rises.
    size_t firstHeld = positions.size(), lastHeld = 0;
    for (size_t p = 0; p < positions.size(); ++p) {
        if (!best[p]) continue;
        matched.push_back(quoted(sentence->tokens[static_cast<size_t>(bestStart) + p].word.c_str()));
        firstHeld = std::min(firstHeld, p);
        lastHeld = p;
    }
    bool before = false, between = false, after = false;
    for (size_t p = 0; p < positions.size(); ++p) {
        if (best[p]) continue;
        // What is missing is shown as the pattern asks for it, whereas the matched list shows the
        // words actually heard.
        missing.push_back(quoted(positions[p].wanted));
        (p < firstHeld ? before : p > lastHeld ? after : between) = true;
    }
    // One side named when every missing word is on it.
    const bool several = matched.size() > 1;
    std::string where = " around them";
    // With positions 1 and 2 of four held and 0 missing, the text says "before them"; if 3 is
    // missing too, two sides are set and "around them" stays. A single matched word has nothing
    // between it and itself, so that branch needs no wording for one.
    if (static_cast<int>(before) + static_cast<int>(between) + static_cast<int>(after) == 1)
        where = between  ? (several ? " between them" : "")
                : before ? (several ? " before them" : " before it")
                         : (several ? " after them" : " after it");
    return list(matched) + " matched, " + list(missing) + " missing" + where + " (the pattern: " + wanted + ")";
}

int ExplainInterface::GeneratorCount() const {
    std::vector<const Generator*> all;
    if (engine->generators) Generators(engine->generators->root, all);
    return static_cast<int>(all.size());
}

// Uses the same walk as GeneratorCount, so numbers from 0 up to that count are valid here. An
// unnamed generator gives "", as does a number out of range.
const char* ExplainInterface::GeneratorLabel(int g) const {
    std::vector<const Generator*> all;
    if (engine->generators) Generators(engine->generators->root, all);
    return g >= 0 && static_cast<size_t>(g) < all.size() && all[static_cast<size_t>(g)]->name
               ? all[static_cast<size_t>(g)]->name
               : "";
}

int ExplainInterface::ChoiceCount() const { return static_cast<int>(Built(Content()).Choices().sites.size()); }

// Choices belong to the content and not to the engine, so engines built from the same content
// share their numbering.
int ExplainInterface::ChoiceRule(int c) const {
    return c >= 0 && c < ChoiceCount() ? Built(Content()).Choices().sites[static_cast<size_t>(c)].rule : -1;
}

int ExplainInterface::ChoiceAlternatives(int c) const {
    return c >= 0 && c < ChoiceCount() ? Built(Content()).Choices().sites[static_cast<size_t>(c)].alternatives : 0;
}

// The pointer leads into the content's own choice table, not into a temporary, so it lasts as long
// as that content does.
const char* ExplainInterface::ChoiceAlternativeText(int c, int a) const {
    if (c < 0 || c >= ChoiceCount()) return "";
    const std::vector<std::string>& texts = Built(Content()).Choices().sites[static_cast<size_t>(c)].texts;
    return a >= 0 && static_cast<size_t>(a) < texts.size() ? texts[static_cast<size_t>(a)].c_str() : "";
}

ExplainInterface::ExplainInterface(KovaEngine& e) : engine(&e) {}

int ExplainInterface::PathLength() const {
    Explanation* x = Recorded(*engine);
    return x ? static_cast<int>(x->Steps().size()) : 0;
}

ExplainInterface::Step ExplainInterface::PathAt(int i) const {
    Step out;
    // PathLength is 0 when nothing was recorded, so passing this check also means that Recorded is
    // not null.
    if (i < 0 || i >= PathLength()) return out;
    const Explanation::Step& s = Recorded(*engine)->Steps()[static_cast<size_t>(i)];
    out.depth = s.depth;
    out.label = NodeLabel(s.node);
    out.activation = s.activation;
    if (const auto* g = dynamic_cast<const Generator*>(s.node)) {
        out.generator = true;
        out.space = g->spacePosition;
        out.state = g->stateIndex;
        // The belief and the gate's value are read from the live engine, while the activation
        // above is the recorded one. Ask before the next iteration changes them if they are to
        // belong together.
        out.belief = g->space->belief.At(0, g->stateIndex);
        out.gate = g->gateEstimator;
        out.gateValue = *g->gate;
        std::vector<const Generator*> all;
        Generators(engine->generators->root, all);
        // Searches the walk's list for the same node, so the number can be handed to GeneratorAt
        // or GeneratorSource.
        for (size_t k = 0; k < all.size(); ++k)
            if (all[k] == g) out.number = static_cast<int>(k);
        return out;
    }
    // Generators have returned by now, so the step is read as an accumulator, and any type other
    // than the two tested is called "highest".
    const auto* a = dynamic_cast<const Accumulator*>(s.node);
    if (dynamic_cast<const AccumulatorCombine*>(s.node))
        out.rule = "all";
    else if (dynamic_cast<const AccumulatorFirst*>(s.node))
        out.rule = "first active";
    else
        out.rule = "highest";
    if (s.runnerUp) {
        out.runnerUp = NodeLabel(s.runnerUp);
        out.runnerUpActivation = s.runnerUpActivation;
        // Walks the children up to the selected one. With children A, B, C and C selected,
        // runner-up A is marked as earlier; with A selected the loop ends at once and the mark
        // stays off.
        for (const OutputNode* child : a->children) {
            if (child == a->selected) break;
            if (child == s.runnerUp) out.runnerUpEarlier = true;
        }
    }
    return out;
}

int ExplainInterface::DrawCount() const {
    Explanation* x = Recorded(*engine);
    return x ? static_cast<int>(x->Draws().size()) : 0;
}

ExplainInterface::Draw ExplainInterface::DrawAt(int i) const {
    Draw out;
    if (i < 0 || i >= DrawCount()) return out;
    static const char* const kRoles[] = {"pre", "emote", "utterance", "post"};
    Explanation& recorded = *Recorded(*engine);
    const Explanation::Draw& d = recorded.Draws()[static_cast<size_t>(i)];
    // Any kind other than Phrase and Choice is reported as Chance.
    out.kind = d.kind == Explanation::DrawKind::Phrase   ? Draw::Phrase
               : d.kind == Explanation::DrawKind::Choice ? Draw::Choice
                                                         : Draw::Chance;
    out.rule = d.rule;
    out.ruleName = Book(*engine).Name(d.rule);
    out.step = d.step;
    out.depth = d.depth;
    // The recorded part number is translated through ofPart into a choice number that the Choice
    // methods accept. A part outside the table leaves the field at its default.
    if (out.kind == Draw::Choice && d.part >= 0 &&
        static_cast<size_t>(d.part) < Built(Content()).Choices().ofPart.size())
        out.choice = Built(Content()).Choices().ofPart[static_cast<size_t>(d.part)];
    // In a phrase draw the alternative field holds the slot and not a picked option: 2 means the
    // role "utterance". In other draws it is the option taken, reported with the number of
    // options.
    if (out.kind == Draw::Phrase && d.alternative >= 0 && d.alternative < 4)
        out.role = kRoles[d.alternative];
    else {
        out.alternative = d.alternative;
        out.alternatives = d.alternatives;
    }
    out.text = recorded.Text(d);
    return out;
}

int ExplainInterface::ChangeCount() const {
    const Explanation* x = Recorded(*engine);
    return x ? static_cast<int>(x->Changes().size()) : 0;
}

ExplainInterface::Change ExplainInterface::ChangeAt(int i) const {
    Change out;
    if (i < 0 || i >= ChangeCount()) return out;
    const Explanation::Change& c = Recorded(*engine)->Changes()[static_cast<size_t>(i)];
    // The meaning of target depends on the kind: a space number for a forced state, an index
    // number otherwise. Returning here keeps the two sets of fields from mixing.
    if (c.kind == Explanation::ChangeKind::ForcedState) {
        out.forcedState = true;
        out.space = c.target;
        out.state = c.state;
        return out;
    }
    out.index = c.target;
    // A negative target turns into a huge unsigned value and fails the comparison, so one test
    // covers both ends of the range.
    if (engine->indices && static_cast<size_t>(c.target) < engine->indices->size())
        out.indexName = (*engine->indices)[static_cast<size_t>(c.target)].name;
    out.before = NodeName(c.before);
    out.after = NodeName(c.after);
    return out;
}

bool ExplainInterface::Truncated() const {
    Explanation* x = Recorded(*engine);
    return x && x->Truncated();
}

// The first binding for the space and state is the one reported; -1 means that no estimator feeds
// the state.
int ExplainInterface::EvidenceEstimator(int s, int k) const {
    if (!engine->spaces) return -1;
    for (const EvidenceBinding& b : engine->spaces->Bindings())
        if (b.space == s && b.state == k) return b.estimator;
    return -1;
}

int ExplainInterface::OperandCount(int i) const {
    const Term* t = TermOf(*engine, i);
    if (!t) return 0;
    // A copy or complement keeps its one operand in the term's own field a, where a negative value
    // means none. Products and maxima keep a run in the program's shared operand list.
    if (t->kind == TermKind::kCopy || t->kind == TermKind::kComplement) return t->a >= 0 ? 1 : 0;
    if (t->kind == TermKind::kProduct || t->kind == TermKind::kMaximum) return t->count;
    return 0;
}

int ExplainInterface::Operand(int i, int n) const {
    const Term* t = TermOf(*engine, i);
    if (!t || n < 0 || n >= OperandCount(i)) return -1;
    if (t->kind == TermKind::kCopy || t->kind == TermKind::kComplement) return t->a;
    // Operands of a term lie side by side from first: with first 20, operand 2 is at 22.
    return engine->estimators->Program().operands[static_cast<size_t>(t->first) + static_cast<size_t>(n)];
}

bool ExplainInterface::IsWordPattern(int i) const {
    const Term* t = TermOf(*engine, i);
    return t && t->kind == TermKind::kWords;
}

std::string ExplainInterface::MatchedWords(int i) const {
    if (!IsWordPattern(i) || !engine->input) return "";
    // The word that the estimator's match begins on; without one there is nothing to quote.
    const InputToken* first = engine->estimators->At(i).token;
    const Sentence& sentence = engine->input->sentence;
    if (!first || !sentence.tokens) return "";
    // The distance from the sentence's first token is the word's position in the line; a token
    // three places on gives 3. The pattern's positions are added to this start.
    const long start = first - sentence.tokens.get();
    if (start < 0 || start >= sentence.tokenCount) return "";
    const EstimatorProgram& program = engine->estimators->Program();
    const WordPattern& pattern = program.patterns[static_cast<size_t>(TermOf(*engine, i)->detail)];
    std::string words;
    long last = -1;  // an all-of position holds several requirements on one word
    for (int r = 0; r < pattern.count; ++r) {
        const long at =
            start + program.patternSets[static_cast<size_t>(pattern.first) + 2 * static_cast<size_t>(r) + 1];
        // Only the position just before is remembered, so a word is quoted once as long as the
        // requirements on it are stored next to each other.
        if (at >= sentence.tokenCount || at == last) continue;
        last = at;
        if (!words.empty()) words += ' ';
        words += sentence.tokens[static_cast<size_t>(at)].word;
    }
    return words;
}

// Built from the tokens and not from the typed text, so words are parted by single spaces whatever
// the spacing was.
std::string ExplainInterface::HeardLine() const {
    if (!engine->input || !engine->input->sentence.tokens) return "";
    const Sentence& sentence = engine->input->sentence;
    std::string line;
    for (long t = 0; t < sentence.tokenCount; ++t) {
        if (!line.empty()) line += ' ';
        line += sentence.tokens[static_cast<size_t>(t)].word.c_str();
    }
    return line;
}

namespace {

std::string At(const kova::content::Place& p) {
    return p.file.empty() || p.line <= 0 ? "" : p.file + ":" + std::to_string(p.line);
}

}  // namespace

std::string ExplainInterface::EstimatorSource(int i) const {
    const kova::content::Character* c = Content() ? &Content()->Character() : nullptr;
    if (!c || !engine->estimators) return "";
    const EstimatorProgram& program = engine->estimators->Program();
    // The program's user table leads from a term to the character's estimator row. A term outside
    // the table or without an owner has no source of its own and gives "".
    const int owner =
        i >= 0 && static_cast<size_t>(i) < program.user.size() ? program.user[static_cast<size_t>(i)] : -1;
    const kova::content::EstimatorRow* row = owner >= 0 ? c->EstimatorAt(owner) : nullptr;
    return row ? At(row->at) : "";
}

std::string ExplainInterface::SpaceSource(int s) const {
    const kova::content::Character* c = Content() ? &Content()->Character() : nullptr;
    if (!c || !engine->spaces || s < 0 || s >= DataInterface::kSpaceCount) return "";
    // The space is matched by name, so the character's rows may stand in a different order from
    // the engine's spaces.
    const int row = c->SpaceIndex(DataInterface(*engine).SpaceName(s));
    return row >= 0 ? At(c->spaces[static_cast<size_t>(row)].at) : "";
}

std::string ExplainInterface::StateSource(int s, int k) const {
    const kova::content::Character* c = Content() ? &Content()->Character() : nullptr;
    if (!c || !engine->spaces || s < 0 || s >= DataInterface::kSpaceCount) return "";
    const int row = c->SpaceIndex(DataInterface(*engine).SpaceName(s));
    if (row < 0) return "";
    const kova::content::SpaceRow& space = c->spaces[static_cast<size_t>(row)];
    // Unlike the space, the state is taken by number, so the row's states must be in the engine's
    // order.
    return k >= 0 && static_cast<size_t>(k) < space.states.size() ? At(space.states[static_cast<size_t>(k)].at) : "";
}

std::string ExplainInterface::RuleSource(int rule) const {
    const kova::content::Character* c = Content() ? &Content()->Character() : nullptr;
    const kova::content::PhraseRow* row = c ? c->Phrase(rule) : nullptr;
    return row ? At(row->at) : "";
}

std::string ExplainInterface::GeneratorSource(int g) const {
    const kova::content::Character* c = Content() ? &Content()->Character() : nullptr;
    if (!c || g < 0) return "";
    // Relies on the content listing its generators in the same order as the walk in Generators; if
    // the two differ, a number points at the wrong line.
    const std::vector<const kova::content::GeneratorRow*> rows = c->GeneratorsInTreeOrder();
    return static_cast<size_t>(g) < rows.size() ? At(rows[static_cast<size_t>(g)]->at) : "";
}

std::string ExplainInterface::NodeSource(const char* name) const {
    const kova::content::Character* c = Content() ? &Content()->Character() : nullptr;
    if (!c || !name) return "";
    for (const kova::content::NodeRow& row : c->nodes)
        if (row.name == name) return At(row.at);
    return "";
}

std::string ExplainInterface::SourceLine(const std::string& file, int line) const {
    const kova::content::Character* c = Content() ? &Content()->Character() : nullptr;
    if (!c || line < 1) return "";
    for (const kova::content::SourceFile& f : c->sources) {
        if (f.name != file) continue;
        size_t start = 0;
        for (int n = 1; n < line; ++n) {
            start = f.text.find('\n', start);
            if (start == std::string::npos) return "";
            ++start;
        }
        // On a last line without a line break find returns npos; the length is then far too large,
        // and substr cuts it off at the end of the text.
        return f.text.substr(start, f.text.find('\n', start) - start);
    }
    return "";
}

}  // namespace kova
