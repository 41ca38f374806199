#include "memory/Memory.h"

#include <algorithm>

#include "memory/NodeCatalogue.h"

Memory::Memory() : noNode(new Nobject) { NodeCatalogue::Build(*this); }

Memory::~Memory() {
    delete noNode;
    for (auto& entry : map) delete entry.second;
    map.clear();
    order.clear();
}

Nobject*& Memory::Find(const char* name) {
    const std::string_view key = name ? name : "";
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(std::string(key), nullptr).first;
    return it->second;
}

Nobject* Memory::Lookup(const char* name) const {
    const auto it = map.find(std::string_view(name ? name : ""));
    return it == map.end() ? nullptr : it->second;
}

void Memory::Store(const char* name, Nobject* node) {
    Nobject*& slot = Find(name);
    if (slot == node) return;
    // A name stored twice keeps its first place in the order, with the new node.
    if (slot) {
        std::replace(order.begin(), order.end(), slot, node);
        delete slot;
    } else {
        order.push_back(node);
    }
    slot = node;
}
