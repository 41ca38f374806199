// The store of semantic nodes, built once from the catalogue.
#ifndef KOVA_MEMORY_MEMORY_H
#define KOVA_MEMORY_MEMORY_H

#include <string>
#include <unordered_map>
#include <vector>

#include "memory/Nodes.h"

class KovaEngine;

class Memory {
public:
    explicit Memory(KovaEngine& engine);
    virtual ~Memory();
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // The slot for name; a name not yet held gets an empty slot.
    Nobject*& Find(const char* name);

    // Every stored node once, in creation order, the same on every pass.
    const std::vector<Nobject*>& Nodes() const { return order; }

    // Marks "no value proposed in this iteration" for the index machinery.
    Nobject* noNode;
    KovaEngine* engine;

private:
    std::unordered_map<std::string, Nobject*> map;
    std::vector<Nobject*> order;
};

#endif
