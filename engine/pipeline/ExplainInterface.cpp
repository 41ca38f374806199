#include <kova/ExplainInterface.h>
#include <kova/KovaEngine.h>
#include <vector>

#include "estimators/EstimatorProgram.h"
#include "estimators/Estimators.h"
#include "generation/ActionGenerators.h"
#include "generation/Explanation.h"
#include "generation/OutputNodes.h"
#include "generation/PhraseBook.h"
#include "input/InputAnalyzer.h"
#include "input/InputToken.h"
#include "memory/Indices.h"
#include "spaces/StateSpaces.h"

namespace {

const char* NodeLabel(const OutputNode* node) {
    if (const auto* g = dynamic_cast<const Generator*>(node)) return g->name ? g->name : "";
    if (const auto* a = dynamic_cast<const Accumulator*>(node)) return a->label ? a->label : "";
    return "";
}

const char* NodeName(const Nobject* node) { return node && node->name ? node->name : ""; }

const Explanation* Recorded(const KovaEngine& engine) {
    return engine.generators ? &engine.generators->explanation : nullptr;
}

const Term* TermOf(const KovaEngine& engine, int i) {
    if (!engine.estimators) return nullptr;
    const EstimatorProgram& program = engine.estimators->Program();
    if (i < 0 || static_cast<size_t>(i) >= program.terms.size()) return nullptr;
    return &program.terms[static_cast<size_t>(i)];
}

// The book's choices, and for each part the choice it is (-1 for others):
// content, the same for every engine of the process.
struct ChoiceTable {
    std::vector<PhraseBook::ChoiceSite> sites = PhraseBook::Character().Choices();
    std::vector<int> ofPart;
    ChoiceTable() {
        for (size_t c = 0; c < sites.size(); ++c) {
            const size_t part = static_cast<size_t>(sites[c].part);
            if (ofPart.size() <= part) ofPart.resize(part + 1, -1);
            ofPart[part] = static_cast<int>(c);
        }
    }
};

const ChoiceTable& Choices() {
    static const ChoiceTable table;
    return table;
}

void Generators(const OutputNode* node, std::vector<const Generator*>& out) {
    if (const auto* g = dynamic_cast<const Generator*>(node)) out.push_back(g);
    if (const auto* a = dynamic_cast<const Accumulator*>(node))
        for (const OutputNode* child : a->children) Generators(child, out);
}

}  // namespace

int ExplainInterface::GeneratorCount() const {
    std::vector<const Generator*> all;
    if (engine->generators) Generators(engine->generators->root, all);
    return static_cast<int>(all.size());
}

const char* ExplainInterface::GeneratorLabel(int g) const {
    std::vector<const Generator*> all;
    if (engine->generators) Generators(engine->generators->root, all);
    return g >= 0 && static_cast<size_t>(g) < all.size() && all[static_cast<size_t>(g)]->name
               ? all[static_cast<size_t>(g)]->name
               : "";
}

int ExplainInterface::ChoiceCount() const { return static_cast<int>(Choices().sites.size()); }

int ExplainInterface::ChoiceRule(int c) const {
    return c >= 0 && c < ChoiceCount() ? Choices().sites[static_cast<size_t>(c)].rule : -1;
}

int ExplainInterface::ChoiceAlternatives(int c) const {
    return c >= 0 && c < ChoiceCount() ? Choices().sites[static_cast<size_t>(c)].alternatives : 0;
}

ExplainInterface::ExplainInterface(KovaEngine& e) : engine(&e) {}

int ExplainInterface::PathLength() const {
    const Explanation* x = Recorded(*engine);
    return x ? static_cast<int>(x->steps.size()) : 0;
}

ExplainInterface::Step ExplainInterface::PathAt(int i) const {
    Step out;
    if (i < 0 || i >= PathLength()) return out;
    const Explanation::Step& s = Recorded(*engine)->steps[static_cast<size_t>(i)];
    out.depth = s.depth;
    out.label = NodeLabel(s.node);
    out.activation = s.activation;
    if (const auto* g = dynamic_cast<const Generator*>(s.node)) {
        out.generator = true;
        out.space = g->spacePosition;
        out.state = g->stateIndex;
        out.belief = g->space->belief.At(0, g->stateIndex);
        out.gate = g->gateEstimator;
        out.gateValue = *g->gate;
        return out;
    }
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
        for (const OutputNode* child : a->children) {
            if (child == a->selected) break;
            if (child == s.runnerUp) out.runnerUpEarlier = true;
        }
    }
    return out;
}

