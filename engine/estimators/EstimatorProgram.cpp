#include "estimators/EstimatorProgram.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "estimators/Estimators.h"
#include "input/InputAnalyzer.h"
#include "input/InputToken.h"
#include "memory/Indices.h"
#include "memory/Memory.h"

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
        const int at = MatchAt(pairs, count);
        return at > 0 ? &inputs.tokens[at - 1] : nullptr;
    }

    // The same as a sentence position plus one, 0 for none.
    [[gnu::always_inline]] int MatchAt(const uint16_t* pairs, int count) const {
        if (words == 1) [[likely]] {
            uint64_t starts = passing[pairs[0]] >> pairs[1];
            for (int r = 1; r < count; ++r) starts &= passing[pairs[2 * r]] >> pairs[2 * r + 1];
            return starts ? std::countr_zero(starts) + 1 : 0;
        }
        return MatchLong(pairs, count);
    }

    int MatchLong(const uint16_t* pairs, int count) const {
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
            if (starts[j]) return j * 64 + std::countr_zero(starts[j]) + 1;
        return 0;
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

    float Slot(int x, int slot) {
        float value = 0.0f;
        const Nobject* node = Node(x);
        if (!node) return value;
        const SlotTest& test = program.slots[static_cast<size_t>(slot)];
        const Nobject* const* held = inputs.slotNodes ? inputs.slotNodes[slot] : nullptr;
        const Nobject* wanted = held ? *held : nullptr;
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
class Machine {
public:
    Machine(const EstimatorProgram& p, Evaluator& e, Estimator* out, bool wordsKnown = false)
        : program(p), eval(e), est(out), wordsUnchanged(wordsKnown) {}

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
                v = eval.Belief(t.space, t.state) > t.constant ? 1.0f : 0.0f;
            else if constexpr (K == TermKind::kBeliefBelow)
                v = eval.Belief(t.space, t.state) < t.constant ? 1.0f : 0.0f;
            else
                v = eval.MostLikely(t.space, t.state) ? 1.0f : 0.0f;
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
                return eval.Slot(t.index, t.detail);
            default:
                return 0.0f;
        }
    }

    [[gnu::always_inline]] void Set(int k, float v, InputToken* w) {
        est[k].value = v;
        est[k].token = w;
    }

    const EstimatorProgram& program;
    Evaluator& eval;
    Estimator* est;
    bool wordsUnchanged;
};

// An inner term's kind and its batch's arity (at most 3) as one number.
constexpr int Op(TermKind kind, int arity) { return static_cast<int>(kind) * 4 + arity; }

// An update from the work's own copy of every term's value and token, kept by
// step (the order the batches run) and read in that order: the leaves one
// after the other from a code that holds all they read, then the waiting
// inner terms, each after everything it reads. A token is its sentence
// position plus one, 0 for none. Only a term whose value or token changes is
// written to its estimator; it marks its users waiting and its bit changed.
class StepMachine {
public:
    StepMachine(const EstimatorProgram& p, Evaluator& e, Estimator* out, EstimatorWork& w)
        : program(p),
          eval(e),
          est(out),
          held(w.held.data()),
          sentence(e.Inputs().tokens),
          waiting(w.waiting.data()),
          changed(w.changed.data()),
          moved(w.moved.data()),
          users(p.stepUsers.data()),
          readers(p.stepReaders.data()) {}

