/*
 * Compiles the text formulas of the estimator table into an EstimatorProgram by recursive descent.
 * Run first registers the names and indices of the whole table, then parses the formulas in
 * ascending index order. Parsing yields temporary Expr values, which Place turns into numbered
 * inner terms, operands before the terms that read them, while Store writes each term and its side
 * tables. A slip unwinds by exception to Run or to the public functions, which empty the program
 * when compilation fails. The remaining functions name the finished terms and turn problems into
 * located messages for the character's files.
 */
#include "estimators/FormulaCompiler.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "content/Character.h"
#include "core/ContentError.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/Vocabulary.h"
#include "input/InputAnalyzer.h"
#include "input/WordMask.h"
#include "memory/Indices.h"
#include "memory/Memory.h"

namespace kova {

namespace {

// Thrown only inside the compiler, to unwind the descent on a slip in the
// table; CompileFormulas turns it into its result.
struct FormulaError {
    std::string message;
    // Repeats the message together with its parts, so that one exception serves both the overload
    // returning a string and the one returning a list.
    FormulaProblem problem;
};

// In Indices order.
const char* const kIndexNames[kIndexCount] = {
    "the-action", "the-agent",  "the-patient",     "the-attribute",  "the-current-topic",
    "the-topic",  "the-reason", "z-player-gender", "z-agent-gender",
};

// Pairs a class with its spelling in formulas; the match is exact and case-sensitive.
struct ClassName {
    NodeClass nodeClass;
    const char* name;
};
// clang-format off
const ClassName kClassNames[] = {
    {NodeClass::kNevent, "Nevent"},   {NodeClass::kNentity, "Nentity"}, {NodeClass::kNattribute, "Nattribute"},
    {NodeClass::kNrelation, "Nrelation"}, {NodeClass::kNthing, "Nthing"},   {NodeClass::kNquest, "Nquest"},
};
// clang-format on

// The node references a formula may test, per class.
struct ClassField {
    NodeClass nodeClass;
    NodeField field;
};
// clang-format off
const ClassField kClassFields[] = {
    {NodeClass::kNrelation, NodeField::kSubject}, {NodeClass::kNrelation, NodeField::kEvaluation},
    {NodeClass::kNevent, NodeField::kAction},     {NodeClass::kNevent, NodeField::kAgent},
    {NodeClass::kNevent, NodeField::kEvaluation}, {NodeClass::kNentity, NodeField::kPronoun},
    {NodeClass::kNentity, NodeField::kEvaluation}, {NodeClass::kNthing, NodeField::kPronoun},
    {NodeClass::kNthing, NodeField::kEvaluation}, {NodeClass::kNthing, NodeField::kFurther},
    {NodeClass::kNquest, NodeField::kEvaluation},
};
// clang-format on

// The order in which "[class F of index ...]" tries the classes that have F.
const NodeClass kAnyClassOrder[] = {NodeClass::kNquest, NodeClass::kNrelation, NodeClass::kNevent, NodeClass::kNthing,
                                    NodeClass::kNentity};

// Tells whether a formula may test field f on class c. Nattribute has no entry in the table, so
// every slot test on it is refused.
bool HasField(NodeClass c, NodeField f) {
    for (const ClassField& cf : kClassFields)
        if (cf.nodeClass == c && cf.field == f) return true;
    return false;
}

// '-' and '+' count as parts of a name, so "class-code" is one word and AcceptWord("class") does
// not match its beginning. '.' does not count, which lets SpaceState split "space.state".
bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '+' ||
           c == '_';
}

// One parsed operand before it is given an index.
struct Expr {
    // When this is 0 or more the operand is just that index and the term below is unused; Place
    // returns it without creating anything.
    int ref = -1;  // a named estimator written by its name
    Term term;
    // Tells last() from v() in Key and Place but is not stored in the program. The indices still
    // keep the two apart: v() copies from an index below its own term, last() from its own index
    // or a higher one.
    bool fromLast = false;
    std::vector<std::vector<std::vector<int>>> pattern;  // positions, all-of requirements, any-of bits
    std::vector<int> bits;                               // speaker and emote tests
    std::vector<int> operands;                           // product and maximum chains
    // For a kIndexSlot term, the class and field steps to test; slotNode is the name of the node
    // expected there.
    SlotTest slot;
    std::string slotNode;
};

// Holds the state of a single compilation. The maps of names, shared terms and bit sets span the
// whole table, while the parse position, nesting depth and count of placed terms start afresh with
// each formula.
class Compiler {
public:
    Compiler(std::span<const NamedFormula> t, int n, Memory* m, EstimatorProgram& p, const Vocabulary& v)
        : table(t), count(n), memory(m), program(p), words(v) {}

