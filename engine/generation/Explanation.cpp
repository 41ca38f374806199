/*
 * Records a run of the action stage into lists of fixed capacity and works out the costly parts
 * only when they are read. A run begins with Clear, notes the tree's root, then adds draws and
 * changes as phrases are composed. Settle turns the noted root into steps and links draws to them;
 * the readers of steps, draws and truncation call it first.
 */
#include "generation/Explanation.h"

#include <algorithm>
#include <cstring>

#include "generation/OutputNodes.h"
#include "spaces/StateSpace.h"

namespace kova {

Explanation::Explanation() : texts(new char[static_cast<size_t>(kMaxDraws) * kTextSize]) {
    steps.reserve(kMaxSteps);
    draws.reserve(kMaxDraws);
    changes.reserve(kMaxChanges);
    // Sized and not just reserved, because OpenDraw writes to it by slot number.
    drawStarts.resize(kMaxDraws);
}

// The vectors keep their capacity, so the next run allocates nothing.
void Explanation::Clear() {
    steps.clear();
    draws.clear();
    changes.clear();
    truncated = false;
    pathRoot = nullptr;
    placedDraws = 0;
    currentGenerator = nullptr;
    openDraws = 0;
    textsUsed = 0;
}

double Explanation::ActivationOf(const OutputNode& node) { return node.ActivationNow(); }

void Explanation::RecordPath(const OutputNode& root) { pathRoot = &root; }

void Explanation::Settle() {
    if (pathRoot) {
        const OutputNode* const root = pathRoot;
        // Cleared first, so that the path is walked once however often Settle is called.
        pathRoot = nullptr;
        Walk(*root, 0);
    }
    // A draw's step is its generator's last step on the path, -1 for none.
    for (; placedDraws < draws.size(); ++placedDraws) {
        // Only draws added since the last call are placed; placedDraws remembers how far it got.
        Draw& d = draws[placedDraws];
        d.step = -1;
        for (size_t i = 0; i < steps.size(); ++i)
            if (d.generator && steps[i].node == d.generator) d.step = static_cast<int>(i);
    }
}

const std::vector<Explanation::Step>& Explanation::Steps() {
    Settle();
    return steps;
}

const std::vector<Explanation::Draw>& Explanation::Draws() {
    Settle();
    return draws;
}

bool Explanation::Truncated() {
    Settle();
    return truncated;
}

void Explanation::Walk(const OutputNode& node, int depth) {
    if (steps.size() >= static_cast<size_t>(kMaxSteps)) {
        truncated = true;
        return;
    }
    // The nodes on the path were evaluated by the pass just run, so their
    // activations are read back; only the children a "first active" node did
    // not reach are computed here.
    Step step;
    step.node = &node;
    step.depth = depth;
    step.activation = node.lastActivation;
    const Accumulator* acc = node.AsAccumulator();
    const bool combines = node.Combines();
    if (acc && !combines) {
        // Finds the best active child that was not chosen. Children from index evaluated on hold
        // no activation from this pass, so theirs is computed now.
        for (size_t k = 0; k < acc->children.size(); ++k) {
            const OutputNode* child = acc->children[k];
            if (child == acc->selected) continue;
            const double a = k < acc->evaluated ? child->lastActivation : ActivationOf(*child);
            // On a tie the earlier child stays: with 0.4, 0.7 and 0.7 the second is the runner-up.
            if (a > 0.0 && (!step.runnerUp || a > step.runnerUpActivation)) {
                step.runnerUp = child;
                step.runnerUpActivation = a;
            }
        }
    }
    // Stored before descending, so parents precede their children in the list.
    steps.push_back(step);
    if (!acc) return;
    if (combines) {
        for (const OutputNode* child : acc->children)
            if (child->lastActivation > 0.0) Walk(*child, depth + 1);
    } else if (acc->selected) {
        Walk(*acc->selected, depth + 1);
    }
}

void Explanation::BeginPhrase(const OutputNode* generator, PhraseId rule, PhraseRole role) {
    // Set even when there is no rule, so that later draws are not credited to the previous
    // generator.
    currentGenerator = generator;
    if (rule < 0) return;
    if (draws.size() >= static_cast<size_t>(kMaxDraws)) {
        truncated = true;
        return;
    }
    Draw& d = draws.emplace_back();
    d.kind = DrawKind::Phrase;
    d.rule = rule;
    d.generator = generator;
    d.alternative = role;
}

int Explanation::OpenDraw(DrawKind kind, PhraseId rule, int alternative, int alternatives, size_t textSize, int part) {
    if (draws.size() >= static_cast<size_t>(kMaxDraws)) {
        truncated = true;
        return -1;
    }
    const int slot = static_cast<int>(draws.size());
    Draw& d = draws.emplace_back();
    d.kind = kind;
    d.rule = rule;
    d.generator = currentGenerator;
    d.alternative = alternative;
    d.alternatives = alternatives;
    // The outermost draw gets depth 0, one opened inside it 1. A refused draw is not counted, and
    // CloseDraw skips its -1 in turn.
    d.depth = openDraws++;
    d.part = part;
    drawStarts[static_cast<size_t>(slot)] = textSize;
    return slot;
}

void Explanation::CloseDraw(int slot, const std::string& text) {
    if (slot < 0) return;
    --openDraws;
    // The text may have become shorter since the draw opened; the start is then moved back to its
    // end. Opened at 10 and closed at 25, a draw keeps 15 bytes.
    const size_t start = std::min(drawStarts[static_cast<size_t>(slot)], text.size());
    const size_t n = std::min(text.size() - start, static_cast<size_t>(kTextSize - 1));
    if (textsUsed + n + 1 > static_cast<size_t>(kMaxDraws) * kTextSize) {  // a slot closed twice
        truncated = true;
        return;
    }
    char* out = texts.get() + textsUsed;
    std::memcpy(out, text.data() + start, n);
    out[n] = '\0';
    // Stores an offset, set only once the bytes are in place, so a draw without text keeps -1.
    draws[static_cast<size_t>(slot)].textAt = static_cast<int>(textsUsed);
    textsUsed += n + 1;
}

// Keeps the pointers only, and does not walk the path: Settle must have run before the index
// changed.
void Explanation::RecordIndexChange(int index, const Nobject* before, const Nobject* after) {
    if (changes.size() >= static_cast<size_t>(kMaxChanges)) {
        truncated = true;
        return;
    }
    Change c;
    c.kind = ChangeKind::Index;
    c.target = index;
    c.before = before;
    c.after = after;
    changes.push_back(c);
}

// Shares the limit of kMaxChanges with index changes, in one list that keeps their order.
void Explanation::RecordForcedState(int space, int state) {
    if (changes.size() >= static_cast<size_t>(kMaxChanges)) {
        truncated = true;
        return;
    }
    Change c;
    c.kind = ChangeKind::ForcedState;
    c.target = space;
    c.state = state;
    changes.push_back(c);
}

}  // namespace kova
