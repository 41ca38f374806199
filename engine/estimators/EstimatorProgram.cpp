#include "estimators/EstimatorProgram.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "estimators/Estimators.h"
#include "input/InputAnalyzer.h"
#include "input/InputToken.h"
#include "memory/Indices.h"

namespace kova {

namespace {

uint8_t ClassBit(NodeClass c) { return static_cast<uint8_t>(1u << static_cast<unsigned>(c)); }

// The class a node belongs to among those formulas test, as a NodeClass bit.
// They all derive from Nobject alone, so a node is of one of them at most.
uint8_t ClassesOf(const Nobject* node) {
    if (!node) return 0;
    if (As<Nrelation>(node)) return ClassBit(NodeClass::kNrelation);
    if (As<Nentity>(node)) return ClassBit(NodeClass::kNentity);
    if (As<Nevent>(node)) return ClassBit(NodeClass::kNevent);
    if (As<Nattribute>(node)) return ClassBit(NodeClass::kNattribute);
    if (As<Nthing>(node)) return ClassBit(NodeClass::kNthing);
    if (As<Nquest>(node)) return ClassBit(NodeClass::kNquest);
    return 0;
}

// The node reference the step names; the node is known to be of its class.
const Nobject* FieldOf(const Nobject* node, FieldStep step) {
    switch (step.nodeClass) {
        case NodeClass::kNrelation: {
            const Nrelation* r = static_cast<const Nrelation*>(node);
            return step.field == NodeField::kSubject ? static_cast<const Nobject*>(r->subject) : r->evaluation;
        }
        case NodeClass::kNevent: {
            const Nevent* e = static_cast<const Nevent*>(node);
            if (step.field == NodeField::kAction) return e->action;
            return step.field == NodeField::kAgent ? static_cast<const Nobject*>(e->agent) : e->evaluation;
        }
        case NodeClass::kNentity: {
            const Nentity* e = static_cast<const Nentity*>(node);
            return step.field == NodeField::kPronoun ? static_cast<const Nobject*>(e->pronoun) : e->evaluation;
        }
        case NodeClass::kNthing: {
            const Nthing* t = static_cast<const Nthing*>(node);
            if (step.field == NodeField::kPronoun) return t->pronoun;
            return step.field == NodeField::kEvaluation ? static_cast<const Nobject*>(t->evaluation) : t->further;
        }
        case NodeClass::kNquest:
            return static_cast<const Nquest*>(node)->evaluation;
        case NodeClass::kNattribute:
            break;
    }
    return nullptr;
}

// What one run reads besides the estimators, gathered once.
class Evaluator {
public:
    static constexpr int kMaxWords = Sentence::kCapacity / 64;

    // With build false, the tables in passing already hold this sentence.
    // The body fills mostLikely and classes (with -1) before any read.
    // cppcheck-suppress uninitMemberVar
    Evaluator(const EstimatorProgram& p, const EstimatorInputs& in, uint64_t* table, bool build)
        : program(p), inputs(in), passing(table) {
        const int n = std::min(inputs.tokenCount, Sentence::kCapacity);
        words = (n + 63) / 64;
        if (build) BuildWordTables(n);

        if (inputs.indices) indexCount = std::min(static_cast<int>(inputs.indices->size()), int{kIndexCount});
        for (int& m : mostLikely) m = -1;
        for (int& c : classes) c = -1;
    }

    // Which tokens carry each mask bit, then which pass each larger bit set:
    // a word pattern then tests every start position at once.
    void BuildWordTables(int n) {
        const size_t stride = static_cast<size_t>(program.passingStride);
        const int single = program.SingleEntries();
        for (int j = 0; j < words; ++j) {
            if (single == WordMask::kInlineBits)
                std::fill_n(passing + j * stride, WordMask::kInlineBits, uint64_t{0});
            else
                std::fill_n(passing + j * stride, single, uint64_t{0});
        }
        for (int i = 0; i < n; ++i) {
            uint64_t* carriers = passing + (i / 64) * stride;
            const uint64_t position = uint64_t{1} << (i % 64);
            const WordMask& mask = inputs.tokens[i].mask;
            // Bits past the vocabulary (an analyser's own words) no formula reads.
            const uint32_t* w = mask.words();
            const int end = std::min(mask.WordCount(), program.maskWords);
            if (end == WordMask::kInlineWords)
                CarryBits<WordMask::kInlineWords>(w, end, carriers, position);
            else
                CarryBits<0>(w, end, carriers, position);
        }
        const uint16_t* pair = program.setBits.data();
        const size_t pairs = program.setBits.size() / 2;
        for (int j = 0; j < words; ++j) {
            uint64_t* row = passing + j * stride;
            size_t q = 0;
            for (; q < static_cast<size_t>(program.firstBits); ++q) row[pair[2 * q]] = row[pair[2 * q + 1]];
            for (; q < pairs; ++q) row[pair[2 * q]] |= row[pair[2 * q + 1]];
        }
    }