    void Run() {
        program = EstimatorProgram{};
        // One 32-bit mask word per 32 vocabulary bits, rounded up and at least one: 33 bits give 2
        // words, and 0 bits still give 1.
        program.maskWords = std::max(1, (words.BitCount() + 31) / 32);
        // Terms refer to each other through int16_t fields, whose largest value is 32767.
        if (count > 32767) Fail("more estimators than a term can name");
        program.terms.assign(static_cast<size_t>(count), Term{});
        // -1 marks an index that belongs to nobody; TermKeys reads it as a spare.
        program.user.assign(static_cast<size_t>(count), -1);
        program.place.assign(static_cast<size_t>(count), 0);
        taken.assign(static_cast<size_t>(count), false);

        int previous = -1;
        // A separate pass over the names, so that last() in an early formula can name an estimator
        // that comes later in the table.
        for (const NamedFormula& f : table) {
            // Set before the checks because Fail builds its message from these members; a slip
            // found in this pass is reported at column 1.
            user = f.index;
            userName = f.name;
            formula = f.formula;
            pos = 0;
            // Ascending order is what makes sharing valid: an inner term found again was placed
            // below an earlier estimator, hence also below the current one. The strict comparison
            // also rejects a repeated index.
            if (f.index <= previous) Fail("the table is not in ascending index order");
            if (f.index < 0 || f.index >= count) Fail("index outside the table");
            if (std::strlen(f.name) > 255) Fail("name longer than 255 characters");
            if (!names.emplace(f.name, f.index).second) Fail("name given twice");
            taken[static_cast<size_t>(f.index)] = true;
            previous = f.index;
        }
        for (const NamedFormula& f : table) {
            user = f.index;
            userName = f.name;
            formula = f.formula;
            pos = 0;
            placed = 0;
            // A failure skips the decrement in Primary, so the depth has to be cleared here or it
            // would carry over into the next formula.
            nesting = 0;
            try {
                Expr top = Primary();
                SkipSpace();
                if (formula[pos] != '\0') Fail("unexpected text");
                // A bare name, even in parentheses, parses to a reference and leaves no term to
                // store. A plain copy is written v("name").
                if (top.ref >= 0) Fail("a formula must be more than another estimator's name");
                // The outermost term goes straight to the estimator's own index and never enters
                // the shared map, so an equal inner term elsewhere still gets an index of its own.
                Store(f.index, top);
                // A term whose user is its own index is a named estimator; this is how TermKeys
                // tells it from an inner term.
                program.user[static_cast<size_t>(f.index)] = f.index;
            } catch (const FormulaError& failure) {
                // Go on with the next formula, so that one pass finds every slip.
                if (!problems) throw;
                // Inner terms the failed formula had already placed stay in the tables while the
                // later formulas are checked. This does not reach the caller, since the throw
                // after the loop discards the program.
                problems->push_back(failure.problem);
            }
        }
        if (problems && !problems->empty()) throw FormulaError{problems->front().message, problems->front()};
        for (int k = 0; k < count; ++k)
            if (!taken[static_cast<size_t>(k)]) ++program.spareCount;
        program.Schedule();
        // Kept for as long as the content: none of it grows after this.
        const auto fit = [](auto&... tables) { (tables.shrink_to_fit(), ...); };
        fit(program.terms, program.user, program.place, program.operands, program.bits, program.bitSets,
            program.patternSets, program.patterns, program.slots, program.slotNodes, program.code, program.batches,
            program.laterCopies, program.passingEntry, program.setBits, program.stepTerms, program.stepCode,
            program.stepBatches, program.inner, program.stepReaders, program.stepUsers);
    }

private:
    // The column is the current position plus one, so a caller that wants to point at an item
    // already read moves pos back first. Being noreturn, it can also end functions that must
    // return a value.
    [[noreturn]] void Fail(const std::string& what) const {
        const std::string message = "estimator " + std::to_string(user) + " \"" + userName + "\": " + what +
                                    " at column " + std::to_string(pos + 1) + " of: " + formula;
        throw FormulaError{message, FormulaProblem{user, static_cast<int>(pos) + 1, what, message}};
    }

