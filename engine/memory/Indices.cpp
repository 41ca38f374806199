/*
 * Tracks what the conversation is about in one iteration: BeginIteration saves the current nodes
 * and clears the proposals, trackers fill in candidates, and Commit adopts them. Skipping
 * BeginIteration leaves null candidates, which Commit takes for proposals.
 */
#include "memory/Indices.h"

#include "core/BoundedCopy.h"

#include "memory/Memory.h"

namespace kova {

Indices::Indices(const Memory& owner) : memory(&owner) {
    // Row order must match IndexNumber, since Holds subscripts by that number.
    static constexpr struct {
        const char* name;
        bool transient;
    } kCatalogue[kIndexCount] = {
        {"the-action", true},    {"the-agent", true},         {"the-patient", true},
        {"the-attribute", true}, {"the-current-topic", true}, {"the-topic", false},
        {"the-reason", false},   {"z-player-gender", false},  {"z-agent-gender", false},
    };
    reserve(kIndexCount);
    for (const auto& entry : kCatalogue) {
        Index& index = emplace_back();
        kova::CopyBounded(index.name, entry.name);
        index.transient = entry.transient;
    }
}

Nobject* Indices::NoNode() const { return memory->noNode; }

void Indices::BeginIteration() {
    Nobject* const none = NoNode();
    for (Index& index : *this) {
        index.previous = index.current;
        index.candidate = none;
    }
}

void Indices::Commit() {
    Nobject* const none = NoNode();
    bool utterance = false;
    for (const Index& index : *this)
        if (index.transient && index.candidate != none) utterance = true;

    for (Index& index : *this) {
        if (index.transient) {
            // One transient proposal replaces all five: if only the-action has a candidate,
            // the-agent takes noNode here and becomes null below. With none proposed, all five
            // keep their nodes.
            if (utterance) index.current = index.candidate;
            if (index.current == none) index.current = nullptr;
        } else if (index.candidate != none) {
            index.current = index.candidate;
        }
    }
}

bool Indices::Holds(int number, const char* name) const {
    const Nobject* node = (*this)[static_cast<size_t>(number)].current;
    // Lookup gives null for an unknown name, so without the first test an empty index would match
    // it.
    return node && node == memory->Lookup(name);
}

bool Indices::IsSuccess() const { return Holds(kTheTopic, "!SUCCESS"); }
bool Indices::IsFailure() const { return Holds(kTheTopic, "!FAILURE"); }

}  // namespace kova
