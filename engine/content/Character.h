// The character as content: the text files of one folder (vocabulary,
// nodes, estimators, spaces, phrases, generators), read, checked and resolved into rows that the
// components compile into their own tables. Every reference between items is
// a name; the numbers the engine works with (word bits, estimator and space
// positions, phrase rule ids) follow from the order of the files.
#ifndef KOVA_CONTENT_CHARACTER_H
#define KOVA_CONTENT_CHARACTER_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kova {

namespace content {

// Where an item was written: file name within the folder, 1-based line and column.
struct Place {
    std::string file;
    int line = 0;
    int column = 0;
    bool operator==(const Place&) const = default;
};

// "file:line:column: message"
std::string Located(const Place& at, const std::string& message);

struct SourceFile {
    std::string name;  // within the folder, e.g. "vocabulary.txt"
    std::string text;
    bool operator==(const SourceFile&) const = default;
};

// One line of the vocabulary; its word bit is its position.
struct VocabularyItem {
    enum class Kind { RoleCode, ClassCode, Special, Form, Group };
    Kind kind;
    std::string name;                // the code letter, the word, or the group's name (without "@")
    std::vector<std::string> words;  // a group's words, in order
    Place at;
    bool operator==(const VocabularyItem&) const = default;
};

struct EstimatorRow {
    int index;
    std::string name;
    std::string formula;  // as written; word groups as @name
    Place at;             // of the formula's first character
    bool operator==(const EstimatorRow&) const = default;
};

struct StateRow {
    std::string name;
    std::string evidence;  // an estimator name; empty: no evidence, stays 0
    int estimator = -1;
    struct Edge {
        std::string to;
        float weight = 0.0f;  // relative, before normalisation
        Place at;
        bool operator==(const Edge&) const = default;
    };
    std::vector<Edge> edges;
    Place at;
    bool operator==(const StateRow&) const = default;
};

struct SpaceRow {
    std::string name;
    std::string initial;
    std::vector<StateRow> states;
    Place at;
    bool operator==(const SpaceRow&) const = default;
};

// One semantic node, in creation order. Its word-form sets and references
// come in the order of its kind's fields (see nodes.txt).
struct NodeRow {
    enum class Kind { Boolean, Marker, Preposition, Verb, Pronoun, Evaluation, Entity, Event, Attribute, Relation };
    Kind kind = Kind::Marker;
    std::string name;
    std::string estimatorName;
    int estimator = -1;
    std::vector<std::vector<std::string>> forms;  // an empty set ("—") holds nothing
    std::vector<std::string> refs;                // node names
    float valence = 0.0f;
    Place at;
    bool operator==(const NodeRow&) const = default;
};

struct PhraseRow {
    int id;            // its place among the rules, `reserve` gaps counted
    std::string name;  // what generators and other rules call it by
    std::string text;  // as written; other rules as `rule name`
    Place at;          // of the rule's first character
    bool operator==(const PhraseRow&) const = default;
};

// A generator of the tree: bound to a state of a space, gated by an
// estimator, saying up to four phrase rules.
struct GeneratorRow {
    std::string label;  // "space:state", as written
    int space = -1;     // positions in the spaces and among that space's states
    int state = -1;
    // Pre, emote, utterance and post: the rules' names ("" for none) and ids (-1).
    std::string rules[4];
    int ruleIds[4] = {-1, -1, -1, -1};
    std::string gate = "true";
    int gateEstimator = -1;
    Place at;
    bool operator==(const GeneratorRow&) const = default;
};

// An accumulator of the tree: how it chooses among its children, which are
// generators and other nodes in the order the file gives them.
struct TreeNodeRow {
    enum class Kind { First, Highest, All };
    std::string name;  // "N5"
    Kind kind = Kind::First;
    std::string label;   // name and subject: "N5 leaving and greeting"
    std::string parent;  // "" for the root
    struct Child {
        bool generator;
        int row;  // in generators or in tree
        bool operator==(const Child&) const = default;
    };
    std::vector<Child> children;
    Place at;
    bool operator==(const TreeNodeRow&) const = default;
};

class Character {
public:
    std::vector<SourceFile> sources;  // as read: what dump writes back
    std::vector<VocabularyItem> vocabulary;
    std::vector<EstimatorRow> estimators;
    int estimatorCount = 0;  // every position, named or left for inner terms
    std::vector<SpaceRow> spaces;
    std::vector<PhraseRow> phrases;
    int phraseCount = 0;  // every id, named or reserved
    std::vector<NodeRow> nodes;
    std::vector<TreeNodeRow> tree;         // the root first
    std::vector<GeneratorRow> generators;  // in the order written

    // The generators as the tree is walked (a node's children in order,
    // depth first): the order in which the engine numbers them.
    std::vector<const GeneratorRow*> GeneratorsInTreeOrder() const;

    // -1 when nothing has that name.
    int GroupBit(std::string_view name) const;
    int EstimatorIndex(std::string_view name) const;
    const EstimatorRow* EstimatorAt(int index) const;
    int SpaceIndex(std::string_view name) const;
    int StateIndex(int space, std::string_view state) const;
    // The phrase rule with that id or name, or null.
    const PhraseRow* Phrase(int id) const;
    const PhraseRow* Phrase(std::string_view name) const;

    void Index();  // fills the lookups below from the rows

    // One more number for inner terms just before estimator row `row`:
    // that row and every later one move up by one.
    void MakeRoomBefore(size_t row);

private:
    std::unordered_map<std::string, int> groups;
    std::unordered_map<std::string, int> estimatorsByName;
    std::unordered_map<int, size_t> estimatorsByIndex;
};

// The files a folder holds, in the order they are read.
const std::vector<std::string>& FileNames();

// Reads, resolves and checks; every problem found is reported at once in a
// kova::ContentError, one "file:line:column: message" each.
Character Compile(std::vector<SourceFile> sources);
Character CompileFolder(const std::string& folder);

// The character built into the library, compiled on first use.
const Character& BuiltIn();

// Writes the character's files into folder (made if missing). Throws
// kova::ContentError when a file cannot be written.
void WriteFolder(const Character& character, const std::string& folder);

// The built-in character's conversation tests, named "tests/NAME.story" as
// they lie in his folder: not part of what is compiled, but written out with
// his files so that a dump is the whole folder.
const std::vector<SourceFile>& BuiltInStories();

// Writes files into folder, making the folders their names need. Throws
// kova::ContentError when one cannot be written.
void WriteFiles(const std::vector<SourceFile>& files, const std::string& folder);

// The closest of candidates to name, for "did you mean" hints; empty when none is close.
std::string Closest(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace content

}  // namespace kova

#endif
