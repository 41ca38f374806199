// The generator tree laid out as one array in depth-first order, for the pass
// every iteration makes over it. Walking the nodes themselves chases a
// pointer and a virtual call per node, each a dependent miss when the
// iteration starts with cold caches; here the pass reads the array in order
// and loads every belief and gate it needs straight from their addresses.
// The nodes stay the tree's owner and its record: the pass writes each
// node's activation, choice and evaluated count as the nodes' own
// GetActivation would, so that explanations and Generate read them as before.
#ifndef KOVA_GENERATION_FLATTREE_H
#define KOVA_GENERATION_FLATTREE_H

#include <cstdint>
#include <string>
#include <vector>

namespace kova {

class OutputNode;
struct PhraseContext;

class FlatTree {
public:
    // Lays out the tree under root (null: none). The tree must not change
    // while this layout is used: lay it out again after any change. A node
    // of a kind the layout does not know leaves it empty (see Empty).
    void Build(OutputNode* root);
    void Clear();

    // The tree it was built from, null when empty.
    OutputNode* Root() const { return root; }
    bool Empty() const { return root == nullptr; }

    // The root's GetActivation, with the same result and the same effects
    // on every node.
    double Activate();
    // The root's Generate after Activate: the chosen children, or every
    // child of a node that runs them all.
    void Generate(std::string& emote, std::string& utterance, PhraseContext& context);

private:
    enum class Kind : uint8_t { Generator, Highest, First, Combine };
    struct Entry {
        const float* belief = nullptr;  // Generator: its state's entry in its space's belief row
        const float* gate = nullptr;    // Generator: its gate's value
        OutputNode* node = nullptr;
        uint32_t end = 0;       // one past the last entry of this node's subtree
        uint32_t children = 0;  // accumulators: how many
        int32_t chosen = -1;    // accumulators: the entry of the child the last pass chose, -1 for none
        Kind kind = Kind::Generator;
    };

    double Activate(Entry& e);
    void Generate(const Entry& top, std::string& emote, std::string& utterance, PhraseContext& context);
    // Appends node's subtree; false for a node of an unknown kind.
    bool Append(OutputNode* node);

    std::vector<Entry> entries;
    OutputNode* root = nullptr;
};

}  // namespace kova

#endif