    // The later copies, then every leaf but the constants; the word patterns
    // only for a new sentence.
    void EvalLeaves(bool wordsKnown) {
        const uint16_t* const code = program.stepCode.data();
        int s = 0;
        for (int b = 0; b < program.leafBatches; ++b) {
            const Batch& batch = program.stepBatches[static_cast<size_t>(b)];
            const uint16_t* pc = code + batch.first;
            const int n = batch.count;
            switch (batch.kind) {
                case TermKind::kWords:
                    if (wordsKnown) break;
                    if (batch.arity == 1)
                        EvalWords<1>(s, pc, n);
                    else if (batch.arity == 2)
                        EvalWords<2>(s, pc, n);
                    else
                        EvalWords<0>(s, pc, n);
                    break;
                case TermKind::kCopy:
                    for (int i = 0; i < n; ++i, pc += 2) Hold(s + i, Value(pc[1]), 0);
                    break;
                case TermKind::kConstant:
                    break;  // held since the first update, which evaluated everything
                case TermKind::kBeliefAbove:
                    for (int i = 0; i < n; ++i, pc += 5)
                        Hold(s + i, eval.Belief(Signed(pc[1]), Signed(pc[2])) > Float(pc + 3) ? 1.0f : 0.0f, 0);
                    break;
                case TermKind::kBeliefBelow:
                    for (int i = 0; i < n; ++i, pc += 5)
                        Hold(s + i, eval.Belief(Signed(pc[1]), Signed(pc[2])) < Float(pc + 3) ? 1.0f : 0.0f, 0);
                    break;
                case TermKind::kMostLikely:
                    for (int i = 0; i < n; ++i, pc += 3)
                        Hold(s + i, eval.MostLikely(Signed(pc[1]), Signed(pc[2])) ? 1.0f : 0.0f, 0);
                    break;
                default:
                    for (int i = 0; i < n; ++i, ++pc) Hold(s + i, LeafValue(program.terms[pc[0]]), 0);
                    break;
            }
            s += n;
        }
        // Then what changed, in step order, as Set would have.
        const uint16_t* const terms = program.stepTerms.data();
        for (int w = 0, words = (program.firstInner + 63) / 64; w < words; ++w)
            for (uint64_t bits = moved[w]; bits; bits &= bits - 1) {
                const int at = w * 64 + std::countr_zero(bits);
                Mark(at, terms[at]);
            }
    }

    // Every waiting inner term, in step order: a term's users lie after it,
    // so each runs once, after everything it reads is final.
    void EvalWaiting() {
        const uint16_t* const code = program.stepCode.data();
        const EstimatorProgram::Inner* const inner = program.inner.data();
        const int first = program.firstInner;
        for (size_t w = static_cast<size_t>(first) / 64, words = (program.stepTerms.size() + 63) / 64; w < words; ++w)
            while (waiting[w]) {
                const int s = static_cast<int>(w * 64) + std::countr_zero(waiting[w]);
                waiting[w] &= waiting[w] - 1;
                const EstimatorProgram::Inner& in = inner[s - first];
                const uint16_t* pc = code + in.code;
                // One dispatch on kind and arity: the chains of two and three
                // operands, most of them, loop a fixed number of times.
                switch (Op(in.kind, in.arity)) {
                    case Op(TermKind::kProduct, 2):
                        Product<2>(s, pc);
                        break;
                    case Op(TermKind::kProduct, 3):
                        Product<3>(s, pc);
                        break;
                    case Op(TermKind::kProduct, 0):
                    case Op(TermKind::kProduct, 1):
                        Product<0>(s, pc);
                        break;
                    case Op(TermKind::kMaximum, 2):
                        Maximum<2>(s, pc);
                        break;
                    case Op(TermKind::kMaximum, 3):
                        Maximum<3>(s, pc);
                        break;
                    case Op(TermKind::kMaximum, 0):
                    case Op(TermKind::kMaximum, 1):
                        Maximum<0>(s, pc);
                        break;
                    case Op(TermKind::kCopy, 0):
                        Set(s, pc[0], Value(pc[1]), 0, pc + 2);
                        break;
                    case Op(TermKind::kComplement, 0):
                        Set(s, pc[0], static_cast<float>(1.0 - static_cast<double>(Value(pc[1]))), 0, pc + 2);
                        break;
                    default:
                        break;
                }
            }
    }

private:
    static float Float(const uint16_t* pc) { return std::bit_cast<float>(pc[0] | uint32_t{pc[1]} << 16); }
    static int Signed(uint16_t field) { return static_cast<int16_t>(field); }

    float LeafValue(const Term& t) {
        const EstimatorInputs& in = eval.Inputs();
        switch (t.kind) {
            case TermKind::kSpeaker:
                return in.speaker && eval.Passes(*in.speaker, program.bitSets[static_cast<size_t>(t.detail)]) ? 1.0f
                                                                                                              : 0.0f;
            case TermKind::kEmote:
                return in.emote && eval.Passes(*in.emote, program.bitSets[static_cast<size_t>(t.detail)]) ? 1.0f : 0.0f;
            case TermKind::kIndexSet:
                return eval.Node(t.index) != nullptr ? 1.0f : 0.0f;
            case TermKind::kIndexEmpty:
                return eval.Node(t.index) == nullptr ? 1.0f : 0.0f;
            case TermKind::kIndexLastUsed: {
                const Nobject* node = eval.Node(t.index);
                return node && node->lastUsed != 0 ? 1.0f : 0.0f;
            }
            case TermKind::kIndexIs:
                return eval.Is(t.index, t.nodeClass) ? 1.0f : 0.0f;
            case TermKind::kIndexSlot:
                return eval.Slot(t.index, t.detail);
            default:
                return 0.0f;
        }
    }

