#include "memory/Memory.h"

Memory::Memory(KovaEngine& owner) : noNode(new Nobject), engine(&owner) {}

Memory::~Memory() {
    delete noNode;
    for (auto& entry : map) delete entry.second;
    map.clear();
}

Nobject*& Memory::Find(const char* name) { return map[name ? name : ""]; }
