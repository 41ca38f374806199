/*
 * Compiles the texts of phrase rules into flat arrays and composes text from them. The PhraseBook
 * constructor registers names, runs a Compiler over each text, then rejects undefined and circular
 * sub-rules; composing relies on those checks to follow sub-rules without tests and to come to an
 * end. ComposePhrase leads through Compose to ComposeSequence, which appends literals, draws
 * choices and chances, fills slots from the nodes the context's indices point to, and performs
 * actions. Parts run in written order, so an action affects the slots after it. When the context
 * has an explanation, draws and index changes are reported to it as well.
 */
#include "generation/PhraseBook.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "content/Character.h"
#include "core/Random.h"
#include "generation/Explanation.h"
#include "memory/Indices.h"
#include "memory/Memory.h"
#include "memory/Nodes.h"
#include "spaces/StateSpaces.h"
#include "trackers/ReasonTracker.h"

namespace kova {

namespace {

// Ties the name written between braces in a rule's text to its slot. The match is exact, inner
// spaces included.
struct NamedSlot {
    std::string_view name;
    PhraseSlot slot;
};
// clang-format off
constexpr NamedSlot kSlots[] = {
    {"topic name", PhraseSlot::TopicName},
    {"current-topic name", PhraseSlot::CurrentTopicName},
    {"topic pronoun", PhraseSlot::TopicPronoun},
    {"topic be", PhraseSlot::TopicBe},
    {"topic evaluation", PhraseSlot::TopicEvaluation},
    {"topic action", PhraseSlot::TopicAction},
    {"topic action -ing", PhraseSlot::TopicActionIng},
    {"topic patient", PhraseSlot::TopicPatient},
    {"current-topic agent pronoun", PhraseSlot::CurrentTopicAgentPronoun},
    {"current-topic action", PhraseSlot::CurrentTopicAction},
    {"current-topic patient", PhraseSlot::CurrentTopicPatient},
    {"reason verb phrase", PhraseSlot::ReasonVerbPhrase},
    {"reason adjective", PhraseSlot::ReasonAdjective},
};
// clang-format on

struct NamedIndex {
    std::string_view name;
    int index;
};
// clang-format off
constexpr NamedIndex kIndexNames[] = {
    {"the-current-topic", kTheCurrentTopic},
    {"the-topic", kTheTopic},
    {"the-reason", kTheReason},
};
// clang-format on

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Two bytes in UTF-8, so it is matched as a string and not as one character.
constexpr std::string_view kTimes = "\xC3\x97";  // the multiplication sign of "×2"

}  // namespace

// Recursive descent over one rule's text. Nested sequences are gathered in
// local lists and appended whole, so every sequence is one contiguous run of
// parts.
class PhraseBook::Compiler {
public:
    // The text and the state lookup are held by view and reference, so both must outlive the
    // compiler.
    Compiler(PhraseBook& book, PhraseId id, std::string_view text, const StateNamed& states)
        : book(book), id(id), text(text), states(states) {}

    // Returns the index of the rule's outermost sequence. ParseSequence stops at a closing
    // character without consuming it, so a stray ')' after the last part is caught here as
    // unexpected text.
    int Rule() {
        const int sequence = ParseSequence();
        Blank();
        if (at < text.size()) Fail("unexpected text");
        return sequence;
    }