    // Scanning.
    void SkipSpace() {
        while (formula[pos] == ' ') ++pos;
    }
    // Consumes the text only on a match, though leading spaces are skipped either way. The
    // comparison stops at the terminating zero, so it does not read past the formula.
    bool Accept(const char* punctuation) {
        SkipSpace();
        const size_t n = std::strlen(punctuation);
        if (std::strncmp(formula + pos, punctuation, n) != 0) return false;
        pos += n;
        return true;
    }
    void Expect(const char* punctuation) {
        if (!Accept(punctuation)) Fail(std::string("expected '") + punctuation + "'");
    }
    // Like Accept, but the word must end here: "is" does not match the start of "isolated". Use
    // this for keywords and Accept for punctuation.
    bool AcceptWord(const char* word) {
        SkipSpace();
        const size_t n = std::strlen(word);
        if (std::strncmp(formula + pos, word, n) != 0 || IsIdentChar(formula[pos + n])) return false;
        pos += n;
        return true;
    }
    void ExpectWord(const char* word) {
        if (!AcceptWord(word)) Fail(std::string("expected '") + word + "'");
    }
    std::string Ident() {
        SkipSpace();
        const size_t start = pos;
        while (IsIdentChar(formula[pos])) ++pos;
        if (pos == start) Fail("expected a name");
        return std::string(formula + start, pos - start);
    }
    bool PeekQuoted() {
        SkipSpace();
        return formula[pos] == '"';
    }
    // There are no escapes, so a quoted text cannot contain a quote. An empty text is read without
    // complaint and left for the later lookup to judge.
    std::string Quoted() {
        if (!PeekQuoted()) Fail("expected a quoted text");
        const char* end = std::strchr(formula + pos + 1, '"');
        if (!end) Fail("unterminated quoted text");
        std::string text(formula + pos + 1, end);
        pos = static_cast<size_t>(end - formula) + 1;
        return text;
    }
    bool PeekNumber() {
        SkipSpace();
        return formula[pos] >= '0' && formula[pos] <= '9';
    }
    // Takes digits and dots, with neither sign nor exponent, and requires from_chars to use them
    // all: "1.2.3" stops at the second dot and is malformed. A number has to begin with a digit,
    // so ".5" is not one.
    float Number() {
        if (!PeekNumber()) Fail("expected a number");
        size_t end = pos;
        while ((formula[end] >= '0' && formula[end] <= '9') || formula[end] == '.') ++end;
        float value = 0.0f;
        const auto result = std::from_chars(formula + pos, formula + end, value);
        if (result.ec != std::errc() || result.ptr != formula + end) Fail("malformed number");
        pos = end;
        return value;
    }

    // Names.
    int Named(const std::string& name) {
        const auto it = names.find(name);
        if (it == names.end()) Fail("no estimator is named \"" + name + "\"");
        return it->second;
    }
    // A term may read only lower indices from the current update, so the estimator itself and any
    // later one are refused here and have to be read through last().
    int Earlier(const std::string& name) {
        const int k = Named(name);
        if (k >= user) Fail("\"" + name + "\" does not come before this estimator; write last(\"" + name + "\")");
        return k;
    }
    // The position in kIndexNames is itself the index value, so that array must keep the order of
    // Indices.
    int IndexNumber() {
        const std::string name = Quoted();
        for (int x = 0; x < kIndexCount; ++x)
            if (name == kIndexNames[x]) return x;
        Fail("no index is named \"" + name + "\"");
    }
    NodeClass Class() {
        const std::string name = Ident();
        for (const ClassName& c : kClassNames)
            if (name == c.name) return c.nodeClass;
        Fail("no node class is named " + name);
    }
    NodeField Field() {
        if (AcceptWord("subject")) return NodeField::kSubject;
        if (AcceptWord("evaluation")) return NodeField::kEvaluation;
        if (AcceptWord("action")) return NodeField::kAction;
        if (AcceptWord("agent")) return NodeField::kAgent;
        if (AcceptWord("pronoun")) return NodeField::kPronoun;
        if (AcceptWord("further")) {
            ExpectWord("reference");
            return NodeField::kFurther;
        }
        Fail("expected a node field");
    }
    // Checks the pair while pos is still just behind the field or class that was read, so a bad
    // combination such as Nevent with subject is reported there.
    FieldStep Step(NodeClass c, NodeField f) {
        if (!HasField(c, f)) Fail("that class has no such field");
        return FieldStep{c, f};
    }
    void SpaceState(Term& t) {
        const std::string space = Ident();
        Expect(".");
        const std::string state = Ident();
        const int s = words.Content().SpaceIndex(space);
        const int k = words.Content().StateIndex(s, state);
        if (k < 0) Fail("no state " + space + "." + state);
        t.space = static_cast<int16_t>(s);
        t.state = static_cast<int16_t>(k);
    }
    int GroupBit() {
        const std::string name = Ident();
        const int bit = words.GroupBit(name);
        if (bit < 0) Fail("no word group @" + name);
        return bit;
    }

