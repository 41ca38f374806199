// The store of semantic nodes, built once from the character's node rows.
#ifndef KOVA_MEMORY_MEMORY_H
#define KOVA_MEMORY_MEMORY_H

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "memory/Nodes.h"

namespace kova {

namespace content {
struct NodeRow;
}

class Memory {
public:
    // Builds a node for each row (compiled, so every reference names a node
    // of the right kind): pass 1 makes them all in row order, pass 2 fills
    // word forms, references, estimators and times, so a reference may name
    // any node. The rows need not outlive the memory.
    explicit Memory(const std::vector<kova::content::NodeRow>& rows);
    virtual ~Memory();
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // The slot for name; a name not yet held gets an empty slot, which never
    // shows up in Nodes(). Null counts as "".
    Nobject*& Find(const char* name);
    // The node stored under name, or null; adds nothing.
    Nobject* Lookup(const char* name) const;

    // Every stored node once, in creation order, the same on every pass.
    const std::vector<Nobject*>& Nodes() const { return order; }

    // Marks "no value proposed in this iteration" for the index machinery.
    Nobject* noNode;

private:
    void Build(const std::vector<kova::content::NodeRow>& rows);
    // Puts node under name and at the end of the iteration order.
    void Store(const char* name, Nobject* node);

    // Transparent, so that looking up a catalogue name allocates nothing.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, Nobject*, NameHash, std::equal_to<>> map;
    std::vector<Nobject*> order;
};

}  // namespace kova

#endif
