// The typed semantic nodes of the character's world.
#ifndef KOVA_MEMORY_NODES_H
#define KOVA_MEMORY_NODES_H

#include <ctime>

#include "core/StringSet.h"

class Node {
public:
    virtual ~Node();

    int estimator = -1;          // estimator telling whether the input mentions the node
    std::time_t created = 0;
    std::time_t lastUsed = 0;    // stamped when output composition has dealt with the node
    const char* name = nullptr;  // static lifetime, not owned
};

class Nobject : public Node {};

class Nboolean : public Nobject {};

class Npreposition : public Nobject {
public:
    StringSet forms;
};

class Nverb : public Nobject {
public:
    StringSet baseForms;
    StringSet thirdPersonForms;
    StringSet pastForms;
    StringSet participleForms;
    StringSet gerundForms;
};

class Npronoun : public Nobject {
public:
    StringSet subjectForms;
    Nverb* verb = nullptr;       // the agreeing form of "to be"
    StringSet objectForms;
    StringSet possessiveForms;
};

class Nevaluation : public Nobject {
public:
    StringSet adjectives;
    StringSet adverbs;
    float valence = 0.0f;
};

class Nentity : public Nobject {
public:
    StringSet names;
    Npronoun* pronoun = nullptr;
    Nevaluation* evaluation = nullptr;
};

class Nattribute : public Nobject {
public:
    StringSet verbPhrases;
    StringSet nounPhrases;
    StringSet adjectives;
    StringSet adverbs;
};

class Nrelation : public Nobject {
public:
    Nentity* subject = nullptr;
    Nattribute* attribute = nullptr;
    Nobject* further = nullptr;
    Nevaluation* evaluation = nullptr;
};

class Nevent : public Nobject {
public:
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
    StringSet names;
    Npronoun* pronoun = nullptr;
    Nevaluation* evaluation = nullptr;
    Nobject* further = nullptr;
};

class Nquest : public Nobject {
public:
    StringSet names;
    Nevaluation* evaluation = nullptr;
};

// The kind test: the node as a T, or null when it is another kind (or null).
template <class T>
T* As(Node* node) {
    return dynamic_cast<T*>(node);
}
template <class T>
const T* As(const Node* node) {
    return dynamic_cast<const T*>(node);
}

#endif
