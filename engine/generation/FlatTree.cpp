/*
 * Scores a generator tree and writes its output from an array of entries instead of through
 * virtual calls. Build lets Append lay out each node directly before its subtree, so a first child
 * is the next entry and a sibling starts at the previous child's end. Activate records its choices
 * in both entries and nodes; Generate follows the choices in the entries, so Activate has to come
 * first after a Build.
 */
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
    // A null tree or a failed Append ends with no entries and a null root, on which Activate gives
    // 0 and Generate writes nothing.
    if (tree && Append(tree))
        root = tree;
    else
        entries.clear();
    entries.shrink_to_fit();
}

bool FlatTree::Append(OutputNode* node) {
    // The entry is reached by index throughout: the recursive Append below can reallocate the
    // vector, which would leave a reference dangling.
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
    // Known once the subtree is in. For a root holding a generator, an accumulator of two
    // generators and a generator, the inner accumulator is entry 2 with end 5, and the root gets
    // end 6.
    entries[at].end = static_cast<uint32_t>(entries.size());
    return true;
}

double FlatTree::Activate() { return root ? Activate(entries.front()) : 0.0; }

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
double FlatTree::Activate(Entry& e) {
    // Met when the root itself is a generator; deeper ones are handled in next.
    if (e.kind == Kind::Generator) return Leaf(e);
    Entry* const base = entries.data();
    auto* const node = static_cast<Accumulator*>(e.node);
    Entry* child = &e + 1;
    double a = 0.0;
    // The child's activation into a; child moves on to the next sibling.
    const auto next = [this, &child, &a, base] {
        Entry* const c = child;
        if (c->kind == Kind::Generator) {
            a = Leaf(*c);
            child = c + 1;
        } else {
            a = Activate(*c);
            child = base + c->end;
        }
        return c;
    };
    if (e.kind == Kind::First) {
        for (uint32_t k = 0; k < e.children; ++k) {
            const Entry* const c = next();
            // Siblings after the first positive one are not visited, so their nodes and entries
            // keep the values of an earlier pass.
            if (a > 0.0) {
                e.chosen = static_cast<int32_t>(c - base);
                node->selected = c->node;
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
    const Entry* chosen = nullptr;
    for (uint32_t k = 0; k < e.children; ++k) {
        const Entry* const c = next();
        // Strict, so the earliest child wins a tie and zero is not chosen: 0.2, 0.5, 0.5 picks the
        // second.
        if (a > best) {
            chosen = c;
            best = static_cast<float>(a);
        }
    }
    e.chosen = chosen ? static_cast<int32_t>(chosen - base) : -1;
    node->selected = chosen ? chosen->node : nullptr;
    node->evaluated = e.children;
    node->lastActivation = best;
    return best;
}

void FlatTree::Generate(std::string& emote, std::string& utterance, PhraseContext& context) {
    if (root) Generate(entries.front(), emote, utterance, context);
}

void FlatTree::Generate(const Entry& top, std::string& emote, std::string& utterance, PhraseContext& context) {
    const Entry* const base = entries.data();
    // Down the chosen children; a combine runs each of its own.
    for (const Entry* e = &top;;) {
        switch (e->kind) {
            case Kind::Generator:
                // The qualified call skips virtual dispatch, which works because Append admits
                // exact Generator nodes alone.
                static_cast<Generator*>(e->node)->Generator::Generate(emote, utterance, context);
                return;
            case Kind::Combine:
                for (uint32_t k = 0, child = static_cast<uint32_t>(e - base) + 1; k < e->children;
                     ++k, child = base[child].end)
                    Generate(base[child], emote, utterance, context);
                return;
            case Kind::Highest:
            case Kind::First:
                // No child was above zero in the last pass, so nothing is written.
                if (e->chosen < 0) return;
                e = base + e->chosen;
                break;
        }
    }
}

}  // namespace kova