int ExplainInterface::DrawCount() const {
    const Explanation* x = Recorded(*engine);
    return x ? static_cast<int>(x->draws.size()) : 0;
}

ExplainInterface::Draw ExplainInterface::DrawAt(int i) const {
    Draw out;
    if (i < 0 || i >= DrawCount()) return out;
    static const char* const kRoles[] = {"pre", "emote", "utterance", "post"};
    const Explanation::Draw& d = Recorded(*engine)->draws[static_cast<size_t>(i)];
    out.kind = d.kind == Explanation::DrawKind::Phrase   ? Draw::Phrase
               : d.kind == Explanation::DrawKind::Choice ? Draw::Choice
                                                         : Draw::Chance;
    out.rule = d.rule;
    out.step = d.step;
    out.depth = d.depth;
    if (out.kind == Draw::Choice && d.part >= 0 && static_cast<size_t>(d.part) < Choices().ofPart.size())
        out.choice = Choices().ofPart[static_cast<size_t>(d.part)];
    if (out.kind == Draw::Phrase && d.alternative >= 0 && d.alternative < 4)
        out.role = kRoles[d.alternative];
    else {
        out.alternative = d.alternative;
        out.alternatives = d.alternatives;
    }
    out.text = d.text;
    return out;
}

int ExplainInterface::ChangeCount() const {
    const Explanation* x = Recorded(*engine);
    return x ? static_cast<int>(x->changes.size()) : 0;
}

ExplainInterface::Change ExplainInterface::ChangeAt(int i) const {
    Change out;
    if (i < 0 || i >= ChangeCount()) return out;
    const Explanation::Change& c = Recorded(*engine)->changes[static_cast<size_t>(i)];
    if (c.kind == Explanation::ChangeKind::ForcedState) {
        out.forcedState = true;
        out.space = c.target;
        out.state = c.state;
        return out;
    }
    out.index = c.target;
    if (engine->indices && static_cast<size_t>(c.target) < engine->indices->size())
        out.indexName = (*engine->indices)[static_cast<size_t>(c.target)].name;
    out.before = NodeName(c.before);
    out.after = NodeName(c.after);
    return out;
}

bool ExplainInterface::Truncated() const {
    const Explanation* x = Recorded(*engine);
    return x && x->truncated;
}

int ExplainInterface::EvidenceEstimator(int s, int k) const {
    if (!engine->spaces) return -1;
    for (const EvidenceBinding& b : engine->spaces->Bindings())
        if (b.space == s && b.state == k) return b.estimator;
    return -1;
}

int ExplainInterface::OperandCount(int i) const {
    const Term* t = TermOf(*engine, i);
    if (!t) return 0;
    if (t->kind == TermKind::kCopy || t->kind == TermKind::kComplement) return t->a >= 0 ? 1 : 0;
    if (t->kind == TermKind::kProduct || t->kind == TermKind::kMaximum) return t->count;
    return 0;
}

int ExplainInterface::Operand(int i, int n) const {
    const Term* t = TermOf(*engine, i);
    if (!t || n < 0 || n >= OperandCount(i)) return -1;
    if (t->kind == TermKind::kCopy || t->kind == TermKind::kComplement) return t->a;
    return engine->estimators->Program().operands[static_cast<size_t>(t->first + n)];
}

bool ExplainInterface::IsWordPattern(int i) const {
    const Term* t = TermOf(*engine, i);
    return t && t->kind == TermKind::kWords;
}

std::string ExplainInterface::MatchedWords(int i) const {
    if (!IsWordPattern(i) || !engine->input) return "";
    const InputToken* first = engine->estimators->At(i).token;
    const Sentence& sentence = engine->input->sentence;
    if (!first || !sentence.tokens) return "";
    const long start = first - sentence.tokens.get();
    if (start < 0 || start >= sentence.tokenCount) return "";
    const EstimatorProgram& program = engine->estimators->Program();
    const WordPattern& pattern = program.patterns[static_cast<size_t>(TermOf(*engine, i)->detail)];
    std::string words;
    long last = -1;  // an all-of position holds several requirements on one word
    for (int r = 0; r < pattern.count; ++r) {
        const long at = start + program.patternSets[static_cast<size_t>(pattern.first + 2 * r + 1)];
        if (at >= sentence.tokenCount || at == last) continue;
        last = at;
        if (!words.empty()) words += ' ';
        words += sentence.tokens[static_cast<size_t>(at)].word;
    }
    return words;
}
