// Nine named pointers into the memory that say what the conversation is about.
#ifndef KOVA_MEMORY_INDICES_H
#define KOVA_MEMORY_INDICES_H

#include <vector>

#include "memory/Nodes.h"

namespace kova {

class Memory;

struct Index {
    Nobject* current = nullptr;
    Nobject* candidate = nullptr;  // noNode: nothing proposed this iteration
    Nobject* previous = nullptr;
    char name[256] = {};
    bool transient = false;
};

enum IndexNumber {
    kTheAction = 0,
    kTheAgent = 1,
    kThePatient = 2,
    kTheAttribute = 3,
    kTheCurrentTopic = 4,
    kTheTopic = 5,
    kTheReason = 6,
    kPlayerGender = 7,
    kAgentGender = 8,
    kIndexCount = 9
};

class Indices : public std::vector<Index> {
public:
    // The nine indices, empty; noNode and the ending nodes come from memory.
    explicit Indices(const Memory& memory);
    virtual ~Indices() = default;

    // Before the trackers: previous = current, candidate = noNode.
    void BeginIteration();
    // After the trackers: the transient indices change together, the others
    // take a proposal when there is one.
    void Commit();

    bool IsSuccess() const;
    bool IsFailure() const;

private:
    const Memory* memory;

    Nobject* NoNode() const;
    // Whether index number currently designates the node stored under name.
    bool Holds(int number, const char* name) const;
};

}  // namespace kova

#endif
