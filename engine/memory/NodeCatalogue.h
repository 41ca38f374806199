// The game's fixed world knowledge: the 52 nodes the memory is built with,
// written as rows of a table.
#ifndef KOVA_MEMORY_NODECATALOGUE_H
#define KOVA_MEMORY_NODECATALOGUE_H

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class Memory;

namespace node_catalogue {

enum class Kind { Boolean, Marker, Preposition, Verb, Pronoun, Evaluation, Entity, Attribute, Relation, Event };

// One node of the catalogue. Word forms are written as in the tables: sets
// separated by " / ", alternatives within a set by ", ", and "—" for a set
// left empty. References are node names, in field order.
struct Entry {
    Kind kind;
    const char* name;
    int estimator;
    std::array<std::string_view, 5> sets{};
    std::array<const char*, 4> refs{};
    float valence = 0.0f;
    const char* estimatorName = nullptr;  // null: "NODE-" and the node's name
};

// A row whose estimator is not named "NODE-" and the node's name names it.
constexpr Entry WithEstimator(const char* estimatorName, Entry e) {
    e.estimatorName = estimatorName;
    return e;
}

constexpr std::string_view kSetBreak = " / ";
constexpr std::string_view kAlternativeBreak = ", ";
constexpr std::string_view kEmptySet = "—";

// Splits "a / b / c" into its sets. A count other than the class's number of
// sets is a catalogue error, and stops the compilation.
constexpr std::array<std::string_view, 5> Sets(std::string_view text, size_t count) {
    std::array<std::string_view, 5> sets{};
    size_t n = 0;
    for (;;) {
        const size_t end = text.find(kSetBreak);
        if (n == sets.size()) throw "too many word-form sets";
        sets[n++] = text.substr(0, end);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + kSetBreak.size());
    }
    if (n != count) throw "wrong number of word-form sets";
    return sets;
}

constexpr Entry Boolean(const char* name, int estimator) { return {Kind::Boolean, name, estimator}; }
constexpr Entry Marker(const char* name, int estimator) { return {Kind::Marker, name, estimator}; }
constexpr Entry Preposition(const char* name, int estimator, std::string_view forms) {
    return {Kind::Preposition, name, estimator, Sets(forms, 1)};
}
// baseForms / thirdPersonForms / pastForms / participleForms / gerundForms
constexpr Entry Verb(const char* name, int estimator, std::string_view forms) {
    return {Kind::Verb, name, estimator, Sets(forms, 5)};
}
// subjectForms, verb, objectForms, possessiveForms
constexpr Entry Pronoun(const char* name, int estimator, std::string_view subject, const char* verb,
                        std::string_view object, std::string_view possessive) {
    return {Kind::Pronoun, name, estimator, {subject, object, possessive}, {verb}};
}
// adjectives / adverbs, then valence
constexpr Entry Evaluation(const char* name, int estimator, std::string_view forms, float valence) {
    return {Kind::Evaluation, name, estimator, Sets(forms, 2), {}, valence};
}
// names, pronoun, evaluation
constexpr Entry Entity(const char* name, int estimator, std::string_view names, const char* pronoun,
                       const char* evaluation) {
    return {Kind::Entity, name, estimator, {names}, {pronoun, evaluation}};
}
// action, agent, patient, evaluation; the two further references stay null
constexpr Entry Event(const char* name, int estimator, const char* action, const char* agent, const char* patient,
                      const char* evaluation) {
    return {Kind::Event, name, estimator, {}, {action, agent, patient, evaluation}};
}
// verbPhrases / nounPhrases / adjectives / adverbs
constexpr Entry Attribute(const char* name, int estimator, std::string_view forms) {
    return {Kind::Attribute, name, estimator, Sets(forms, 4)};
}
// subject, attribute, evaluation; the further reference stays null
constexpr Entry Relation(const char* name, int estimator, const char* subject, const char* attribute,
                         const char* evaluation) {
    return {Kind::Relation, name, estimator, {}, {subject, attribute, evaluation}};
}

}  // namespace node_catalogue

class NodeCatalogue {
public:
    using Entry = node_catalogue::Entry;

    // The character's rows, in creation order.
    static std::span<const Entry> Rows();

    // Pass 1 makes every node in creation order; pass 2 fills word forms,
    // references, estimator numbers and times, so a reference may name any
    // node. A reference to no node, or to a node of the wrong kind, throws
    // kova::ContentError naming the row and the field.
    static void Build(Memory& memory, std::span<const Entry> rows = Rows());

    // The estimator each row names beside its number: "NODE-" and the node's
    // name unless the row says otherwise. The estimators check the numbers.
    struct EstimatorName {
        const char* node;
        int estimator;
        std::string name;
    };
    static std::vector<EstimatorName> EstimatorNames(std::span<const Entry> rows = Rows());
};

#endif