    // Gathered in written order, repeats included. The book checks them after all texts are
    // compiled, since a numbered rule may be defined further on.
    std::vector<PhraseId> references;  // sub-rules

private:
    // The column comes from at, so callers that have read past the culprit move at back before
    // failing. Being noreturn lets IndexNamed end without a return value.
    [[noreturn]] void Fail(const char* what) const {
        throw std::logic_error("phrase rule " + std::to_string(id) + ": " + what + " at column " +
                               std::to_string(at + 1) + " of: " + std::string(text));
    }
    void Blank() {
        while (at < text.size() && text[at] == ' ') ++at;
    }
    // Leading blanks are consumed even when the token does not match; the token itself is consumed
    // on a match alone, so callers can try one token after another.
    bool Next(std::string_view token) {
        Blank();
        if (text.substr(at, token.size()) != token) return false;
        at += token.size();
        return true;
    }
    void Expect(std::string_view token, const char* what) {
        if (!Next(token)) Fail(what);
    }
    int Number() {
        Blank();
        const size_t start = at;
        int value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at] - '0');
            // Checked after each digit, so value is at most 1000000 before the next multiplication
            // and cannot overflow an int. 1000000 itself is accepted.
            if (value > 1000000) Fail("number too large");
            ++at;
        }
        if (at == start) Fail("expected a number");
        return value;
    }
    // Expects at to be just past the opening character and leaves it just past the closing one.
    // There is no escape, so quoted text cannot contain a double quote.
    std::string_view Between(char close, const char* what) {
        const size_t start = at;
        const size_t end = text.find(close, start);
        if (end == std::string_view::npos) Fail(what);
        at = end + 1;
        return text.substr(start, end - start);
    }
    std::string_view Quoted() {
        Expect("\"", "expected '\"'");
        return Between('"', "unterminated text");
    }
    // Gives an offset and not a pointer, because the pool reallocates as it grows. The added zero
    // ends the string for readers that have no length.
    int Store(std::string_view s) {
        const int offset = static_cast<int>(book.pool.size());
        book.pool.append(s);
        book.pool.push_back('\0');
        return offset;
    }
    int IndexNamed(std::string_view name) {
        for (const NamedIndex& n : kIndexNames)
            if (n.name == name) return n.index;
        Fail("unknown index");
    }

    // Leaves the closing character for the caller to judge. The multiplication sign counts as an
    // end because a weight follows its alternative's sequence, and '/' because it introduces the
    // otherwise branch.
    bool AtSequenceEnd() {
        Blank();
        if (at >= text.size()) return true;
        const char c = text[at];
        return c == ')' || c == '|' || c == ']' || c == '/' || text.substr(at, kTimes.size()) == kTimes;
    }

    // Choices and chances nest through here; a bound keeps a malformed text
    // from exhausting the stack. The catalogue nests a few levels.
    static constexpr int kMaxNesting = 64;

    // Parses one run of parts, possibly empty, and returns its index. Nested sequences are stored
    // during ParsePart, before their parent: in an empty book, "a" ("b"|"c") gives sequence 0 for
    // b, 1 for c and 2 for the whole, whose two parts start at position 2.
    int ParseSequence() {
        if (++nesting > kMaxNesting) Fail(("parts nested more than " + std::to_string(kMaxNesting) + " deep").c_str());
        std::vector<Part> local;
        while (!AtSequenceEnd()) local.push_back(ParsePart());
        // Read after the parts are parsed, since nested sequences have taken indices in the
        // meantime.
        const int sequence = static_cast<int>(book.sequences.size());
        book.sequences.push_back({static_cast<int>(book.parts.size()), static_cast<int>(local.size())});
        book.parts.insert(book.parts.end(), local.begin(), local.end());
        --nesting;
        return sequence;
    }

    Part ParsePart() {
        Blank();
        Part part{};
        // In range because ParseSequence calls this after AtSequenceEnd has found a character that
        // does not end the sequence.
        const char c = text[at];
        if (c == '"') {
            const std::string_view literal = Quoted();
            part.kind = Kind::Literal;
            part.text = Store(literal);
            part.length = static_cast<int>(literal.size());
        } else if (c == '(') {
            ++at;
            part.kind = Kind::Choice;
            std::vector<Alternative> local;
            // Runs at least once, so a choice has one alternative or more, though an alternative
            // may be empty. One without a written weight counts 1.
            do {
                Alternative alternative{ParseSequence(), 1};
                if (Next(kTimes)) {
                    alternative.weight = Number();
                    // Keeps the sum of weights positive, which the remainder taken in
                    // ComposeSequence needs.
                    if (alternative.weight < 1) Fail("weight below 1");
                }
                part.weight += alternative.weight;
                local.push_back(alternative);
            } while (Next("|"));
            Expect(")", "expected '|' or ')'");
            // Taken after the loop: choices nested in the alternatives have stored their own by
            // now, and this choice's must lie side by side.
            part.first = static_cast<int>(book.alternatives.size());
            part.count = static_cast<int>(local.size());
            book.alternatives.insert(book.alternatives.end(), local.begin(), local.end());
        } else if (c == '[') {
            ++at;
            part.kind = Kind::Chance;
            part.weight = Number();
            if (part.weight > 100) Fail("percentage above 100");
            Expect("%", "expected '%'");
            part.first = ParseSequence();
            // For a chance, first is the sequence used when it is taken and count the one used
            // otherwise, with -1 for none. Weight holds the percentage, from 0 to 100.
            part.count = -1;
            if (Next("/")) {
                Expect("otherwise", "expected 'otherwise'");
                part.count = ParseSequence();
            }
            Expect("]", "expected ']'");
        } else if (c == '{') {
            ++at;
            const std::string_view name = Between('}', "unterminated slot");
            part.kind = Kind::Slot;
            bool known = false;
            for (const NamedSlot& s : kSlots)
                if (s.name == name) {
                    part.slot = s.slot;
                    known = true;
                }
            if (!known) Fail("unknown slot");
        } else if (c == '<') {
            ++at;
            part.kind = Kind::Action;
            ParseAction(part);
            Expect(">", "expected '>'");
        } else if (Next("rule ")) {
            part.kind = Kind::Rule;
            Blank();
            if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                // Not checked here, as the rule may not be compiled yet; the constructor does it
                // once all are.
                part.first = Number();
            } else {
                const size_t start = at;
                while (at < text.size() && IsNameChar(text[at])) ++at;
                if (at == start) Fail("expected a rule's name");
                part.first = book.Named(text.substr(start, at - start));
                if (part.first < 0) {
                    // Moves back so that the reported column is where the name begins.
                    at = start;
                    Fail("no rule of that name");
                }
            }
            references.push_back(part.first);
        } else {
            Fail("unexpected character");
        }
        return part;
    }

    // Reads what stands between the angle brackets. Two actions start with a keyword; the others
    // start with a quoted index name, as in "the-topic" = null, "the-topic" = "the-reason" or
    // "the-topic" lastUsed = now.
    void ParseAction(Part& part) {
        if (Next("ReasonTracker::PickReason")) {
            part.action = PhraseAction::PickReason;
            return;
        }
        if (Next("ForceState")) {
            part.action = PhraseAction::ForceState;
            Blank();
            if (at < text.size() && text[at] == '"') {
                const size_t start = at;
                const std::string_view label = Quoted();
                // In this form the lookup turns the label into a space and a state, written to
                // target and source. Without a lookup no label can be resolved and the rule is
                // rejected.
                if (!states || !states(label, part.target, part.source)) {
                    at = start + 1;
                    Fail("no such space:state");
                }
                part.text = Store(label);
                return;
            }
            // The numeric form, such as ForceState 2:5 "space:state", gives target 2 and source 5.
            // Its label is stored unchecked; ForcedStates hands it out so that BuildCatalogue can
            // compare it with the real state name.
            part.target = Number();
            Expect(":", "expected ':'");
            part.source = Number();
            part.text = Store(Quoted());
            return;
        }
        // The index name becomes a number now, so an unknown one fails while compiling and Perform
        // has no names to search.
        part.target = IndexNamed(Quoted());
        if (Next("lastUsed")) {
            Expect("=", "expected '='");
            Expect("now", "expected 'now'");
            part.action = PhraseAction::StampLastUsed;
            return;
        }
        Expect("=", "expected '='");
        if (Next("null")) {
            part.action = PhraseAction::ClearIndex;
        } else if (Next("Memory::Find(")) {
            part.action = PhraseAction::SetIndexToNode;
            // The node's name is kept as text; the memory is searched each time the action is
            // performed.
            part.text = Store(Quoted());
            Expect(")", "expected ')'");
        } else {
            part.action = PhraseAction::CopyIndex;
            part.source = IndexNamed(Quoted());
        }
    }

    PhraseBook& book;
    PhraseId id;
    std::string_view text;
    const StateNamed& states;
    // Offset in bytes of the next unread character, so reported columns count bytes too.
    size_t at = 0;
    int nesting = 0;
};