    // N: the word count when fixed, 0 when it is count.
    template <int N>
    static void CarryBits(const uint32_t* w, int count, uint64_t* carriers, uint64_t position) {
        for (int m = 0; m < (N ? N : count); ++m)
            for (uint32_t b = w[m]; b; b &= b - 1) carriers[m * 32 + std::countr_zero(b)] |= position;
    }

    const EstimatorInputs& Inputs() const { return inputs; }

    bool Passes(const WordMask& mask, BitSet set) const {
        const uint16_t* bit = program.bits.data() + set.first;
        for (int i = 0; i < set.count; ++i)
            if ((mask.Word(bit[i] / 32) >> (bit[i] % 32)) & 1u) return true;
        return false;
    }

    // The first token of the lowest match of count (passing entry, offset)
    // pairs, or null.
    [[gnu::always_inline]] InputToken* Match(const uint16_t* pairs, int count) const {
        if (words == 1) [[likely]] {
            uint64_t starts = passing[pairs[0]] >> pairs[1];
            for (int r = 1; r < count; ++r) starts &= passing[pairs[2 * r]] >> pairs[2 * r + 1];
            return starts ? &inputs.tokens[std::countr_zero(starts)] : nullptr;
        }
        return MatchLong(pairs, count);
    }

    InputToken* MatchLong(const uint16_t* pairs, int count) const {
        // Positions past the end carry no bits, so no match runs off the
        // sentence; a shift pulls in the next word's low positions.
        const size_t sets = static_cast<size_t>(program.passingStride);
        uint64_t starts[kMaxWords];
        for (int j = 0; j < words; ++j) starts[j] = ~uint64_t{0};
        for (int r = 0; r < count; ++r) {
            const uint16_t set = pairs[2 * r];
            const int offset = pairs[2 * r + 1];
            for (int j = 0; j < words; ++j) {
                uint64_t shifted = passing[static_cast<size_t>(j) * sets + set] >> offset;
                if (offset && j + 1 < words)
                    shifted |= passing[static_cast<size_t>(j + 1) * sets + set] << (64 - offset);
                starts[j] &= shifted;
            }
        }
        for (int j = 0; j < words; ++j)
            if (starts[j]) return &inputs.tokens[j * 64 + std::countr_zero(starts[j])];
        return nullptr;
    }

    // A space or state that does not exist reads as belief 0.
    float Belief(int s, int k) const {
        return s < kSpaceCount && k < view.stateCounts[s] && view.rows[s] ? view.rows[s][k] : 0.0f;
    }

    // The rule of Matrix::IndexOfMax (from 0.0 at state 0, moving on only to
    // a strictly greater entry), worked out once per space and run.
    bool MostLikely(int s, int k) {
        if (s >= kSpaceCount) return k == 0;
        if (mostLikely[s] < 0) {
            float best = 0.0f;
            int index = 0;
            const float* row = view.rows[s];
            for (int c = 0, count = row ? view.stateCounts[s] : 0; c < count; ++c) {
                const float entry = row[c];
                const bool greater = entry > best;
                index = greater ? c : index;
                best = greater ? entry : best;
            }
            mostLikely[s] = index;
        }
        return mostLikely[s] == k;
    }

    const Nobject* Node(int x) const {
        return x < indexCount ? (*inputs.indices)[static_cast<size_t>(x)].current : nullptr;
    }