    // One alternative of a word test: a vocabulary word, a group or a code.
    int Atom() {
        if (PeekQuoted()) {
            SkipSpace();
            // PeekQuoted has already skipped the spaces, so this is the opening quote and the
            // reported column points to the word itself.
            const size_t at = pos;
            const std::string word = Quoted();
            const int bit = words.WordBit(word);
            if (bit < 0) {
                pos = at;  // at the word
                // Say where words are added: a writer's first new word lands here.
                std::vector<std::string> known;
                bool inGroup = false;
                // Reached only for a word without a bit of its own. The walk answers two questions
                // at once: whether the word is known through a group, and which other words could
                // be suggested for a misspelling.
                words.ForEachWord([&](std::string_view w, int) {
                    if (w == word)
                        inGroup = true;
                    else
                        known.emplace_back(w);
                });
                if (inGroup)
                    Fail("\"" + word + "\" is a word of larger @groups only: name the group, or give it a `form \"" +
                         word + "\"` line in vocabulary.txt");
                const std::string closest = kova::content::Closest(word, known);
                Fail("\"" + word + "\" is not in the vocabulary" +
                     (closest.empty() ? std::string() : "; did you mean \"" + closest + "\"?") +
                     " (a new word is a `form \"" + word + "\"` line or a @group's word in vocabulary.txt)");
            }
            return bit;
        }
        const bool role = AcceptWord("role-code");
        if (role || AcceptWord("class-code")) {
            const std::string code = Quoted();
            // A parser code is exactly one character; a longer or empty text gets -1 and fails
            // like an unknown code.
            const int bit =
                code.size() == 1 ? words.CodeBit(role ? ParserCodeTable::kRole : ParserCodeTable::kClass, code[0]) : -1;
            if (bit < 0) Fail("no parser code bit for \"" + code + "\"");
            return bit;
        }
        if (!Accept("@")) Fail("expected a word, a @group or a parser code");
        return GroupBit();
    }

    // '|' binds tightest, then '&', then ';'. So "a" | "b" & @g ; "c" makes two positions: the
    // first needs a or b, and also the group g, and the second needs c.
    Expr Words() {
        Expr e;
        e.term.kind = TermKind::kWords;
        do {
            std::vector<std::vector<int>> position;
            do {
                std::vector<int> anyOf{Atom()};
                while (Accept("|")) anyOf.push_back(Atom());
                position.push_back(anyOf);
            } while (Accept("&"));
            e.pattern.push_back(position);
        } while (Accept(";"));
        if (e.pattern.size() > static_cast<size_t>(WordPattern::kMaxWidth)) Fail("a word pattern of more than 4 words");
        return e;
    }

    // Parses the inside of [...]; the caller has read the opening bracket and expects the closing
    // one. The first word selects the form, and anything that is not a known keyword is tried as a
    // field name by the last form.
    Expr Bracket() {
        Expr e;
        Term& t = e.term;
        const bool speaker = AcceptWord("speaker");
        if (speaker || AcceptWord("emote")) {
            t.kind = speaker ? TermKind::kSpeaker : TermKind::kEmote;
            e.bits.push_back(Atom());
            while (Accept("|")) {
                // The keyword is repeated after each '|', so speaker and emote tests cannot be
                // mixed in one term.
                ExpectWord(speaker ? "speaker" : "emote");
                e.bits.push_back(Atom());
            }
            return e;
        }
        if (AcceptWord("belief")) {
            Expect("(");
            SpaceState(t);
            Expect(")");
            if (Accept(">"))
                t.kind = TermKind::kBeliefAbove;
            else if (Accept("<"))
                t.kind = TermKind::kBeliefBelow;
            else
                Fail("expected '>' or '<'");
            t.constant = Number();
            return e;
        }
        if (AcceptWord("index")) {
            t.index = IndexNumber();
            if (AcceptWord("set")) {
                t.kind = TermKind::kIndexSet;
            } else if (AcceptWord("empty")) {
                t.kind = TermKind::kIndexEmpty;
            } else if (AcceptWord("is")) {
                t.nodeClass = Class();
                // Provisional: if "and its ..." follows, NodeIs changes the kind to kIndexSlot,
                // and the class then counts through the first step instead.
                t.kind = TermKind::kIndexIs;
                if (AcceptWord("and")) {
                    // [index "i" is K and its f's g is node "n"]: f leads to an entity.
                    ExpectWord("its");
                    const NodeField f = Field();
                    e.slot.steps[0] = Step(t.nodeClass, f);
                    // The second step is looked up as a field of Nentity, so the first must lead
                    // to an entity, as agent and subject do. Example: [index "the-action" is
                    // Nevent and its agent's pronoun is node "n"].
                    if (f != NodeField::kAgent && f != NodeField::kSubject) Fail("that field leads to no entity");
                    Expect("'s");
                    e.slot.then = Step(NodeClass::kNentity, Field());
                    e.slot.stepCount = 1;
                    e.slot.follows = true;
                    NodeIs(e);
                }
            } else if (Accept("'s")) {
                if (AcceptWord("lastUsed")) {
                    ExpectWord("set");
                    t.kind = TermKind::kIndexLastUsed;
                } else {
                    // Here the class is named with the field, as in [index "the-topic"'s Nrelation
                    // subject is node "n"], giving a single step.
                    const NodeClass c = Class();
                    e.slot.steps[0] = Step(c, Field());
                    e.slot.stepCount = 1;
                    NodeIs(e);
                }
            } else {
                Fail("expected 'set', 'empty', 'is' or \"'s\"");
            }
            return e;
        }
        if (AcceptWord("class")) {
            // [class f of index "i" is node "n"]: every class that has f.
            const NodeField f = Field();
            ExpectWord("of");
            ExpectWord("index");
            t.index = IndexNumber();
            // The steps follow kAnyClassOrder: pronoun gives Nthing, then Nentity. The field
            // evaluation belongs to five classes, so SlotTest must have room for at least five
            // steps, and for more if a further class gains that field.
            for (NodeClass c : kAnyClassOrder)
                if (HasField(c, f)) e.slot.steps[e.slot.stepCount++] = FieldStep{c, f};
            NodeIs(e);
            return e;
        }
        // [f of index "i" (as K, then as L) is node "n"]
        const NodeField f = Field();
        ExpectWord("of");
        ExpectWord("index");
        t.index = IndexNumber();
        Expect("(");
        ExpectWord("as");
        // The classes keep the order in which they are written, and that order is part of the
        // term's key.
        e.slot.steps[e.slot.stepCount++] = Step(Class(), f);
        while (Accept(",")) {
            ExpectWord("then");
            ExpectWord("as");
            // Checked before the write, because steps is a fixed array of kMaxSteps entries.
            if (e.slot.stepCount == SlotTest::kMaxSteps) Fail("too many classes");
            e.slot.steps[e.slot.stepCount++] = Step(Class(), f);
        }
        Expect(")");
        NodeIs(e);
        return e;
    }