    // N: the arity of every pattern of the batch, 0 when it varies.
    template <int N>
    void EvalWords(int s, const uint16_t* pc, int n) {
        for (int i = 0; i < n; ++i, pc += 2 + 2 * pc[1]) {
            const int at = eval.MatchAt(pc + 2, N ? N : pc[1]);
            Hold(s + i, at ? 1.0f : 0.0f, static_cast<uint16_t>(at));
        }
    }

    // Each step rounds to single precision and keeps the later token.
    // N: the operand count when the batch fixes it, 0 when the code gives it.
    template <int N>
    [[gnu::always_inline]] void Product(int s, const uint16_t* pc) {
        const uint16_t* operand = pc + 2;
        const int count = N ? N : pc[1];
        float v = Value(operand[0]);
        uint32_t w = TokenOf(operand[0]);
        for (int i = 1; i < count; ++i) {
            v = v * Value(operand[i]);
            const uint32_t next = TokenOf(operand[i]);
            w = next ? next : w;
        }
        Set(s, pc[0], v, w, operand + count);
    }

    // Ties go to the later operand, its token (or its lack of one) included.
    template <int N>
    [[gnu::always_inline]] void Maximum(int s, const uint16_t* pc) {
        const uint16_t* operand = pc + 2;
        const int count = N ? N : pc[1];
        int best = operand[0];
        float top = Value(best);
        for (int i = 1; i < count; ++i) {
            const float next = Value(operand[i]);
            const bool later = !(top > next);
            best = later ? operand[i] : best;
            top = later ? next : top;
        }
        Set(s, pc[0], top, TokenOf(best), operand + count);
    }

    // A step's value's bits, and its token above them.
    float Value(int s) const { return std::bit_cast<float>(static_cast<uint32_t>(held[s])); }
    uint32_t TokenOf(int s) const { return static_cast<uint32_t>(held[s] >> 32); }

    // An inner step's Set: its readers follow its operands in the code, on
    // the line just read: the first (NoReader() for none), marked without a
    // branch, then the count of the others and the others, most often none.
    [[gnu::always_inline]] void Set(int s, int k, float v, uint32_t w, const uint16_t* list) {
        const uint64_t now = std::bit_cast<uint32_t>(v) | uint64_t{w} << 32;
        if (now == held[s]) return;
        held[s] = now;
        waiting[list[0] >> 6] |= uint64_t{1} << (list[0] & 63);
        for (int u = 2, end = 2 + list[1]; u < end; ++u) waiting[list[u] >> 6] |= uint64_t{1} << (list[u] & 63);
        Take(s, k);
    }

    // A leaf's Set without a branch on the outcome: the step's bit in moved
    // says whether it changed, and EvalLeaves marks those after the leaves.
    [[gnu::always_inline]] void Hold(int s, float v, uint32_t w) {
        const uint64_t now = std::bit_cast<uint32_t>(v) | uint64_t{w} << 32;
        moved[s >> 6] |= uint64_t{now != held[s]} << (s & 63);
        held[s] = now;
    }

    // Leaf step s (term k) holds a new value or token: its users wait.
    void Mark(int s, int k) {
        const EstimatorProgram::Readers& r = readers[s];
        waiting[r.word] |= r.bits;
        for (int u = r.first, end = r.first + r.count; u < end; ++u)
            waiting[users[u] >> 6] |= uint64_t{1} << (users[u] & 63);
        Take(s, k);
    }

    // Step s (term k) holds a new value or token: the estimator takes it and
    // its bit changes.
    [[gnu::always_inline]] void Take(int s, int k) {
        changed[k >> 6] |= uint64_t{1} << (k & 63);
        // Both addresses first, chosen by index: whether there is a token
        // is data no branch predicts well.
        const uint32_t w = TokenOf(s);
        InputToken* const either[2] = {nullptr, sentence + (w - uint32_t{w != 0})};
        est[k].value = Value(s);
        est[k].token = either[w != 0];
    }

    const EstimatorProgram& program;
    Evaluator& eval;
    Estimator* est;
    uint64_t* held;
    InputToken* sentence;
    uint64_t* waiting;
    uint64_t* changed;
    uint64_t* moved;
    const uint16_t* users;
    const EstimatorProgram::Readers* readers;
};

}  // namespace