// Throws std::logic_error on the first fault found, so a book that exists has passed each check
// below.
PhraseBook::PhraseBook(std::span<const PhraseRuleText> catalogue, const StateNamed& states) {
    // The tables cover at least kRuleCount ids, even when the catalogue leaves some out; those
    // stay at -1, meaning undefined.
    PhraseId count = kRuleCount;
    for (const PhraseRuleText& entry : catalogue) {
        if (entry.id < 0 || entry.id >= kMaxRules)
            throw std::logic_error("phrase rule " + std::to_string(entry.id) + ": id out of range");
        count = std::max(count, entry.id + 1);
    }
    rules.assign(static_cast<size_t>(count), -1);
    names.assign(static_cast<size_t>(count), -1);
    uses.resize(static_cast<size_t>(count));
    // Names first, so that a rule may use one written after it.
    for (const PhraseRuleText& entry : catalogue) {
        if (!entry.name || !*entry.name) continue;
        // Named sees the names registered so far, which is enough to catch the second use of one.
        if (Named(entry.name) >= 0)
            throw std::logic_error("phrase rule " + std::to_string(entry.id) + ": the name " + entry.name +
                                   " is given twice");
        names[static_cast<size_t>(entry.id)] = static_cast<int>(pool.size());
        pool.append(entry.name);
        pool.push_back('\0');
    }
    for (const PhraseRuleText& entry : catalogue) {
        int& root = rules[static_cast<size_t>(entry.id)];
        // Compiling yields a sequence index of 0 or more even for an empty text, so anything but
        // -1 means the id was already compiled.
        if (root >= 0) throw std::logic_error("phrase rule " + std::to_string(entry.id) + ": defined twice");
        Compiler compiler(*this, entry.id, entry.text ? entry.text : "", states);
        root = compiler.Rule();
        uses[static_cast<size_t>(entry.id)] = std::move(compiler.references);
    }
    // Has to come before the search for cycles, which indexes mark with the ids of sub-rules.
    for (PhraseId id = 0; id < count; ++id)
        for (PhraseId used : SubRules(id))
            if (!Defines(used))
                throw std::logic_error("phrase rule " + std::to_string(id) + ": rule " + std::to_string(used) +
                                       " is not defined");

    // A cycle of sub-rules would never finish composing.
    enum Mark : uint8_t { kUnvisited, kOpen, kDone };
    std::vector<Mark> mark(static_cast<size_t>(count), kUnvisited);
    // Depth-first search in which kOpen marks the rules on the current path. If rule 1 uses 2 and
    // 2 uses 1, visiting 1 opens both and meets 1 open again, which throws. A rule shared by two
    // others is kDone at the second meeting and passes.
    auto visit = [&](auto& self, PhraseId id) -> void {
        if (mark[id] == kDone) return;
        if (mark[id] == kOpen)
            throw std::logic_error("phrase rule " + std::to_string(id) + ": uses itself through its sub-rules");
        mark[id] = kOpen;
        for (PhraseId used : SubRules(id)) self(self, used);
        mark[id] = kDone;
    };
    // Started from each id, since a cycle need not be reachable from the first rules.
    for (PhraseId id = 0; id < count; ++id) visit(visit, id);
}