    // The tail "is node "n"" of a slot test.
    void NodeIs(Expr& e) {
        ExpectWord("is");
        ExpectWord("node");
        SkipSpace();
        const size_t at = pos;
        e.slotNode = Quoted();
        // Sets the kind last, replacing the one Bracket may have chosen, since every form that
        // ends in a node test is a slot test.
        e.term.kind = TermKind::kIndexSlot;
        // A node the memory does not hold would make the test false for good.
        if (memory && !memory->Lookup(e.slotNode.c_str())) {
            std::vector<std::string> nodes;
            nodes.reserve(memory->Nodes().size());
            for (const Nobject* node : memory->Nodes()) nodes.emplace_back(node->name);
            const std::string closest = kova::content::Closest(e.slotNode, nodes);
            pos = at;  // at the name
            Fail("no node is named \"" + e.slotNode + "\"" +
                 (closest.empty() ? std::string() : "; did you mean \"" + closest + "\"?"));
        }
    }

    // Every nesting of terms recurses here; a bound keeps a malformed text from
    // exhausting the stack. The catalogue nests a few levels.
    static constexpr int kMaxNesting = 64;

    // The counter measures depth, not the number of terms: it is lowered once the operand is
    // complete, so a long flat chain does not come near the bound.
    Expr Primary() {
        if (++nesting > kMaxNesting) Fail("terms nested more than " + std::to_string(kMaxNesting) + " deep");
        Expr e = Operand();
        --nesting;
        return e;
    }

    // Keywords cannot clash with estimator names, since those are always quoted. Only a quoted
    // name yields a reference; every other form returns a term that has no index yet.
    Expr Operand() {
        if (Accept("(")) {
            Expr e = Parenthesised();
            Expect(")");
            return e;
        }
        if (AcceptWord("max")) {
            Expect("(");
            Expr chain;
            chain.term.kind = TermKind::kMaximum;
            do {
                Expr operand = Primary();
                // Each operand is placed as soon as it is read, so all of them have indices before
                // the chain needs one.
                chain.operands.push_back(Place(operand));
            } while (Accept(","));
            if (chain.operands.size() < 2) Fail("max of a single operand");
            Expect(")");
            return chain;
        }
        if (AcceptWord("words")) {
            Expect("(");
            Expr e = Words();
            Expect(")");
            return e;
        }
        if (AcceptWord("v")) {
            Expect("(");
            Expr e;
            e.term.kind = TermKind::kCopy;
            e.term.a = Earlier(Quoted());
            Expect(")");
            return e;
        }
        if (AcceptWord("last")) {
            Expect("(");
            Expr e;
            e.term.kind = TermKind::kCopy;
            e.fromLast = true;
            if (Accept("#")) {
                const float k = Number();
                const int number = static_cast<int>(k);
                // Only whole numbers inside the table pass: #7 stays 7, while #7.5 is cut to 7, no
                // longer equals what was written, and is refused.
                if (static_cast<float>(number) != k || number >= count) Fail("no such estimator");
                e.term.a = static_cast<int16_t>(number);
            } else {
                e.term.a = Named(Quoted());
            }
            // The estimator itself is allowed, which lets a formula read its own previous value.
            // An earlier estimator is read through v() or by its name.
            if (e.term.a < user) Fail("last() of an estimator that comes before this one");
            Expect(")");
            return e;
        }
        if (AcceptWord("likely")) {
            Expect("(");
            Expr e;
            e.term.kind = TermKind::kMostLikely;
            SpaceState(e.term);
            Expect(")");
            return e;
        }
        if (Accept("[")) {
            Expr e = Bracket();
            Expect("]");
            return e;
        }
        if (PeekQuoted()) {
            Expr e;
            e.ref = Earlier(Quoted());
            return e;
        }
        if (PeekNumber()) {
            Expr e;
            e.term.kind = TermKind::kConstant;
            e.term.constant = Number();
            return e;
        }
        Fail("expected a term");
    }

