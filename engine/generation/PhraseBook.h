// The phrase rules that compose the character's emotes and utterances.
//
// Rules are written as text in a compact notation and compiled once into flat
// tables; composing a rule walks those tables, draws from the engine's random
// generator as each part is reached and appends to the caller's text.
//
// Notation (blanks between parts are for reading only):
//   "text"                   a literal, appended as it stands
//   ( a | b ×2 | c )         a choice; ×k gives an alternative k entries
//   [P% parts]               appended when the draw mod 100 is below P
//   [P% parts / otherwise q] q is appended in the other case
//   {slot name}              a word form of a node held by an index
//   rule name                the parts of the rule of that name (or rule n: of id n)
//   <action>                 a change of an index, a node or a space:
//     <"index" = null>  <"index" = "other-index">  <"index" = Memory::Find("name")>
//     <"index" lastUsed = now>  <ReasonTracker::PickReason>
//     <ForceState "space-name:state-name">  (or by positions: <ForceState 29:1 "label">)
#ifndef KOVA_GENERATION_PHRASEBOOK_H
#define KOVA_GENERATION_PHRASEBOOK_H

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kova {

class Indices;
class Memory;
class ReasonTracker;
class StateSpaces;
class Random;

using PhraseId = int;

// What composing a phrase reads and changes: word forms of the nodes the
// indices hold, the indices themselves, forced states of the spaces, and
// the engine's random generator for every choice. A missing component makes
// the parts that need it do nothing.
class Explanation;

struct PhraseContext {
    kova::Random& random;
    Indices* indices = nullptr;
    Memory* memory = nullptr;
    StateSpaces* spaces = nullptr;
    ReasonTracker* reason = nullptr;
    // When set, told every draw and change as composing goes; it observes only.
    Explanation* explanation = nullptr;
    // The rules to compose from; null: the built-in character's.
    const class PhraseBook* book = nullptr;
};

struct PhraseRuleText {
    PhraseId id;
    const char* text;
    const char* name = nullptr;  // what "rule name" in other rules calls it; null: by id only
};

namespace content {
class Character;
}
// A character's rules, as views into it, and its states by name.
std::vector<PhraseRuleText> PhraseRules(const kova::content::Character& character);
std::function<bool(std::string_view, int&, int&)> StatesNamed(const kova::content::Character& character);
// The built-in character's rules: 120, ids 0 to 146, each with its name.
std::span<const PhraseRuleText> PhraseCatalogue();

// Appends the text of rule id to text and performs its actions. An id that
// names no rule does nothing.
void ComposePhrase(PhraseId id, std::string& text, PhraseContext& context);

enum class PhraseSlot : uint8_t {
    TopicName,
    CurrentTopicName,
    TopicPronoun,
    TopicBe,
    TopicEvaluation,
    TopicAction,
    TopicActionIng,
    TopicPatient,
    CurrentTopicAgentPronoun,
    CurrentTopicAction,
    CurrentTopicPatient,
    ReasonVerbPhrase,
    ReasonAdjective,
};

enum class PhraseAction : uint8_t { ClearIndex, CopyIndex, SetIndexToNode, StampLastUsed, PickReason, ForceState };

class PhraseBook {
public:
    // The built-in character's ids; a character of its own may have more.
    static constexpr PhraseId kRuleCount = 147;
    // Ids at or above this are refused, so that a stray number cannot size the book.
    static constexpr PhraseId kMaxRules = 1 << 16;

    // The positions of a space's state from its "space-name:state-name";
    // false when there is none.
    using StateNamed = std::function<bool(std::string_view label, int& space, int& state)>;

    // Compiles the rules; malformed text, an id out of range or defined twice,
    // a name given twice, a reference to a missing rule or a cycle of
    // sub-rules throws std::logic_error naming the rule and the place. A
    // state forced by name is looked up with states (none: only by positions).
    explicit PhraseBook(std::span<const PhraseRuleText> rules, const StateNamed& states = {});

    // The book of the catalogue, compiled on first use.
    static const PhraseBook& Character();

    bool Defines(PhraseId id) const { return id >= 0 && id < RuleCount() && rules[static_cast<size_t>(id)] >= 0; }
    // One past the highest id the book can hold (at least kRuleCount).
    PhraseId RuleCount() const { return static_cast<PhraseId>(rules.size()); }
    // The name rule id was given, "" when none (or no such rule).
    const char* Name(PhraseId id) const;
    // The rule of that name, or -1.
    PhraseId Named(std::string_view name) const;
    void Compose(PhraseId id, std::string& text, PhraseContext& context) const;

    // The rules that rule id names as sub-rules, in order of appearance.
    const std::vector<PhraseId>& SubRules(PhraseId id) const { return uses[static_cast<size_t>(id)]; }

    struct ForcedState {
        int space;
        int state;
        const char* label;  // "space-name:state-name"
    };
    // Every space state some rule forces, with the label it was written with.
    std::vector<ForcedState> ForcedStates() const;

    struct ChoiceSite {
        int part;       // its place among the book's parts
        PhraseId rule;  // the rule it is written in
        int alternatives;
        // Each alternative as written: its literal words, (a|b) for a
        // choice inside it, [a] for a chance, "..." for a slot or another rule.
        std::vector<std::string> texts;
    };
    // Every choice of every rule, by rule id, then in order of appearance.
    std::vector<ChoiceSite> Choices() const;

private:
    enum class Kind : uint8_t { Literal, Choice, Chance, Slot, Rule, Action };

    struct Part {
        Kind kind;
        PhraseSlot slot = PhraseSlot::TopicName;
        PhraseAction action = PhraseAction::ClearIndex;
        int text = 0;    // Literal: offset into pool; SetIndexToNode, ForceState: name offset
        int length = 0;  // Literal
        int first = 0;   // Choice: first alternative; Chance: gated sequence; Rule: id
        int count = 0;   // Choice: alternatives; Chance: otherwise sequence or -1
        int weight = 0;  // Choice: entries with weights counted; Chance: percentage
        int target = 0;  // Action: index or space position
        int source = 0;  // Action: source index or state
    };
    struct Sequence {
        int first;
        int count;
    };
    struct Alternative {
        int sequence;
        int weight;
    };

    class Compiler;

    void ComposeSequence(int sequence, std::string& text, PhraseContext& context, PhraseId rule) const;
    void ComposeSlot(PhraseSlot slot, std::string& text, PhraseContext& context) const;
    void Perform(const Part& part, PhraseContext& context) const;
    void PerformObserved(const Part& part, PhraseContext& context, Explanation& explanation) const;
    const char* Text(int offset) const { return pool.data() + offset; }
    // A sequence as written: inner choices as (a|b), chances as [a], a slot or
    // another rule as "...", two levels deep.
    std::string WrittenText(int sequence, int depth) const;

    std::vector<int> rules;  // root sequence of each rule, -1 when the id names none
    std::vector<int> names;  // offset of each rule's name in pool, -1 when it has none
    std::vector<Part> parts;
    std::vector<Sequence> sequences;
    std::vector<Alternative> alternatives;
    std::string pool;  // literal texts and names, each followed by a NUL
    std::vector<std::vector<PhraseId>> uses;
};

}  // namespace kova

#endif
