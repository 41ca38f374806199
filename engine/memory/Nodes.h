// The typed semantic nodes of the character's world.
#ifndef KOVA_MEMORY_NODES_H
#define KOVA_MEMORY_NODES_H

#include <ctime>

#include <cstdint>

#include "core/StringSet.h"

namespace kova {

// Which class a node was made as, so that the kind test is one comparison
// (it runs for every node on every iteration).
enum class NodeKind : uint8_t {
    kNode,
    kObject,
    kBoolean,
    kPreposition,
    kVerb,
    kPronoun,
    kEvaluation,
    kEntity,
    kAttribute,
    kRelation,
    kEvent,
    kThing,
    kQuest,
};

class Node {
public:
    static constexpr NodeKind kKind = NodeKind::kNode;
    Node() = default;
    virtual ~Node();

    int estimator = -1;  // estimator telling whether the input mentions the node
    std::time_t created = 0;
    std::time_t lastUsed = 0;    // stamped when output composition has dealt with the node
    const char* name = nullptr;  // static lifetime, not owned
    const NodeKind kind = NodeKind::kNode;

protected:
    explicit Node(NodeKind k) : kind(k) {}
};

class Nobject : public Node {
public:
    static constexpr NodeKind kKind = NodeKind::kObject;
    Nobject() : Node(kKind) {}

protected:
    explicit Nobject(NodeKind k) : Node(k) {}
};

class Nboolean : public Nobject {
public:
    static constexpr NodeKind kKind = NodeKind::kBoolean;
    Nboolean() : Nobject(kKind) {}
};

class Npreposition : public Nobject {
public:
    static constexpr NodeKind kKind = NodeKind::kPreposition;
    Npreposition() : Nobject(kKind) {}

    StringSet forms;
};

class Nverb : public Nobject {
public:
    static constexpr NodeKind kKind = NodeKind::kVerb;
    Nverb() : Nobject(kKind) {}

    StringSet baseForms;
    StringSet thirdPersonForms;
    StringSet pastForms;
    StringSet participleForms;
    StringSet gerundForms;
};

class Npronoun : public Nobject {
public:
    static constexpr NodeKind kKind = NodeKind::kPronoun;
    Npronoun() : Nobject(kKind) {}

    StringSet subjectForms;
    Nverb* verb = nullptr;  // the agreeing form of "to be"
    StringSet objectForms;
    StringSet possessiveForms;
};

class Nevaluation : public Nobject {
public:
    static constexpr NodeKind kKind = NodeKind::kEvaluation;
    Nevaluation() : Nobject(kKind) {}

    StringSet adjectives;
    StringSet adverbs;
    float valence = 0.0f;
};

class Nentity : public Nobject {
public:
    static constexpr NodeKind kKind = NodeKind::kEntity;
    Nentity() : Nobject(kKind) {}

    StringSet names;
    Npronoun* pronoun = nullptr;
    Nevaluation* evaluation = nullptr;
};

class Nattribute : public Nobject {
public:
    static constexpr NodeKind kKind = NodeKind::kAttribute;
    Nattribute() : Nobject(kKind) {}

    StringSet verbPhrases;
    StringSet nounPhrases;
    StringSet adjectives;
    StringSet adverbs;
};

class Nrelation : public Nobject {
public:
    static constexpr NodeKind kKind = NodeKind::kRelation;
    Nrelation() : Nobject(kKind) {}

    Nentity* subject = nullptr;
    Nattribute* attribute = nullptr;
    Nobject* further = nullptr;
    Nevaluation* evaluation = nullptr;
};

class Nevent : public Nobject {
public:
    static constexpr NodeKind kKind = NodeKind::kEvent;
    Nevent() : Nobject(kKind) {}

    Nverb* action = nullptr;
    Nentity* agent = nullptr;
    Nentity* patient = nullptr;
    Nobject* further1 = nullptr;
    Nevaluation* evaluation = nullptr;
    Nobject* further2 = nullptr;
};

// Kinds that content tests for but no node ever has.
class Nthing : public Nobject {
public:
    static constexpr NodeKind kKind = NodeKind::kThing;
    Nthing() : Nobject(kKind) {}

    StringSet names;
    Npronoun* pronoun = nullptr;
    Nevaluation* evaluation = nullptr;
    Nobject* further = nullptr;
};

class Nquest : public Nobject {
public:
    static constexpr NodeKind kKind = NodeKind::kQuest;
    Nquest() : Nobject(kKind) {}

    StringSet names;
    Nevaluation* evaluation = nullptr;
};

// The kind test: the node as a T, or null when it is another kind (or null).
// Every class below Nobject is a leaf, so its kind alone decides.
template <class T>
bool IsKind(const Node* node) {
    if (!node) return false;
    if constexpr (T::kKind == NodeKind::kNode)
        return true;
    else if constexpr (T::kKind == NodeKind::kObject)
        return node->kind != NodeKind::kNode;
    else
        return node->kind == T::kKind;
}
template <class T>
T* As(Node* node) {
    return IsKind<T>(node) ? static_cast<T*>(node) : nullptr;
}
template <class T>
const T* As(const Node* node) {
    return IsKind<T>(node) ? static_cast<const T*>(node) : nullptr;
}

}  // namespace kova

#endif