    // Node kinds are worked out once per index and run.
    bool Is(int x, NodeClass c) {
        if (x >= indexCount) return false;
        if (classes[x] < 0) classes[x] = ClassesOf(Node(x));
        return classes[x] & ClassBit(c);
    }

    float Slot(int x, const SlotTest& test) {
        float value = 0.0f;
        const Nobject* node = Node(x);
        if (!node) return value;
        const Nobject* wanted = test.node ? *test.node : nullptr;
        for (int i = 0; i < test.stepCount; ++i) {
            if (!Is(x, test.steps[i].nodeClass)) continue;
            const Nobject* field = FieldOf(node, test.steps[i]);
            if (!field) break;
            if (test.follows) {
                if (!(ClassesOf(field) & ClassBit(test.then.nodeClass))) break;
                field = FieldOf(field, test.then);
                if (!field) break;
            }
            value = field == wanted ? 1.0f : 0.0f;
        }
        return value;
    }

private:
    const EstimatorProgram& program;
    const EstimatorInputs& inputs;
    uint64_t* passing;
    int words = 0;  // 64-token words in use
    int indexCount = 0;
    int classes[kIndexCount];
    static constexpr int kSpaceCount = BeliefView::kSpaceCount;
    static inline const BeliefView kNoBeliefs{};
    const BeliefView& view = inputs.beliefs ? *inputs.beliefs : kNoBeliefs;
    int mostLikely[kSpaceCount];
};

// Evaluates terms straight into the estimators: a term reads its operands'
// values and tokens there (a copy of a later estimator its previous value).
// Given the work of an update, every term whose value or token changes puts
// its users in the work's queue, each once, at its depth.
template <bool Incremental>
class Machine {
public:
    Machine(const EstimatorProgram& p, Evaluator& e, Estimator* out, EstimatorWork* w = nullptr,
            bool wordsKnown = false)
        : program(p),
          eval(e),
          est(out),
          stale(w ? w->stale.data() : nullptr),
          queue(w ? w->queue.data() : nullptr),
          queueEnd(w ? w->queueEnd.data() : nullptr),
          changed(w ? w->changed.data() : nullptr),
          wordsUnchanged(wordsKnown) {}

    // A queued inner term, from its entry in the code.
    void EvalQueued(int k) {
        stale[k] = 0;
        const EstimatorProgram::Placement at = program.placements[static_cast<size_t>(k)];
        const uint16_t* pc = program.code.data() + at.code;
        switch (at.kind) {
            case TermKind::kProduct:
                return Product(k, pc + 2, pc[1]);
            case TermKind::kMaximum:
                return Maximum(k, pc + 2, pc[1]);
            case TermKind::kCopy:
                return Set(k, est[pc[1]].value, nullptr);
            case TermKind::kComplement:
                return Complement(k, pc[1]);
            default:
                return;
        }
    }

    // One term, read from the table.
    void Eval(int k) {
        const Term& t = program.terms[static_cast<size_t>(k)];
        switch (t.kind) {
            case TermKind::kInert:
                break;
            case TermKind::kWords: {
                const WordPattern& pattern = program.patterns[static_cast<size_t>(t.detail)];
                Words(k, program.patternSets.data() + pattern.first, pattern.count);
                break;
            }
            case TermKind::kProduct:
                Product(k, program.operands.data() + t.first, t.count);
                break;
            case TermKind::kMaximum:
                Maximum(k, program.operands.data() + t.first, t.count);
                break;
            case TermKind::kCopy:
                Set(k, est[t.a].value, nullptr);
                break;
            case TermKind::kComplement:
                Complement(k, t.a);
                break;
            default:
                Set(k, Leaf(t), nullptr);
                break;
        }
    }