    // (1 - a), or a product chain, or a single operand in parentheses.
    Expr Parenthesised() {
        // A leading number may begin either (1 - a) or a chain such as (0.5 x "a"); only the next
        // character decides.
        const size_t start = pos;
        if (PeekNumber()) {
            const float one = Number();
            if (Accept("-")) {
                if (one != 1.0f) Fail("a complement is written (1 - a)");
                Expr operand = Primary();
                Expr e;
                e.term.kind = TermKind::kComplement;
                e.term.a = Place(operand);
                return e;
            }
            // No '-' followed, so the number is given back and Primary reads it again as a
            // constant operand.
            pos = start;
        }
        Expr operand = Primary();
        // Parentheses around a single operand add no term, and a reference stays a reference.
        if (!AcceptWord("x")) return operand;
        Expr chain;
        chain.term.kind = TermKind::kProduct;
        chain.operands.push_back(Place(operand));
        // A chain is one flat term: ("a" x "b" x "c") stores three operands, not two nested
        // products.
        do {
            Expr next = Primary();
            chain.operands.push_back(Place(next));
        } while (AcceptWord("x"));
        return chain;
    }

    // Layout.
    static std::string Key(const Expr& e) {
        const Term& t = e.term;
        std::string key = std::to_string(static_cast<int>(t.kind));
        auto add = [&key](auto value) { key += ':' + std::to_string(value); };
        switch (t.kind) {
            case TermKind::kConstant: {
                uint32_t bits;
                // The exact bits are used because a rounded decimal text could make two close
                // constants look equal.
                std::memcpy(&bits, &t.constant, sizeof bits);
                add(bits);
                break;
            }
            case TermKind::kSpeaker:
            case TermKind::kEmote:
                for (int b : e.bits) add(b);
                break;
            case TermKind::kWords:
                // As written: the same words in another order make another term.
                for (const std::vector<std::vector<int>>& position : e.pattern) {
                    // The separators keep the shape of the pattern. Bits 1 and 2 as alternatives
                    // with 3 also required give ";&:1:2&:3", while all three required give
                    // ";&:1&:2&:3".
                    key += ';';
                    for (const std::vector<int>& anyOf : position) {
                        key += '&';
                        for (int b : anyOf) add(b);
                    }
                }
                break;
            case TermKind::kBeliefAbove:
            case TermKind::kBeliefBelow: {
                uint32_t bits;
                std::memcpy(&bits, &t.constant, sizeof bits);
                add(t.space);
                add(t.state);
                add(bits);
                break;
            }
            case TermKind::kMostLikely:
                add(t.space);
                add(t.state);
                break;
            case TermKind::kIndexSet:
            case TermKind::kIndexEmpty:
            case TermKind::kIndexLastUsed:
                add(t.index);
                break;
            case TermKind::kIndexIs:
                add(t.index);
                add(static_cast<int>(t.nodeClass));
                break;
            case TermKind::kIndexSlot:
                add(t.index);
                for (int i = 0; i < e.slot.stepCount; ++i) {
                    add(static_cast<int>(e.slot.steps[i].nodeClass));
                    add(static_cast<int>(e.slot.steps[i].field));
                }
                if (e.slot.follows) {
                    key += ">";
                    add(static_cast<int>(e.slot.then.nodeClass));
                    add(static_cast<int>(e.slot.then.field));
                }
                // The name is free text, so it comes last, where nothing after it can be confused
                // with it.
                key += "=" + e.slotNode;
                break;
            case TermKind::kCopy:
                add(t.a);
                // v() and last() of the same estimator can occur in formulas on either side of it,
                // and they must not share a term.
                add(e.fromLast ? 1 : 0);
                break;
            case TermKind::kProduct:
            case TermKind::kMaximum:
                // Operands appear by index. Equal inner operands already share one index, so
                // comparing these numbers compares whole subtrees.
                for (int k : e.operands) add(k);
                break;
            case TermKind::kComplement:
                add(t.a);
                break;
            case TermKind::kInert:
                break;
        }
        return key;
    }

