// The compiled estimator table: one term per estimator, evaluated over flat
// arrays with the results of index order, with no allocation and no string
// work.
#ifndef KOVA_ESTIMATORS_ESTIMATORPROGRAM_H
#define KOVA_ESTIMATORS_ESTIMATORPROGRAM_H

#include <cstdint>
#include <string>
#include <vector>

#include "input/WordMask.h"
#include "memory/Nodes.h"

namespace kova {

struct Estimator;
struct InputToken;
class Indices;
class Memory;
class WordMask;

enum class TermKind : uint8_t {
    kInert,  // a spare index: never written
    kConstant,
    kSpeaker,  // the speaker token carries one of a bit set
    kEmote,
    kWords,        // a word pattern over adjacent sentence tokens
    kBeliefAbove,  // belief of (space, state) > threshold
    kBeliefBelow,
    kMostLikely,
    kIndexSet,
    kIndexEmpty,
    kIndexLastUsed,
    kIndexIs,    // the index's node is of a class
    kIndexSlot,  // a field of the index's node is a given node
    kCopy,       // value of a, without token
    kProduct,    // a chain over operands, in written order
    kMaximum,
    kComplement,
};

enum class NodeClass : uint8_t { kNevent, kNentity, kNattribute, kNrelation, kNthing, kNquest };
enum class NodeField : uint8_t { kSubject, kEvaluation, kAction, kAgent, kPronoun, kFurther };

// Small fields keep the whole table in the first-level cache.
struct Term {
    TermKind kind = TermKind::kInert;
    NodeClass nodeClass = NodeClass::kNevent;  // kIndexIs
    uint8_t count = 0;                         // a chain's operand count
    float constant = 0.0f;                     // the constant, or a belief test's threshold
    int16_t a = -1;                            // operand of a copy or complement
    int16_t first = 0;                         // a chain's operands in the operand pool
    int16_t space = -1;
    int16_t state = -1;
    int16_t index = -1;   // index number (Indices position)
    int16_t detail = -1;  // bit set, word pattern or slot test
};

// A mask passes when it carries any of the bits bits[first .. first + count).
struct BitSet {
    uint16_t first;
    uint16_t count;
};

// A token sequence matches when every requirement holds: the token at the
// start position plus offset passes the bit set. patternSets holds them as
// pairs (passing entry of the set, offset), this pattern's from index first on.
struct WordPattern {
    static constexpr int kMaxWidth = 4;
    uint16_t first = 0;
    uint8_t count = 0;
};

struct FieldStep {
    NodeClass nodeClass;
    NodeField field;
};

// The classes are tried in order; a class the node belongs to with its field
// empty ends the test. With follows, the field's node is read once more
// through then.
struct SlotTest {
    static constexpr int kMaxSteps = 5;
    int stepCount = 0;
    FieldStep steps[kMaxSteps] = {};
    bool follows = false;
    FieldStep then = {};
};

// What one update reads besides the estimators themselves.
// What the formulas read of the spaces: each space's belief row and state
// count, null and 0 for a space that is not there.
struct BeliefView {
    static constexpr int kSpaceCount = 75;
    const float* rows[kSpaceCount] = {};
    int stateCounts[kSpaceCount] = {};
};

struct EstimatorInputs {
    const WordMask* speaker = nullptr;
    const WordMask* emote = nullptr;
    InputToken* tokens = nullptr;
    int tokenCount = 0;
    const BeliefView* beliefs = nullptr;
    const Indices* indices = nullptr;
    // For each slot test, the memory slot of the node it compares with: the
    // engine's own, so that one program serves every engine (see ResolveSlots).
    Nobject* const* const* slotNodes = nullptr;
};

// A run of terms of one kind, and of one arity (operand or requirement
// count) where the kind has one, that depend on none of each other. Encoded
// in code from first on: for each term its index, then for a word pattern the
// requirement count and pairs, for a copy or complement the operand, for a
// product or maximum the operand count and operands.
struct Batch {
    TermKind kind;
    int arity;
    int first;
    int count;
};

// What one engine's updates keep from one to the next: the word tables, the
// sentence they were made from, every term's value and token as the last
// update left them, by step (EstimatorProgram::stepTerms), the token as its
// position in that sentence plus one, 0 for none: a small copy the update
// reads instead of the estimators' records; and, during an update, the inner
// terms waiting for evaluation because something they read has changed, one
// bit each by step, with one word more that no update walks
// (EstimatorProgram::NoReader).
struct EstimatorWork {
    static constexpr int kRemembered = 64;  // a longer sentence is never taken as known
    std::vector<uint64_t> passing;
    std::vector<WordMask> masks;
    const InputToken* tokens = nullptr;
    int tokenCount = -1;         // -1: no tables yet
    bool primed = false;         // false: no update yet, every term is evaluated
    std::vector<uint64_t> held;  // by step: the value's bits, the token above them
    std::vector<uint64_t> waiting;
    std::vector<uint64_t> moved;  // during an update: the leaves that changed, by step
    // One bit per term whose value or token the last update changed, every
    // bit after an update that evaluated everything: what the spaces copy
    // their evidence from moves only where a bit is set.
    std::vector<uint64_t> changed;
};

class EstimatorProgram {
public:
    // Computes every term into estimators[0 .. terms.size()): its value and
    // its token (none for most). A copy of a later estimator reads the value
    // that estimator holds from the run before. The terms run batch by
    // batch, which gives exactly the values and tokens of running them in
    // index order. The first run makes the word tables below.
    void Run(Estimator* estimators, const EstimatorInputs& inputs);
    // The values and tokens of Run, from the values and tokens the previous
    // Update with this work left (its own copy: a value written into an
    // estimator from outside stays there until the term's own value
    // changes, and no other term reads it): every leaf is evaluated (the
    // word patterns only for a new sentence), an inner term only when
    // something it reads has changed. Allocates nothing.
    void Update(Estimator* estimators, const EstimatorInputs& inputs, EstimatorWork& work) const;
    // Sizes work for this program, with every term waiting.
    void Prepare(EstimatorWork& work) const;
    // The same, term by term in index order: the order that defines them.
    void RunInIndexOrder(Estimator* estimators, const EstimatorInputs& inputs);
    // Builds the word tables, the code and the batches from the terms.
    void Schedule();
    // The slots of memory that the slot tests compare with, by test, for
    // EstimatorInputs::slotNodes; a name memory does not hold gets an empty slot.
    std::vector<Nobject* const*> ResolveSlots(Memory& memory) const;

