// Read-only answers to "why did he say that" about a running engine, beside
// DataInterface: the path through the generator tree in the last iteration,
// the phrase rules' draws and the changes their actions made, and the
// catalogue facts needed to trace evidence back to the words of the input.
// Every accessor reads the engine at the moment of the call; texts stay valid
// until the next iteration.
#ifndef KOVA_EXPLAININTERFACE_H
#define KOVA_EXPLAININTERFACE_H

#include <string>

#include <kova/Export.h>

namespace kova {

class KovaEngine;
class EngineContent;

class KOVA_API ExplainInterface {
public:
    explicit ExplainInterface(KovaEngine& engine);  // does not take ownership

    // One node of the path, in the order the tree was walked; depth 0 is the
    // root. An accumulator is followed by the child it chose (depth + 1).
    struct Step {
        int depth = 0;
        bool generator = false;
        const char* label = "";  // a generator's "space:state", an accumulator's subject
        const char* rule = "";   // accumulators: "first active", "highest" or "all"
        double activation = 0.0;
        // Generators: activation = belief of (space, state) x value of gate.
        int space = -1;
        int state = -1;
        float belief = 0.0f;
        int gate = -1;
        float gateValue = 0.0f;
        // Accumulators: the most active child not chosen, "" when none was.
        const char* runnerUp = "";
        double runnerUpActivation = 0.0;
        bool runnerUpEarlier = false;  // "first active": it comes before the winner
        int number = -1;               // generators: the number GeneratorLabel takes
    };
    int PathLength() const;
    Step PathAt(int i) const;  // i outside 0..PathLength()-1 gives an empty step

    struct Draw {
        enum Kind { Phrase, Choice, Chance };
        Kind kind = Phrase;
        int rule = -1;              // Phrase: the generator's phrase rule; else the rule drawing
        int step = -1;              // the generator's step on the path
        const char* role = "";      // Phrase: "pre", "emote", "utterance" or "post"
        int alternative = 0;        // Choice: drawn, from 0; Chance: 1 taken, 0 not
        int alternatives = 0;       // Choice: how many; Chance: the percentage
        int depth = 0;              // choices and chances this one is drawn inside
        int choice = -1;            // Choice: which of the book's choices (see ChoiceRule)
        const char* text = "";      // what the draw appended
        const char* ruleName = "";  // the name rule has in the phrase file, "" when none
    };
    int DrawCount() const;
    Draw DrawAt(int i) const;

    struct Change {
        bool forcedState = false;
        int index = -1;  // an index changed from before to after
        const char* indexName = "";
        const char* before = "";
        const char* after = "";
        int space = -1;  // a state forced
        int state = -1;
    };
    int ChangeCount() const;
    Change ChangeAt(int i) const;
    // More happened than the recorder keeps.
    bool Truncated() const;

    // The generators of the tree, in priority order, by their labels.
    int GeneratorCount() const;
    const char* GeneratorLabel(int g) const;  // "" outside 0..GeneratorCount()-1

    // A generator's state and gate, for asking why one did not fire: its
    // activation is the state's belief times the gate's value.
    struct GeneratorFacts {
        int space = -1;
        int state = -1;
        int gate = -1;
        int rules[4] = {-1, -1, -1, -1};              // its phrase rules: pre, emote, utterance, post (-1 none)
        const char* ruleNames[4] = {"", "", "", ""};  // their names beside them ("" none)
    };
    GeneratorFacts GeneratorAt(int g) const;  // all -1 outside 0..GeneratorCount()-1

    // The name phrase rule r has in the phrase file; "" for an id that
    // names no rule or a rule without a name.
    const char* RuleName(int r) const;
    // The id of the phrase rule of that name, or -1.
    int RuleNamed(const char* name) const;

    // The phrase rules rule r draws in, directly; none outside.
    int SubRuleCount(int r) const;
    int SubRule(int r, int n) const;

    // The generator tree in the order it is walked, each node after its
    // parent; depth 0 is the root.
    struct TreeNode {
        int depth = 0;
        const char* label = "";  // as on the path
        const char* rule = "";   // accumulators: "first active", "highest" or "all"
        int generator = -1;      // generators: the number GeneratorLabel takes
    };
    int TreeSize() const;
    TreeNode TreeAt(int i) const;  // an empty node outside 0..TreeSize()-1

    // The choices of the phrase rules, by rule id, then in order of appearance.
    int ChoiceCount() const;
    int ChoiceRule(int c) const;          // -1 outside 0..ChoiceCount()-1
    int ChoiceAlternatives(int c) const;  // 0 outside
    // Alternative a of choice c as written: (a|b) for a choice inside it, [a]
    // for a chance, "..." for a slot or another rule; "" outside.
    const char* ChoiceAlternativeText(int c, int a) const;

    // The estimator that supplies the evidence of state k of space s, or -1.
    int EvidenceEstimator(int s, int k) const;
    // The estimators a formula combines (copies, complements, products and
    // maxima); none for a leaf.
    int OperandCount(int i) const;
    int Operand(int i, int n) const;
    bool IsWordPattern(int i) const;
    // What estimator i computes, for a writer: kind is "words", "constant",
    // "speaker", "emote", "belief above", "belief below", "most likely",
    // "index set", "index empty", "index last used", "index is",
    // "index slot", "copy", "product", "maximum", "complement" or "spare";
    // constant is the constant or a belief test's threshold.
    struct TermFacts {
        const char* kind = "";
        float constant = 0.0f;
        int space = -1;
        int state = -1;
        int index = -1;
    };
    TermFacts TermAt(int i) const;
    // For a word pattern, where the last line came closest to it: which of
    // its words matched and which were missing where, e.g. "`you` and `jerk`
    // matched, `are` missing between them"; "" for other estimators.
    std::string NearestPartialMatch(int i) const;
    // For a word pattern that matched in the last iteration, the words of the
    // input it matched, separated by spaces; "" otherwise.
    std::string MatchedWords(int i) const;
    // The line the last iteration read, as the parser split it (words
    // separated by spaces); "" when it read none. The words above come from it.
    std::string HeardLine() const;

    // Where an item of the character's content was written, "file:line"
    // within its folder ("estimators.txt:41"); an inner term gives the row of
    // the estimator it belongs to; "" for an item not read from a file.
    std::string EstimatorSource(int i) const;
    std::string SpaceSource(int s) const;
    std::string StateSource(int s, int k) const;
    std::string RuleSource(int rule) const;
    // A generator's row in the generator file, by the number GeneratorLabel takes.
    std::string GeneratorSource(int g) const;
    // A memory node's row in the node file, by the name IndexNode gives.
    std::string NodeSource(const char* name) const;
    // Line `line` (from 1) of the content file `file` the engine was built
    // from, "" when there is none: the row itself, for a tool that cannot
    // open the file.
    std::string SourceLine(const std::string& file, int line) const;

private:
    const kova::EngineContent* Content() const;  // what the engine was built from, or null

    KovaEngine* engine;
};

}  // namespace kova

#endif
