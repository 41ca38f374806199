#include "generation/Explanation.h"

#include <algorithm>
#include <cstring>

#include "generation/OutputNodes.h"
#include "spaces/StateSpace.h"

namespace kova {

Explanation::Explanation() {
    steps.reserve(kMaxSteps);
    draws.reserve(kMaxDraws);
    changes.reserve(kMaxChanges);
    drawStarts.resize(kMaxDraws);
}

void Explanation::Clear() {
    steps.clear();
    draws.clear();
    changes.clear();
    truncated = false;
    currentStep = -1;
    openDraws = 0;
}

double Explanation::ActivationOf(const OutputNode& node) { return node.ActivationNow(); }

void Explanation::RecordPath(const OutputNode& root) { Walk(root, 0); }

void Explanation::Walk(const OutputNode& node, int depth) {
    if (steps.size() >= static_cast<size_t>(kMaxSteps)) {
        truncated = true;
        return;
    }
    Step step;
    step.node = &node;
    step.depth = depth;
    step.activation = ActivationOf(node);
    const Accumulator* acc = node.AsAccumulator();
    const bool combines = node.Combines();
    if (acc && !combines) {
        for (const OutputNode* child : acc->children) {
            if (child == acc->selected) continue;
            const double a = ActivationOf(*child);
            if (a > 0.0 && (!step.runnerUp || a > step.runnerUpActivation)) {
                step.runnerUp = child;
                step.runnerUpActivation = a;
            }
        }
    }
    steps.push_back(step);
    if (!acc) return;
    if (combines) {
        for (const OutputNode* child : acc->children)
            if (ActivationOf(*child) > 0.0) Walk(*child, depth + 1);
    } else if (acc->selected) {
        Walk(*acc->selected, depth + 1);
    }
}

void Explanation::BeginPhrase(const OutputNode* generator, PhraseId rule, PhraseRole role) {
    currentStep = -1;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].node == generator) currentStep = static_cast<int>(i);
    if (rule < 0) return;
    if (draws.size() >= static_cast<size_t>(kMaxDraws)) {
        truncated = true;
        return;
    }
    Draw d;
    d.kind = DrawKind::Phrase;
    d.rule = rule;
    d.step = currentStep;
    d.alternative = role;
    draws.push_back(d);
}

int Explanation::OpenDraw(DrawKind kind, PhraseId rule, int alternative, int alternatives, size_t textSize, int part) {
    if (draws.size() >= static_cast<size_t>(kMaxDraws)) {
        truncated = true;
        return -1;
    }
    Draw d;
    d.kind = kind;
    d.rule = rule;
    d.step = currentStep;
    d.alternative = alternative;
    d.alternatives = alternatives;
    d.depth = openDraws++;
    d.part = part;
    const int slot = static_cast<int>(draws.size());
    draws.push_back(d);
    drawStarts[static_cast<size_t>(slot)] = textSize;
    return slot;
}

void Explanation::CloseDraw(int slot, const std::string& text) {
    if (slot < 0) return;
    --openDraws;
    const size_t start = std::min(drawStarts[static_cast<size_t>(slot)], text.size());
    const size_t n = std::min(text.size() - start, static_cast<size_t>(kTextSize - 1));
    char* out = draws[static_cast<size_t>(slot)].text;
    std::memcpy(out, text.data() + start, n);
    out[n] = '\0';
}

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