const char* PhraseBook::Name(PhraseId id) const {
    if (id < 0 || id >= RuleCount() || names[static_cast<size_t>(id)] < 0) return "";
    return Text(names[static_cast<size_t>(id)]);
}

// Searches all names in turn and gives -1 when none matches. The constructor already calls it
// while names are being filled in.
PhraseId PhraseBook::Named(std::string_view name) const {
    for (size_t id = 0; id < names.size(); ++id)
        if (names[id] >= 0 && name == Text(names[id])) return static_cast<PhraseId>(id);
    return -1;
}

const PhraseBook& PhraseBook::Character() {
    // Built on the first call and shared from then on. If building throws, the next call tries
    // again.
    static const PhraseBook book(PhraseCatalogue(), StatesNamed(kova::content::BuiltIn()));
    return book;
}

// Lists the ForceState actions of all rules, repeats included, with the label each was written
// with.
std::vector<PhraseBook::ForcedState> PhraseBook::ForcedStates() const {
    std::vector<ForcedState> forced;
    for (const Part& p : parts)
        if (p.kind == Kind::Action && p.action == PhraseAction::ForceState)
            forced.push_back({p.target, p.source, Text(p.text)});
    return forced;
}

// Outlines a sequence for display without drawing or changing anything. For "go " [50% "now"]
// {topic name} it gives: go [now] ... with slots and sub-rules as dots and actions left out.
std::string PhraseBook::WrittenText(int sequence, int depth) const {
    std::string text;
    const auto add = [&text](const std::string& piece) {
        if (!text.empty() && text.back() != ' ') text += ' ';
        text += piece;
    };
    const Sequence& s = sequences[static_cast<size_t>(sequence)];
    for (int i = s.first; i < s.first + s.count; ++i) {
        const Part& p = parts[static_cast<size_t>(i)];
        switch (p.kind) {
            case Kind::Literal: {
                std::string literal(Text(p.text), static_cast<size_t>(p.length));
                const size_t b = literal.find_first_not_of(' '), e = literal.find_last_not_of(' ');
                // A literal of nothing but spaces adds no piece.
                if (b != std::string::npos) add(literal.substr(b, e - b + 1));
                break;
            }
            case Kind::Choice: {
                // Limits the outline: called with depth 0, it writes out choices at depths 0 and 1
                // and shortens those further in.
                if (depth > 1) {
                    add("(...)");
                    break;
                }
                std::string any;
                for (int a = 0; a < p.count; ++a)
                    any += (a ? "|" : "") +
                           WrittenText(alternatives[static_cast<size_t>(p.first) + static_cast<size_t>(a)].sequence,
                                       depth + 1);
                add("(" + any + ")");
                break;
            }
            case Kind::Chance:
                // Shows the sequence used when the chance is taken; the percentage and the
                // otherwise branch are left out.
                add(depth > 1 ? "[...]" : "[" + WrittenText(p.first, depth + 1) + "]");
                break;
            case Kind::Slot:
            case Kind::Rule:
                add("...");
                break;
            case Kind::Action:
                break;
        }
    }
    return text;
}