    // A batch from the code: one dispatch for all its terms, and for the
    // common arities loops of a fixed length, whose ends are predictable.
    void EvalAll(const Batch& b, const uint16_t* pc) {
        const int n = b.count;
        switch (b.kind) {
            case TermKind::kInert:
                break;
            case TermKind::kWords:
                if (wordsUnchanged) return;
                switch (b.arity) {
                    case 1:
                        return EvalWords<1>(pc, n);
                    case 2:
                        return EvalWords<2>(pc, n);
                    default:
                        return EvalWords<0>(pc, n);
                }
            case TermKind::kProduct:
                switch (b.arity) {
                    case 2:
                        return EvalChain<TermKind::kProduct, 2>(pc, n);
                    case 3:
                        return EvalChain<TermKind::kProduct, 3>(pc, n);
                    default:
                        return EvalChain<TermKind::kProduct, 0>(pc, n);
                }
            case TermKind::kMaximum:
                switch (b.arity) {
                    case 2:
                        return EvalChain<TermKind::kMaximum, 2>(pc, n);
                    case 3:
                        return EvalChain<TermKind::kMaximum, 3>(pc, n);
                    default:
                        return EvalChain<TermKind::kMaximum, 0>(pc, n);
                }
            case TermKind::kCopy:
                for (int i = 0; i < n; ++i, pc += 2) Set(pc[0], est[pc[1]].value, nullptr);
                break;
            case TermKind::kComplement:
                for (int i = 0; i < n; ++i, pc += 2) Complement(pc[0], pc[1]);
                break;
            case TermKind::kConstant:
                return EvalLeaves<TermKind::kConstant>(pc, n);
            case TermKind::kBeliefAbove:
                return EvalLeaves<TermKind::kBeliefAbove>(pc, n);
            case TermKind::kBeliefBelow:
                return EvalLeaves<TermKind::kBeliefBelow>(pc, n);
            case TermKind::kMostLikely:
                return EvalLeaves<TermKind::kMostLikely>(pc, n);
            default:
                for (int i = 0; i < n; ++i, ++pc) Set(pc[0], Leaf(program.terms[pc[0]]), nullptr);
                break;
        }
    }

private:
    // N: the arity of every term of the batch, 0 when it varies.
    template <int N>
    void EvalWords(const uint16_t* pc, int n) {
        for (int i = 0; i < n; ++i, pc += 2 + 2 * pc[1]) Words(pc[0], pc + 2, N ? N : pc[1]);
    }

    template <TermKind K, int N>
    void EvalChain(const uint16_t* pc, int n) {
        for (int i = 0; i < n; ++i, pc += 2 + (N ? N : pc[1])) {
            if constexpr (K == TermKind::kProduct)
                Product(pc[0], pc + 2, N ? N : pc[1]);
            else
                Maximum(pc[0], pc + 2, N ? N : pc[1]);
        }
    }

    // The leaf kinds with many terms, each in a loop of its own.
    template <TermKind K>
    void EvalLeaves(const uint16_t* pc, int n) {
        for (int i = 0; i < n; ++i, ++pc) {
            const Term& t = program.terms[pc[0]];
            float v;
            if constexpr (K == TermKind::kConstant)
                v = t.constant;
            else if constexpr (K == TermKind::kBeliefAbove)
                v = eval.Belief(t.space, t.state) > t.constant;
            else if constexpr (K == TermKind::kBeliefBelow)
                v = eval.Belief(t.space, t.state) < t.constant;
            else
                v = eval.MostLikely(t.space, t.state);
            Set(pc[0], v, nullptr);
        }
    }

    [[gnu::always_inline]] void Words(int k, const uint16_t* pairs, int count) {
        InputToken* first = eval.Match(pairs, count);
        Set(k, first ? 1.0f : 0.0f, first);
    }

    // Each step rounds to single precision and keeps the later token.
    [[gnu::always_inline]] void Product(int k, const uint16_t* operand, int count) {
        float v = est[operand[0]].value;
        InputToken* w = est[operand[0]].token;
        for (int i = 1; i < count; ++i) {
            const Estimator& e = est[operand[i]];
            v = v * e.value;
            w = e.token ? e.token : w;
        }
        Set(k, v, w);
    }

    // Ties go to the later operand, its token (or its lack of one) included.
    [[gnu::always_inline]] void Maximum(int k, const uint16_t* operand, int count) {
        int best = operand[0];
        float top = est[best].value;
        for (int i = 1; i < count; ++i) {
            const float next = est[operand[i]].value;
            const bool later = !(top > next);
            best = later ? operand[i] : best;
            top = later ? next : top;
        }
        Set(k, top, est[best].token);
    }

