#include "generation/FlatTree.h"

#include <typeinfo>

#include "generation/OutputNodes.h"
#include "spaces/StateSpace.h"

namespace kova {

void FlatTree::Clear() {
    entries.clear();
    root = nullptr;
}

void FlatTree::Build(OutputNode* tree) {
    Clear();
    if (tree && Append(tree))
        root = tree;
    else
        entries.clear();
    entries.shrink_to_fit();
}

bool FlatTree::Append(OutputNode* node) {
    const size_t at = entries.size();
    entries.emplace_back();
    entries[at].node = node;
    // Exact types only: a subclass may evaluate or generate otherwise.
    const std::type_info& type = typeid(*node);
    if (type == typeid(Generator)) {
        auto* g = static_cast<Generator*>(node);
        entries[at].kind = Kind::Generator;
        entries[at].belief = &g->space->belief.At(0, g->stateIndex);
        entries[at].gate = g->gate;
    } else if (type == typeid(AccumulatorMax) || type == typeid(AccumulatorFirst) ||
               type == typeid(AccumulatorCombine)) {
        auto* a = static_cast<Accumulator*>(node);
        entries[at].kind = type == typeid(AccumulatorFirst)     ? Kind::First
                           : type == typeid(AccumulatorCombine) ? Kind::Combine
                                                                : Kind::Highest;
        entries[at].children = static_cast<uint32_t>(a->children.size());
        for (OutputNode* child : a->children)
            if (!child || !Append(child)) return false;
    } else {
        return false;
    }
    entries[at].end = static_cast<uint32_t>(entries.size());
    return true;
}

double FlatTree::Activate() { return root ? Activate(0) : 0.0; }

namespace {

// Generator::GetActivation.
template <class Entry>
inline double Leaf(const Entry& e) {
    const double a = *e.belief * *e.gate;
    e.node->lastActivation = a;
    return a;
}

}  // namespace

// Each case is the node's own GetActivation, step for step, in the same
// precisions: a product of two floats, a running best kept as a float. Most
// children are generators, evaluated in the loop rather than by a call.
double FlatTree::Activate(uint32_t at) {
    Entry& e = entries[at];
    if (e.kind == Kind::Generator) return Leaf(e);
    auto* const node = static_cast<Accumulator*>(e.node);
    const auto activation = [this](uint32_t child) {
        const Entry& c = entries[child];
        return c.kind == Kind::Generator ? Leaf(c) : Activate(child);
    };
    uint32_t child = at + 1;
    if (e.kind == Kind::First) {
        for (uint32_t k = 0; k < e.children; ++k, child = entries[child].end) {
            const double a = activation(child);
            if (a > 0.0) {
                e.chosen = static_cast<int32_t>(child);
                node->selected = entries[child].node;
                node->evaluated = k + 1;
                node->lastActivation = a;
                return a;
            }
        }
        e.chosen = -1;
        node->selected = nullptr;
        node->evaluated = e.children;
        node->lastActivation = 0.0;
        return 0.0;
    }
    float best = 0.0f;
    int32_t chosen = -1;
    for (uint32_t k = 0; k < e.children; ++k, child = entries[child].end) {
        const double a = activation(child);
        if (a > best) {
            chosen = static_cast<int32_t>(child);
            best = static_cast<float>(a);
        }
    }
    e.chosen = chosen;
    node->selected = chosen >= 0 ? entries[static_cast<uint32_t>(chosen)].node : nullptr;
    node->evaluated = e.children;
    node->lastActivation = best;
    return best;
}

void FlatTree::Generate(std::string& emote, std::string& utterance, PhraseContext& context) {
    if (root) Generate(0, emote, utterance, context);
}

void FlatTree::Generate(uint32_t at, std::string& emote, std::string& utterance, PhraseContext& context) {
    const Entry& e = entries[at];
    switch (e.kind) {
        case Kind::Generator:
            static_cast<Generator*>(e.node)->Generator::Generate(emote, utterance, context);
            break;
        case Kind::Combine:
            for (uint32_t k = 0, child = at + 1; k < e.children; ++k, child = entries[child].end)
                Generate(child, emote, utterance, context);
            break;
        case Kind::Highest:
        case Kind::First:
            if (e.chosen >= 0) Generate(static_cast<uint32_t>(e.chosen), emote, utterance, context);
            break;
    }
}

}  // namespace kova