// Lists the choices of each defined rule, an outer one before those inside its alternatives.
// Sub-rules are not entered, because they are walked under their own ids and would otherwise be
// listed twice.
std::vector<PhraseBook::ChoiceSite> PhraseBook::Choices() const {
    std::vector<ChoiceSite> choices;
    const auto walk = [&](auto& self, int sequence, PhraseId rule) -> void {
        const Sequence& s = sequences[static_cast<size_t>(sequence)];
        for (int i = s.first; i < s.first + s.count; ++i) {
            const Part& p = parts[static_cast<size_t>(i)];
            if (p.kind == Kind::Choice) {
                // The position i in parts is also what ComposeSequence passes to OpenDraw, so a
                // recorded draw can be matched to its site.
                ChoiceSite site{i, rule, p.count, {}};
                for (int a = 0; a < p.count; ++a)
                    site.texts.push_back(
                        WrittenText(alternatives[static_cast<size_t>(p.first) + static_cast<size_t>(a)].sequence, 0));
                choices.push_back(std::move(site));
                for (int a = 0; a < p.count; ++a)
                    self(self, alternatives[static_cast<size_t>(p.first) + static_cast<size_t>(a)].sequence, rule);
            } else if (p.kind == Kind::Chance) {
                self(self, p.first, rule);
                if (p.count >= 0) self(self, p.count, rule);
            }
        }
    };
    for (PhraseId id = 0; id < RuleCount(); ++id)
        if (Defines(id)) walk(walk, rules[static_cast<size_t>(id)], id);
    return choices;
}

void ComposePhrase(PhraseId id, std::string& text, PhraseContext& context) {
    (context.book ? *context.book : PhraseBook::Character()).Compose(id, text, context);
}

void PhraseBook::Compose(PhraseId id, std::string& text, PhraseContext& context) const {
    // An undefined id adds nothing and is not an error.
    if (!Defines(id)) return;
    ComposeSequence(rules[static_cast<size_t>(id)], text, context, id);
}