    void Complement(int k, int a) { Set(k, static_cast<float>(1.0 - static_cast<double>(est[a].value)), nullptr); }

    float Leaf(const Term& t) {
        const EstimatorInputs& in = eval.Inputs();
        switch (t.kind) {
            case TermKind::kConstant:
                return t.constant;
            case TermKind::kSpeaker:
                return in.speaker && eval.Passes(*in.speaker, program.bitSets[static_cast<size_t>(t.detail)]);
            case TermKind::kEmote:
                return in.emote && eval.Passes(*in.emote, program.bitSets[static_cast<size_t>(t.detail)]);
            case TermKind::kBeliefAbove:
                return eval.Belief(t.space, t.state) > t.constant;
            case TermKind::kBeliefBelow:
                return eval.Belief(t.space, t.state) < t.constant;
            case TermKind::kMostLikely:
                return eval.MostLikely(t.space, t.state);
            case TermKind::kIndexSet:
                return eval.Node(t.index) != nullptr;
            case TermKind::kIndexEmpty:
                return eval.Node(t.index) == nullptr;
            case TermKind::kIndexLastUsed: {
                const Nobject* node = eval.Node(t.index);
                return node && node->lastUsed != 0;
            }
            case TermKind::kIndexIs:
                return eval.Is(t.index, t.nodeClass);
            case TermKind::kIndexSlot:
                return eval.Slot(t.index, program.slots[static_cast<size_t>(t.detail)]);
            default:
                return 0.0f;
        }
    }

    [[gnu::always_inline]] void Set(int k, float v, InputToken* w) {
        Estimator& e = est[k];
        if constexpr (Incremental) {
            if (std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(e.value) && w == e.token) return;
            changed[k >> 6] |= uint64_t{1} << (k & 63);
            const uint16_t* user = program.users.data();
            for (int u = program.userFirst[k], end = program.userFirst[k + 1]; u < end; ++u) {
                const uint16_t reader = user[u];
                if (stale[reader]) continue;
                stale[reader] = 1;
                queue[queueEnd[program.placements[reader].depth]++] = reader;
            }
        }
        e.value = v;
        e.token = w;
    }

