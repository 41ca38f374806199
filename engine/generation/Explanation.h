// What the action stage did in its last run, kept for the "why did he say
// that" views: the path through the generator tree, the draws of the phrase
// rules and the changes their actions made. A read-only observer: it draws no
// random number and changes nothing; its lists are allocated once, at
// construction, and a run that would overflow them is marked truncated.
// The path is walked when it is first read (most runs are never explained),
// or before an action changes a belief the walk reads.
#ifndef KOVA_GENERATION_EXPLANATION_H
#define KOVA_GENERATION_EXPLANATION_H

#include <memory>
#include <string>
#include <vector>

namespace kova {

class OutputNode;
class Nobject;

using PhraseId = int;

class Explanation {
public:
    static constexpr int kMaxSteps = 64;
    static constexpr int kMaxDraws = 256;
    static constexpr int kMaxChanges = 32;
    static constexpr int kTextSize = 96;

    // One node on the path: a generator, or an accumulator with the child it
    // chose (the next step) and the best of the others.
    struct Step {
        const OutputNode* node = nullptr;
        int depth = 0;
        double activation = 0.0;
        const OutputNode* runnerUp = nullptr;  // null when no other child was active
        double runnerUpActivation = 0.0;
    };

    enum class DrawKind { Phrase, Choice, Chance };
    enum PhraseRole { kPre = 0, kEmote = 1, kUtterance = 2, kPost = 3 };
    struct Draw {
        DrawKind kind = DrawKind::Phrase;
        PhraseId rule = -1;                     // the rule composing (Phrase: the generator's phrase)
        int step = -1;                          // the generator's step on the path
        int alternative = 0;                    // Choice: the one drawn; Chance: 1 taken, 0 not; Phrase: the role
        int alternatives = 0;                   // Choice: how many; Chance: the percentage
        int depth = 0;                          // draws open around this one
        int part = -1;                          // Choice, Chance: the part of the phrase book drawn
        int textAt = -1;                        // where Text finds what it appended; -1: nothing
        const OutputNode* generator = nullptr;  // whose phrase: step is found from it
    };
    // What the draw appended, cut to kTextSize - 1 bytes; valid until Clear.
    const char* Text(const Draw& draw) const { return draw.textAt < 0 ? "" : texts.get() + draw.textAt; }

    enum class ChangeKind { Index, ForcedState };
    struct Change {
        ChangeKind kind = ChangeKind::Index;
        int target = 0;                   // index number, or space position
        int state = 0;                    // ForcedState: the state
        const Nobject* before = nullptr;  // Index: the nodes before and after
        const Nobject* after = nullptr;
    };

    Explanation();

    void Clear();
    // Notes the path the tree chose in the activation pass just made; it is
    // walked by Settle. Changes no node.
    void RecordPath(const OutputNode& root);
    // Walks a path noted and not yet walked, and finds the step of each draw.
    // Called before anything changes the beliefs or gates the tree read.
    void Settle();

    // Called by a generator before each of its phrases.
    void BeginPhrase(const OutputNode* generator, PhraseId rule, PhraseRole role);
    // A choice or chance: Open before composing what was drawn (returns the
    // slot, or -1 when full), Close after with the text as it stands then.
    int OpenDraw(DrawKind kind, PhraseId rule, int alternative, int alternatives, size_t textSize, int part);
    void CloseDraw(int slot, const std::string& text);
    void RecordIndexChange(int index, const Nobject* before, const Nobject* after);
    void RecordForcedState(int space, int state);

    // The activation a node has now, computed as its GetActivation would,
    // without changing the accumulators' choices.
    static double ActivationOf(const OutputNode& node);

    // What was recorded, settled first.
    const std::vector<Step>& Steps();
    const std::vector<Draw>& Draws();
    const std::vector<Change>& Changes() const { return changes; }
    bool Truncated();

private:
    void Walk(const OutputNode& node, int depth);

    std::vector<Step> steps;
    std::vector<Draw> draws;
    std::vector<Change> changes;
    bool truncated = false;
    const OutputNode* pathRoot = nullptr;  // a path noted and not yet walked
    size_t placedDraws = 0;                // the draws whose step is set
    const OutputNode* currentGenerator = nullptr;
    int openDraws = 0;
    std::vector<size_t> drawStarts;  // per open draw, the text size when it opened
    // The draws' texts one after the other, each ended by a NUL: room for
    // every draw's longest, so that a run writes only the bytes it keeps.
    std::unique_ptr<char[]> texts;
    size_t textsUsed = 0;
};

}  // namespace kova

#endif
