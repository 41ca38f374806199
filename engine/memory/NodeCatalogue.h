// The game's fixed world knowledge: the 52 nodes the memory is built with.
#ifndef KOVA_MEMORY_NODECATALOGUE_H
#define KOVA_MEMORY_NODECATALOGUE_H

class Memory;

class NodeCatalogue {
public:
    // Pass 1 makes every node in creation order; pass 2 fills word forms,
    // references, estimator numbers and times, so a reference may name any node.
    static void Build(Memory& memory);
};

#endif