    const EstimatorProgram& program;
    Evaluator& eval;
    Estimator* est;
    uint8_t* stale;
    uint16_t* queue;
    int* queueEnd;
    uint64_t* changed;
    bool wordsUnchanged;
};

}  // namespace

void EstimatorProgram::Run(Estimator* estimators, const EstimatorInputs& inputs) {
    if (passing.empty()) passing.assign(PassingSize(), 0);
    Evaluator eval(*this, inputs, passing.data(), true);
    Machine<false> machine(*this, eval, estimators);
    for (const Batch& b : batches) machine.EvalAll(b, code.data() + b.first);
}

void EstimatorProgram::Prepare(EstimatorWork& work) const {
    work.passing.assign(PassingSize(), 0);
    work.masks.assign(EstimatorWork::kRemembered, WordMask{});
    for (WordMask& mask : work.masks) mask.Reserve(SingleEntries());
    work.tokens = nullptr;
    work.tokenCount = -1;
    work.primed = false;
    work.stale.assign(terms.size(), 0);
    work.queue.assign(terms.size(), 0);
    work.queueEnd.assign(depthFirst.size(), 0);
    work.changed.assign((terms.size() + 63) / 64, ~uint64_t{0});
}

void EstimatorProgram::Update(Estimator* estimators, const EstimatorInputs& inputs, EstimatorWork& work) const {
    // The word tables stay when the sentence is the one they were made from.
    const int n = std::min(inputs.tokenCount, Sentence::kCapacity);
    bool known = n == work.tokenCount && inputs.tokens == work.tokens;
    for (int i = 0; known && i < n; ++i) known = inputs.tokens[i].mask == work.masks[static_cast<size_t>(i)];
    if (!known) {
        const bool remember = n <= EstimatorWork::kRemembered;
        for (int i = 0; remember && i < n; ++i) work.masks[static_cast<size_t>(i)] = inputs.tokens[i].mask;
        work.tokens = inputs.tokens;
        work.tokenCount = remember ? n : -1;
    }
    Evaluator eval(*this, inputs, work.passing.data(), !known);
    if (!work.primed) {
        Machine<false> machine(*this, eval, estimators, nullptr, known);
        for (const Batch& b : batches) machine.EvalAll(b, code.data() + b.first);
        std::fill(work.changed.begin(), work.changed.end(), ~uint64_t{0});
        work.primed = true;
        return;
    }
    std::fill(work.changed.begin(), work.changed.end(), uint64_t{0});
    // A copy of a later estimator reads what that estimator held before it
    // changed in the previous update, so it runs every time, first; then
    // every leaf. An inner term reads only lower depths, so depth by depth
    // each queued term runs once all it reads is final.
    for (size_t d = 0; d < depthFirst.size(); ++d) work.queueEnd[d] = depthFirst[d];
    Machine<true> machine(*this, eval, estimators, &work, known);
    for (int b = 0; b < leafBatches; ++b)
        machine.EvalAll(batches[static_cast<size_t>(b)], code.data() + batches[static_cast<size_t>(b)].first);
    for (size_t d = 1; d + 1 < depthFirst.size(); ++d)
        for (int q = depthFirst[d]; q < work.queueEnd[d]; ++q) machine.EvalQueued(work.queue[static_cast<size_t>(q)]);
}

void EstimatorProgram::RunInIndexOrder(Estimator* estimators, const EstimatorInputs& inputs) {
    if (passing.empty()) passing.assign(PassingSize(), 0);
    Evaluator eval(*this, inputs, passing.data(), true);
    Machine<false> machine(*this, eval, estimators);
    for (int k = 0; k < static_cast<int>(terms.size()); ++k) machine.Eval(k);
}

void EstimatorProgram::Schedule() {
    PrepareWordTables();

    // A term reads only lower terms, except a copy of a later one's previous
    // value, which must read before anything is written. So: those copies
    // first, then the others by their depth in the reads, and within a depth
    // by kind and arity. Any such order gives the values and tokens of the
    // index order.
    const int n = static_cast<int>(terms.size());
    auto readsLater = [this](int k) {
        const Term& t = terms[static_cast<size_t>(k)];
        return t.kind == TermKind::kCopy && t.a >= k;
    };
    std::vector<int> level(static_cast<size_t>(n), 0);
    int deepest = 0;
    for (int k = 0; k < n; ++k) {
        if (readsLater(k)) continue;
        const Term& t = terms[static_cast<size_t>(k)];
        int d = 0;
        auto reads = [&](int j) { d = std::max(d, level[static_cast<size_t>(j)] + 1); };
        if (t.kind == TermKind::kCopy || t.kind == TermKind::kComplement) reads(t.a);
        if (t.kind == TermKind::kProduct || t.kind == TermKind::kMaximum)
            for (int i = 0; i < t.count; ++i) reads(operands[static_cast<size_t>(t.first + i)]);
        level[static_cast<size_t>(k)] = d;
        deepest = std::max(deepest, d);
    }
    // The arities EvalAll has fixed-length loops for; 0 for all others.
    auto arityOf = [this](int k) {
        const Term& t = terms[static_cast<size_t>(k)];
        if (t.kind == TermKind::kWords) {
            const int count = patterns[static_cast<size_t>(t.detail)].count;
            return count <= 2 ? count : 0;
        }
        if (t.kind == TermKind::kProduct || t.kind == TermKind::kMaximum) return t.count <= 3 ? int{t.count} : 0;
        return 0;
    };

    code.clear();
    batches.clear();
    placements.assign(static_cast<size_t>(n), Placement{0, 0, TermKind::kInert});
    auto add = [this](TermKind kind, int arity, const std::vector<int>& ks) {
        if (ks.empty()) return;
        batches.push_back(Batch{kind, arity, static_cast<int>(code.size()), static_cast<int>(ks.size())});
        for (int k : ks) {
            const Term& t = terms[static_cast<size_t>(k)];
            placements[static_cast<size_t>(k)].code = static_cast<uint16_t>(code.size());
            code.push_back(static_cast<uint16_t>(k));
            if (kind == TermKind::kWords) {
                const WordPattern& pattern = patterns[static_cast<size_t>(t.detail)];
                code.push_back(pattern.count);
                code.insert(code.end(), patternSets.begin() + pattern.first,
                            patternSets.begin() + pattern.first + 2 * pattern.count);
            } else if (kind == TermKind::kProduct || kind == TermKind::kMaximum) {
                code.push_back(t.count);
                code.insert(code.end(), operands.begin() + t.first, operands.begin() + t.first + t.count);
            } else if (kind == TermKind::kCopy || kind == TermKind::kComplement) {
                code.push_back(static_cast<uint16_t>(t.a));
            }
        }
    };
    std::vector<int> ks;
    for (int k = 0; k < n; ++k)
        if (readsLater(k)) ks.push_back(k);
    add(TermKind::kCopy, 0, ks);
    laterCopies = ks;

    // Who reads each term, for passing a change on.
    std::vector<std::vector<uint16_t>> readers(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        if (readsLater(k)) continue;
        const Term& t = terms[static_cast<size_t>(k)];
        if (t.kind == TermKind::kCopy || t.kind == TermKind::kComplement)
            readers[static_cast<size_t>(t.a)].push_back(static_cast<uint16_t>(k));
        if (t.kind == TermKind::kProduct || t.kind == TermKind::kMaximum)
            for (int i = 0; i < t.count; ++i)
                readers[operands[static_cast<size_t>(t.first + i)]].push_back(static_cast<uint16_t>(k));
    }
    userFirst.assign(1, 0);
    users.clear();
    for (const std::vector<uint16_t>& r : readers) {
        users.insert(users.end(), r.begin(), r.end());
        userFirst.push_back(static_cast<int>(users.size()));
    }
    for (int d = 0; d <= deepest; ++d) {
        for (int kind = static_cast<int>(TermKind::kConstant); kind <= static_cast<int>(TermKind::kComplement); ++kind)
            for (int arity = 0; arity <= 3; ++arity) {
                ks.clear();
                for (int k = 0; k < n; ++k)
                    if (!readsLater(k) && level[static_cast<size_t>(k)] == d &&
                        static_cast<int>(terms[static_cast<size_t>(k)].kind) == kind && arityOf(k) == arity)
                        ks.push_back(k);
                add(static_cast<TermKind>(kind), arity, ks);
            }
        if (d == 0) leafBatches = static_cast<int>(batches.size());
    }
    if (code.size() > 0xffff || deepest > 0xff) throw std::length_error("estimator program: too large to schedule");
    for (int k = 0; k < n; ++k) {
        placements[static_cast<size_t>(k)].depth = static_cast<uint8_t>(level[static_cast<size_t>(k)]);
        placements[static_cast<size_t>(k)].kind = terms[static_cast<size_t>(k)].kind;
    }
    depthFirst.assign(static_cast<size_t>(deepest) + 2, 0);
    for (int k = 0; k < n; ++k)
        if (!readsLater(k) && level[static_cast<size_t>(k)] > 0)
            ++depthFirst[static_cast<size_t>(level[static_cast<size_t>(k)]) + 1];
    for (size_t d = 1; d < depthFirst.size(); ++d) depthFirst[d] += depthFirst[d - 1];
}

void EstimatorProgram::PrepareWordTables() {
    // The larger bit sets' entries follow the single bits'; each set's first
    // bit is assigned, later ones are or-ed in, round by round so that no
    // step waits on the one before.
    setBits.clear();
    int larger = 0, widestSet = 0;
    for (const BitSet& set : bitSets)
        if (set.count > 1) {
            ++larger;
            widestSet = std::max(widestSet, int{set.count});
        }
    for (int round = 0; round < widestSet; ++round)
        for (size_t s = 0; s < bitSets.size(); ++s)
            if (bitSets[s].count > 1 && round < bitSets[s].count) {
                setBits.push_back(passingEntry[s]);
                setBits.push_back(bits[bitSets[s].first + static_cast<size_t>(round)]);
            }
    firstBits = larger;
    passingStride = SingleEntries() + larger;
    passing.clear();  // made by the first Run: an engine's updates use their work's
}

size_t EstimatorProgram::PassingSize() const { return static_cast<size_t>(passingStride) * (Sentence::kCapacity / 64); }

}  // namespace kova