    // The index of an operand: the named estimator itself, an identical inner
    // term already placed, or a new inner term.
    int Place(Expr& e) {
        if (e.ref >= 0) return e.ref;
        const std::string key = Key(e);
        const auto it = shared.find(key);
        if (it != shared.end()) return it->second;
        // A last() copy depends on nothing of this update.
        int above = -1;
        if (!e.fromLast) above = e.term.a;
        for (int k : e.operands) above = std::max(above, k);
        // Example: estimator 10 is max((1 - "a"), (1 - "b")) with a at 3 and b at 5. If they are
        // free, index 4 takes the first complement and 6 the second; the maximum itself is stored
        // at 10.
        int k = above + 1;
        while (k < user && taken[static_cast<size_t>(k)]) ++k;
        // An inner term must stay below its user to be computed before it, so a full gap is an
        // error even when higher indices are free.
        if (k >= user) Fail(kNoRoomForInnerTerm);
        taken[static_cast<size_t>(k)] = true;
        Store(k, e);
        program.user[static_cast<size_t>(k)] = user;
        // Counts from 1 within the formula and only for newly placed terms; one reused through the
        // shared map keeps its first user and place.
        program.place[static_cast<size_t>(k)] = static_cast<uint16_t>(++placed);
        ++program.innerCount;
        shared.emplace(key, k);
        return k;
    }

    // Keeps the low 16 bits, so the value has to be in range already.
    static uint16_t Narrow(size_t n) { return static_cast<uint16_t>(n); }

    // The number of the bit set holding exactly these bits.
    uint16_t EncodeBits(std::vector<int> bits) {
        // Sorting and removing duplicates make {5, 2, 5} and {2, 5} the same set with one number.
        std::sort(bits.begin(), bits.end());
        bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
        const auto known = bitSets.find(bits);
        if (known != bitSets.end()) return known->second;
        // A set of one bit uses the bit itself as its entry; larger sets are numbered after all
        // single entries. If there were 64 of those, {7} would get entry 7, and the first two
        // larger sets 64 and 65.
        const size_t entry =
            bits.size() == 1 ? static_cast<size_t>(bits[0]) : static_cast<size_t>(program.SingleEntries() + largerSets);
        if (entry > 0xffff || program.bits.size() + bits.size() > 0xffff || program.bitSets.size() >= 0xffff)
            Fail("more word tests than the estimator tables can number");
        if (bits.size() != 1) ++largerSets;
        const BitSet set{Narrow(program.bits.size()), Narrow(bits.size())};
        for (int bit : bits) {
            // This range check also keeps single-bit entries from running into the numbers given
            // to larger sets.
            if (bit < 0 || bit >= program.SingleEntries()) Fail("bit out of range");
            program.bits.push_back(Narrow(static_cast<size_t>(bit)));
        }
        const uint16_t number = Narrow(program.bitSets.size());
        program.bitSets.push_back(set);
        // bitSets and passingEntry grow together, so one number is valid for both.
        program.passingEntry.push_back(Narrow(entry));
        bitSets.emplace(bits, number);
        return number;
    }

    // Moves the variable-length parts of e into the program's shared tables and leaves only
    // positions in the term. Operands must have been placed before; this call then appends the
    // term's own entries in one unbroken run.
    void Store(int k, Expr& e) {
        Term& t = e.term;
        switch (t.kind) {
            case TermKind::kSpeaker:
            case TermKind::kEmote:
                t.detail = EncodeBits(e.bits);
                break;
            case TermKind::kWords: {
                WordPattern pattern;
                pattern.first = Narrow(program.patternSets.size());
                for (size_t p = 0; p < e.pattern.size(); ++p)
                    for (const std::vector<int>& anyOf : e.pattern[p]) {
                        // Patterns hold the passing entry, not the set number that speaker and
                        // emote terms keep, each followed by its position in the pattern. For "a"
                        // | "b" ; "c" that is the entry of {a, b}, 0, the entry of {c}, 1, with a
                        // count of 2: it counts pairs, not array elements.
                        program.patternSets.push_back(program.passingEntry[EncodeBits(anyOf)]);
                        program.patternSets.push_back(Narrow(p));
                        ++pattern.count;
                    }
                t.detail = static_cast<int16_t>(program.patterns.size());
                program.patterns.push_back(pattern);
                break;
            }
            case TermKind::kProduct:
            case TermKind::kMaximum:
                // The operand count is stored in a uint8_t.
                if (e.operands.size() > 255) Fail("a chain of more than 255 operands");
                t.first = static_cast<int16_t>(program.operands.size());
                t.count = static_cast<uint8_t>(e.operands.size());
                for (int operand : e.operands) program.operands.push_back(Narrow(static_cast<size_t>(operand)));
                break;
            case TermKind::kIndexSlot:
                t.detail = static_cast<int16_t>(program.slots.size());
                program.slots.push_back(e.slot);
                program.slotNodes.push_back(e.slotNode);
                break;
            default:
                break;
        }
        program.terms[static_cast<size_t>(k)] = t;
    }