// Appends to text, which may already hold something. The rule argument names the rule whose own
// text is being composed, so that draws are credited to it and not to the rule that uses it.
void PhraseBook::ComposeSequence(int sequence, std::string& text, PhraseContext& context, PhraseId rule) const {
    Explanation* const explanation = context.explanation;
    const Sequence& s = sequences[static_cast<size_t>(sequence)];
    for (int i = s.first; i < s.first + s.count; ++i) {
        const Part& part = parts[static_cast<size_t>(i)];
        switch (part.kind) {
            case Kind::Literal:
                text.append(Text(part.text), static_cast<size_t>(part.length));
                break;
            case Kind::Choice: {
                // Picks in proportion to weight. With weights 2 and 1 the remainder is 0, 1 or 2:
                // 0 and 1 stay with the first alternative, while 2 drops to 0 and moves to the
                // second. The loop ends because pick is below the sum of the weights.
                int pick = context.random.Next() % part.weight;
                const Alternative* alternative = &alternatives[static_cast<size_t>(part.first)];
                while (pick >= alternative->weight) {
                    pick -= alternative->weight;
                    ++alternative;
                }
                const int drawn = static_cast<int>(alternative - &alternatives[static_cast<size_t>(part.first)]);
                // Opened with the length of the text before the alternative is composed and closed
                // with the text after it, so draws nested inside open and close in between.
                const int slot = explanation ? explanation->OpenDraw(Explanation::DrawKind::Choice, rule, drawn,
                                                                     part.count, text.size(), i)
                                             : -1;
                ComposeSequence(alternative->sequence, text, context, rule);
                if (explanation) explanation->CloseDraw(slot, text);
                break;
            }
            case Kind::Chance: {
                // At 30 percent, remainders 0 to 29 take it. A number is drawn even at 0 or 100
                // percent, which keeps the random sequence in step.
                const bool taken = context.random.Next() % 100 < part.weight;
                const int slot = explanation ? explanation->OpenDraw(Explanation::DrawKind::Chance, rule, taken ? 1 : 0,
                                                                     part.weight, text.size(), i)
                                             : -1;
                if (taken)
                    ComposeSequence(part.first, text, context, rule);
                else if (part.count >= 0)
                    ComposeSequence(part.count, text, context, rule);
                if (explanation) explanation->CloseDraw(slot, text);
                break;
            }
            case Kind::Slot:
                ComposeSlot(part.slot, text, context);
                break;
            case Kind::Rule:
                // The index needs no test, as the constructor has made sure that each sub-rule is
                // defined.
                ComposeSequence(rules[static_cast<size_t>(part.first)], text, context, part.first);
                break;
            case Kind::Action:
                if (explanation)
                    PerformObserved(part, context, *explanation);
                else
                    Perform(part, context);
                break;
        }
    }
}

namespace {

Nobject* IndexNode(const PhraseContext& context, int index) {
    // A negative index turns into a huge size_t and so gives null as well.
    if (!context.indices || static_cast<size_t>(index) >= context.indices->size()) return nullptr;
    return (*context.indices)[static_cast<size_t>(index)].current;
}

// Relations, events and entities are tried in turn; a node of another kind has no evaluation, and
// one of these may hold a null.
const Nevaluation* EvaluationOf(Nobject* node) {
    if (const Nrelation* relation = As<Nrelation>(node)) return relation->evaluation;
    if (const Nevent* event = As<Nevent>(node)) return event->evaluation;
    if (const Nentity* entity = As<Nentity>(node)) return entity->evaluation;
    return nullptr;
}

// The word-form set a slot draws from, or null when the index is empty, the
// node is of another kind or a reference on the way is null.
const StringSet* SlotSet(PhraseSlot slot, const PhraseContext& context) {
    // Looked up anew for each slot, so a change made by an action earlier in the phrase already
    // counts.
    Nobject* const topic = IndexNode(context, kTheTopic);
    Nobject* const currentTopic = IndexNode(context, kTheCurrentTopic);
    switch (slot) {
        case PhraseSlot::TopicName:
            if (const Nentity* e = As<Nentity>(topic)) return &e->names;
            break;
        case PhraseSlot::CurrentTopicName:
            if (const Nentity* e = As<Nentity>(currentTopic)) return &e->names;
            break;
        case PhraseSlot::TopicPronoun:
            if (const Nentity* e = As<Nentity>(topic); e && e->pronoun) return &e->pronoun->subjectForms;
            break;
        case PhraseSlot::TopicBe:
            if (const Nentity* e = As<Nentity>(topic); e && e->pronoun && e->pronoun->verb)
                return &e->pronoun->verb->baseForms;
            break;
        case PhraseSlot::TopicEvaluation:
            if (const Nevaluation* v = EvaluationOf(topic)) return &v->adjectives;
            break;
        case PhraseSlot::TopicAction:
            if (const Nevent* e = As<Nevent>(topic); e && e->action) return &e->action->baseForms;
            break;
        case PhraseSlot::TopicActionIng:
            if (const Nevent* e = As<Nevent>(topic); e && e->action) return &e->action->gerundForms;
            break;
        case PhraseSlot::TopicPatient:
            if (const Nevent* e = As<Nevent>(topic); e && e->patient) return &e->patient->names;
            break;
        case PhraseSlot::CurrentTopicAgentPronoun:
            if (const Nevent* e = As<Nevent>(currentTopic); e && e->agent && e->agent->pronoun)
                return &e->agent->pronoun->subjectForms;
            break;
        case PhraseSlot::CurrentTopicAction:
            if (const Nevent* e = As<Nevent>(currentTopic); e && e->action) return &e->action->baseForms;
            break;
        case PhraseSlot::CurrentTopicPatient:
            if (const Nevent* e = As<Nevent>(currentTopic); e && e->patient) return &e->patient->names;
            break;
        case PhraseSlot::ReasonVerbPhrase:
            if (const Nrelation* r = As<Nrelation>(IndexNode(context, kTheReason)); r && r->attribute)
                return &r->attribute->verbPhrases;
            break;
        case PhraseSlot::ReasonAdjective:
            if (const Nrelation* r = As<Nrelation>(IndexNode(context, kTheReason)); r && r->attribute)
                return &r->attribute->adjectives;
            break;
    }
    return nullptr;
}

}  // namespace