void EstimatorProgram::Run(Estimator* estimators, const EstimatorInputs& inputs) {
    if (passing.empty()) passing.assign(PassingSize(), 0);
    Evaluator eval(*this, inputs, passing.data(), true);
    Machine machine(*this, eval, estimators);
    for (const Batch& b : batches) machine.EvalAll(b, code.data() + b.first);
}

std::vector<Nobject* const*> EstimatorProgram::ResolveSlots(Memory& memory) const {
    std::vector<Nobject* const*> resolved;
    resolved.reserve(slotNodes.size());
    for (const std::string& name : slotNodes) resolved.push_back(&memory.Find(name.c_str()));
    return resolved;
}

void EstimatorProgram::Prepare(EstimatorWork& work) const {
    work.passing.assign(PassingSize(), 0);
    work.masks.assign(EstimatorWork::kRemembered, WordMask{});
    for (WordMask& mask : work.masks) mask.Reserve(SingleEntries());
    work.tokens = nullptr;
    work.tokenCount = -1;
    work.primed = false;
    work.held.assign(stepTerms.size(), 0);
    work.waiting.assign(static_cast<size_t>(NoReader()) / 64 + 1, 0);
    work.moved.assign((static_cast<size_t>(firstInner) + 63) / 64, 0);
    work.changed.assign((terms.size() + 63) / 64, ~uint64_t{0});
}

void EstimatorProgram::Update(Estimator* estimators, const EstimatorInputs& inputs, EstimatorWork& work) const {
    // The word tables stay when the sentence is the one they were made from.
    const int n = std::min(inputs.tokenCount, Sentence::kCapacity);
    // The work's tokens are positions in the sentence of the last update.
    const bool sameSentence = inputs.tokens == work.tokens;
    bool known = n == work.tokenCount && sameSentence;
    for (int i = 0; known && i < n; ++i) known = inputs.tokens[i].mask == work.masks[static_cast<size_t>(i)];
    if (!known) {
        const bool remember = n <= EstimatorWork::kRemembered;
        for (int i = 0; remember && i < n; ++i) work.masks[static_cast<size_t>(i)] = inputs.tokens[i].mask;
        work.tokens = inputs.tokens;
        work.tokenCount = remember ? n : -1;
    }
    Evaluator eval(*this, inputs, work.passing.data(), !known);
    if (!work.primed || !sameSentence) {
        Machine machine(*this, eval, estimators, known);
        for (const Batch& b : batches) machine.EvalAll(b, code.data() + b.first);
        for (size_t s = 0; s < stepTerms.size(); ++s) {
            const Estimator& e = estimators[stepTerms[s]];
            const auto at = static_cast<uint64_t>(e.token ? e.token - inputs.tokens + 1 : 0);
            work.held[s] = std::bit_cast<uint32_t>(e.value) | at << 32;
        }
        std::fill(work.changed.begin(), work.changed.end(), ~uint64_t{0});
        work.primed = true;
        return;
    }
    std::fill(work.changed.begin(), work.changed.end(), uint64_t{0});
    std::fill(work.moved.begin(), work.moved.end(), uint64_t{0});
    // A copy of a later estimator reads what that estimator held before it
    // changed in the previous update, so it runs every time, first; then
    // every leaf, then the inner terms something they read has changed.
    StepMachine machine(*this, eval, estimators, work);
    machine.EvalLeaves(known);
    machine.EvalWaiting();
}