    std::span<const NamedFormula> table;
    int count;
    Memory* memory;
    EstimatorProgram& program;
    const Vocabulary& words;

public:
    // When null, the first slip ends the compilation; when set, Run collects the slips of all
    // formulas here before it throws.
    std::vector<FormulaProblem>* problems = nullptr;

private:
    std::unordered_map<std::string, int> names;
    // From the text made by Key to the index of an inner term, across all formulas.
    std::unordered_map<std::string, int> shared;
    // An ordered map, since the standard library has no hash for a vector of ints.
    std::map<std::vector<int>, uint16_t> bitSets;
    // How many sets of more than one bit exist so far; this gives the next one its entry.
    size_t largerSets = 0;
    std::vector<bool> taken;

    int user = -1;
    int placed = 0;  // inner terms placed for this user so far
    const char* userName = "";
    const char* formula = "";
    size_t pos = 0;
    int nesting = 0;
};

}  // namespace

// Leaves problems unset, so the first slip is the one reported. After a failure the program is
// empty, not half built.
bool CompileFormulas(std::span<const NamedFormula> table, int count, Memory* memory, EstimatorProgram& program,
                     std::string& error, const Vocabulary& words) {
    try {
        Compiler(table, count, memory, program, words).Run();
    } catch (const FormulaError& failure) {
        error = failure.message;
        program = EstimatorProgram{};
        return false;
    }
    error.clear();
    return true;
}

// Follows program.user: a negative user is a spare, a user equal to k is a named estimator, and
// anything else is an inner term. If estimator 10 is named "n" and owns the terms at 4 and 6,
// placed in that order, their keys are "n/1" and "n/2".
std::vector<std::string> TermKeys(const std::vector<const char*>& names, const EstimatorProgram& program) {
    std::vector<std::string> keys(program.user.size());
    int spares = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        const int user = program.user[k];
        if (user < 0)
            keys[k] = "< spare >/" + std::to_string(++spares);
        else if (static_cast<size_t>(user) == k)
            keys[k] = names[k];
        else
            keys[k] = std::string(names[static_cast<size_t>(user)]) + "/" + std::to_string(program.place[k]);
    }
    return keys;
}

bool CompileFormulas(std::span<const NamedFormula> table, int count, Memory* memory, EstimatorProgram& program,
                     std::vector<FormulaProblem>& problems, const Vocabulary& words) {
    problems.clear();
    try {
        Compiler compiler(table, count, memory, program, words);
        compiler.problems = &problems;
        compiler.Run();
    } catch (const FormulaError& failure) {
        // After a pass over the formulas the thrown failure only repeats the first collected
        // problem. The list is empty only when the checks before that pass failed, and then this
        // one has to be added.
        if (problems.empty()) problems.push_back(failure.problem);
        program = EstimatorProgram{};
        return false;
    }
    return true;
}

std::string LocatedFormulaProblem(const kova::content::Character& character, const FormulaProblem& problem) {
    const kova::content::EstimatorRow* row = character.EstimatorAt(problem.estimator);
    // Without a row for the index there is no place to point to, so the general message, which
    // already holds the column and the formula, is used.
    if (!row) return "estimators.txt: " + problem.message;
    kova::content::Place at = row->at;
    // Both columns count from 1, hence the minus one: a formula that starts at column 20 with a
    // problem at its column 5 is reported at column 24.
    at.column += problem.column - 1;
    return kova::content::Located(at, problem.what + " (in `" + row->name + "`)");
}

std::shared_ptr<const EstimatorProgram> CompileCharacterFormulas(std::span<const NamedFormula> table, int count,
                                                                 Memory& memory, const Vocabulary& words) {
    auto program = std::make_shared<EstimatorProgram>();
    std::vector<FormulaProblem> problems;
    // All the problems go into one exception, so a writer sees every slip at once; the program is
    // handed out only when there were none, and as const.
    if (!CompileFormulas(table, count, &memory, *program, problems, words)) {
        std::vector<std::string> messages;
        messages.reserve(problems.size());
        for (const FormulaProblem& p : problems) messages.push_back(LocatedFormulaProblem(words.Content(), p));
        throw kova::ContentError(std::move(messages));
    }
    return program;
}

}  // namespace kova