// A slot that cannot be filled leaves the text as it is, and no random number is drawn for it
// here.
void PhraseBook::ComposeSlot(PhraseSlot slot, std::string& text, PhraseContext& context) const {
    if (const StringSet* forms = SlotSet(slot, context)) forms->AppendRandom(text, context.random);
}

// Carries out one action, quietly skipping it when the context lacks the index, memory, reason
// tracker or space it needs.
void PhraseBook::Perform(const Part& part, PhraseContext& context) const {
    // Has a meaning for the index actions alone. For ForceState part.target is the position of a
    // space, and the pointer formed here goes unused.
    Index* const target = context.indices && static_cast<size_t>(part.target) < context.indices->size()
                              ? &(*context.indices)[static_cast<size_t>(part.target)]
                              : nullptr;
    switch (part.action) {
        case PhraseAction::ClearIndex:
            if (target) target->current = nullptr;
            break;
        case PhraseAction::CopyIndex:
            // An empty source index is copied too, which clears the target.
            if (target) target->current = IndexNode(context, part.source);
            break;
        case PhraseAction::SetIndexToNode:
            if (target && context.memory) target->current = context.memory->Find(Text(part.text));
            break;
        case PhraseAction::StampLastUsed:
            if (target && target->current) target->current->lastUsed = std::time(nullptr);
            break;
        case PhraseAction::PickReason:
            if (context.reason) context.reason->PickReason();
            break;
        case PhraseAction::ForceState: {
            if (!context.spaces || static_cast<size_t>(part.target) >= context.spaces->size()) break;
            StateSpace* const space = (*context.spaces)[static_cast<size_t>(part.target)];
            if (part.source < space->stateCount) space->ForceState(part.source);
            break;
        }
    }
}

// The index an action may change is read before and after it.
void PhraseBook::PerformObserved(const Part& part, PhraseContext& context, Explanation& explanation) const {
    // The index the action may change, or -1 for the two kinds that leave the indices' nodes in
    // place. PickReason names no index in its text, so the reason index is given here.
    const int index = part.action == PhraseAction::PickReason ? kTheReason
                      : part.action == PhraseAction::ForceState || part.action == PhraseAction::StampLastUsed
                          ? -1
                          : part.target;
    const Nobject* const before = index >= 0 ? IndexNode(context, index) : nullptr;
    if (part.action == PhraseAction::ForceState) explanation.Settle();  // the path reads the belief it changes
    Perform(part, context);
    if (index >= 0) {
        const Nobject* const after = IndexNode(context, index);
        // Compares node addresses, so setting an index to the node it already holds is not
        // reported.
        if (after != before) explanation.RecordIndexChange(index, before, after);
    }
    // Repeats the tests Perform makes, so that a ForceState it skipped is not recorded.
    if (part.action == PhraseAction::ForceState && context.spaces &&
        static_cast<size_t>(part.target) < context.spaces->size() &&
        part.source < (*context.spaces)[static_cast<size_t>(part.target)]->stateCount)
        explanation.RecordForcedState(part.target, part.source);
}

}  // namespace kova