    std::vector<Term> terms;
    // For a named estimator its own index; for an inner term the named
    // estimator that first uses it; -1 for a spare.
    std::vector<int> user;
    // For an inner term its place among its user's inner terms, from 1 in
    // the order the compiler placed them (operands before what reads them,
    // left to right); 0 for a named estimator or a spare. With the user's
    // name it names the term without reference to any other formula.
    std::vector<uint16_t> place;
    int innerCount = 0;
    int spareCount = 0;

    std::vector<uint16_t> operands;
    std::vector<uint16_t> bits;   // mask bit numbers, by bit set
    std::vector<BitSet> bitSets;  // each distinct set once
    std::vector<uint16_t> patternSets;
    std::vector<WordPattern> patterns;
    std::vector<SlotTest> slots;
    std::vector<std::string> slotNodes;  // the node each slot test compares with, by name

    std::vector<uint16_t> code;
    std::vector<Batch> batches;
    int leafBatches = 0;           // the first batches: the later copies, then the leaves
    std::vector<int> laterCopies;  // copies of a later estimator
    // The terms in the order the batches run them, one step each (a spare
    // has none): the later copies, the leaves, then the inner terms by
    // depth in the reads, so that every term lies after all it reads.
    std::vector<uint16_t> stepTerms;
    // What an update runs: the batches again over stepCode, where each
    // entry is the term's index, then for a leaf all it reads (a constant's
    // or threshold's bits as two halves, low first, after a belief test's
    // space and state), for an inner term its operands by step and then the
    // steps that read it (later copies left out): the first, or NoReader()
    // for none, then the count of the others and the others. A change is
    // passed on from the line the term was read from.
    std::vector<uint16_t> stepCode;
    std::vector<Batch> stepBatches;
    int firstInner = 0;  // the first step past the leaves
    // A step past every word of waiting steps an update walks: marking it
    // waiting marks nothing.
    int NoReader() const { return static_cast<int>((stepTerms.size() + 63) / 64 * 64); }
    // For each inner step from firstInner on, where its entry starts in
    // stepCode, its kind and its batch's arity, side by side.
    struct Inner {
        uint16_t code;
        TermKind kind;
        uint8_t arity;
    };
    std::vector<Inner> inner;
    // The steps reading leaf step s, later copies left out (they run every
    // time), for marking them waiting: when they all lie in one 64-step
    // word of the waiting bits, as that word's bits (a step read by none
    // has none); otherwise listed in stepUsers[first .. first + count).
    // One record a leaf, so that a change reads one line to pass itself on.
    struct Readers {
        uint64_t bits = 0;
        uint16_t word = 0;
        uint16_t first = 0;
        uint16_t count = 0;
    };
    std::vector<Readers> stepReaders;
    std::vector<uint16_t> stepUsers;

    // The vocabulary's mask width in 32-bit words: single bits have the
    // passing entries 0 .. SingleEntries() - 1, larger sets the ones after.
    int maskWords = WordMask::kInlineWords;
    int SingleEntries() const { return 32 * maskWords; }
    // Per run, the sentence positions whose token passes a test, as a table
    // per 64 positions of SingleEntries() entries for the single mask bits
    // and one for each bit set of more bits. passingEntry gives a set's entry;
    // setBits lists (entry, bit) for the larger sets, each set's first bit
    // first (so firstBits of them), then the rest.
    std::vector<uint16_t> passingEntry;
    std::vector<uint16_t> setBits;
    int firstBits = 0;
    int passingStride = 0;
    std::vector<uint64_t> passing;  // for Run and RunInIndexOrder; empty until then

private:
    void PrepareWordTables();
    void ScheduleSteps();
    void EmitSteps(const std::vector<uint16_t>& stepOf, std::vector<std::vector<uint16_t>>& readers, bool withReaders);
    size_t PassingSize() const;
};

}  // namespace kova

#endif