void EstimatorProgram::RunInIndexOrder(Estimator* estimators, const EstimatorInputs& inputs) {
    if (passing.empty()) passing.assign(PassingSize(), 0);
    Evaluator eval(*this, inputs, passing.data(), true);
    Machine machine(*this, eval, estimators);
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
    stepTerms.clear();
    auto add = [this](TermKind kind, int arity, const std::vector<int>& ks) {
        if (ks.empty()) return;
        batches.push_back(Batch{kind, arity, static_cast<int>(code.size()), static_cast<int>(ks.size())});
        for (int k : ks) {
            const Term& t = terms[static_cast<size_t>(k)];
            stepTerms.push_back(static_cast<uint16_t>(k));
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
    if (code.size() > 0xffff) throw std::length_error("estimator program: too large to schedule");
    ScheduleSteps();
}

void EstimatorProgram::ScheduleSteps() {
    // Steps are the batches' order; a term outside every batch (a spare)
    // has none.
    std::vector<uint16_t> stepOf(terms.size(), 0xffff);
    for (size_t s = 0; s < stepTerms.size(); ++s) stepOf[stepTerms[s]] = static_cast<uint16_t>(s);
    firstInner = 0;
    for (int b = 0; b < leafBatches; ++b) firstInner += batches[static_cast<size_t>(b)].count;

    // The step code: what each term reads, operands by step, a leaf's
    // fields in place of its term; after an inner term's operands the steps
    // that read it. The first pass finds the readers, the second writes the
    // code with them.
    if (NoReader() > 0xffff) throw std::length_error("estimator program: too large to schedule");
    std::vector<std::vector<uint16_t>> readers(stepTerms.size());
    for (const bool withReaders : {false, true}) EmitSteps(stepOf, readers, withReaders);
    if (stepCode.size() > 0xffff) throw std::length_error("estimator program: too large to schedule");
    // Who reads each leaf, for passing a change on. Every reader lies deeper
    // than what it reads, so after it in step order.
    stepReaders.assign(static_cast<size_t>(firstInner), Readers{});
    stepUsers.clear();
    for (size_t from = 0; from < static_cast<size_t>(firstInner); ++from) {
        const std::vector<uint16_t>& r = readers[from];
        Readers& to = stepReaders[from];
        if (r.empty()) continue;
        const auto [low, high] = std::minmax_element(r.begin(), r.end());
        if (*low / 64 == *high / 64) {
            to.word = static_cast<uint16_t>(*low / 64);
            for (uint16_t u : r) to.bits |= uint64_t{1} << (u % 64);
        } else {
            to.first = static_cast<uint16_t>(stepUsers.size());
            to.count = static_cast<uint16_t>(r.size());
            stepUsers.insert(stepUsers.end(), r.begin(), r.end());
        }
    }
    if (stepUsers.size() > 0xffff) throw std::length_error("estimator program: too large to schedule");
}

void EstimatorProgram::EmitSteps(const std::vector<uint16_t>& stepOf, std::vector<std::vector<uint16_t>>& readers,
                                 bool withReaders) {
    stepCode.clear();
    stepBatches.clear();
    inner.clear();
    auto field = [this](int value) { stepCode.push_back(static_cast<uint16_t>(value)); };
    auto number = [&field](float value) {
        const uint32_t raw = std::bit_cast<uint32_t>(value);
        field(static_cast<int>(raw & 0xffff));
        field(static_cast<int>(raw >> 16));
    };
    size_t s = 0;
    for (const Batch& b : batches) {
        stepBatches.push_back(Batch{b.kind, b.arity, static_cast<int>(stepCode.size()), b.count});
        for (int i = 0; i < b.count; ++i, ++s) {
            const int k = stepTerms[s];
            const Term& t = terms[static_cast<size_t>(k)];
            if (s >= static_cast<size_t>(firstInner))
                inner.push_back(Inner{static_cast<uint16_t>(stepCode.size()), b.kind, static_cast<uint8_t>(b.arity)});
            field(k);
            auto reads = [&](int j) {
                const uint16_t from = stepOf[static_cast<size_t>(j)];
                field(from);
                // A later copy runs every time and reads the previous value.
                if (!withReaders && !(t.kind == TermKind::kCopy && t.a >= k))
                    readers[from].push_back(static_cast<uint16_t>(s));
            };
            switch (b.kind) {
                case TermKind::kConstant:
                    number(t.constant);
                    break;
                case TermKind::kBeliefAbove:
                case TermKind::kBeliefBelow:
                    field(t.space);
                    field(t.state);
                    number(t.constant);
                    break;
                case TermKind::kMostLikely:
                    field(t.space);
                    field(t.state);
                    break;
                case TermKind::kWords: {
                    const WordPattern& pattern = patterns[static_cast<size_t>(t.detail)];
                    field(pattern.count);
                    const auto from = patternSets.begin() + pattern.first;
                    stepCode.insert(stepCode.end(), from, from + 2 * std::ptrdiff_t{pattern.count});
                    break;
                }
                case TermKind::kCopy:
                case TermKind::kComplement:
                    reads(t.a);
                    break;
                case TermKind::kProduct:
                case TermKind::kMaximum:
                    field(t.count);
                    for (int j = 0; j < t.count; ++j) reads(operands[static_cast<size_t>(t.first + j)]);
                    break;
                default:
                    break;
            }
            if (withReaders && s >= static_cast<size_t>(firstInner)) {
                const std::vector<uint16_t>& r = readers[s];
                field(r.empty() ? NoReader() : r.front());
                field(static_cast<int>(r.empty() ? 0 : r.size() - 1));
                if (!r.empty()) stepCode.insert(stepCode.end(), r.begin() + 1, r.end());
            }
        }
    }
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
