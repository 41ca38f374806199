#include "memory/Memory.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "content/Character.h"
#include "core/ContentError.h"

namespace kova {

namespace {

using Row = kova::content::NodeRow;

Nobject* Make(Row::Kind kind) {
    switch (kind) {
        case Row::Kind::Boolean:
            return new Nboolean;
        case Row::Kind::Marker:
            return new Nobject;
        case Row::Kind::Preposition:
            return new Npreposition;
        case Row::Kind::Verb:
            return new Nverb;
        case Row::Kind::Pronoun:
            return new Npronoun;
        case Row::Kind::Evaluation:
            return new Nevaluation;
        case Row::Kind::Entity:
            return new Nentity;
        case Row::Kind::Attribute:
            return new Nattribute;
        case Row::Kind::Relation:
            return new Nrelation;
        case Row::Kind::Event:
            return new Nevent;
    }
    return new Nobject;
}

void Fill(StringSet& set, const std::vector<std::string>& forms) {
    // Every engine keeps every set: exactly as many places as alternatives.
    set.reserve(set.size() + forms.size());
    for (const std::string& form : forms) set.Add(form.c_str());
}

// The node a row's reference names, which must exist and be of kind T.
template <class T>
T* Ref(const Memory& memory, const Row& row, size_t k) {
    T* typed = As<T>(memory.Lookup(row.refs.at(k).c_str()));
    if (!typed)
        throw kova::ContentError(kova::content::Located(
            row.at, "node `" + row.name + "`: `" + row.refs[k] + "` is no node of the kind the field takes"));
    return typed;
}

// Pass 2 for one node.
void Complete(const Memory& memory, const Row& row, Nobject* node) {
    const auto& s = row.forms;
    switch (row.kind) {
        case Row::Kind::Boolean:
        case Row::Kind::Marker:
            break;
        case Row::Kind::Preposition:
            if (auto* n = As<Npreposition>(node)) Fill(n->forms, s.at(0));
            break;
        case Row::Kind::Verb:
            if (auto* n = As<Nverb>(node)) {
                Fill(n->baseForms, s.at(0));
                Fill(n->thirdPersonForms, s.at(1));
                Fill(n->pastForms, s.at(2));
                Fill(n->participleForms, s.at(3));
                Fill(n->gerundForms, s.at(4));
            }
            break;
        case Row::Kind::Pronoun:
            if (auto* n = As<Npronoun>(node)) {
                Fill(n->subjectForms, s.at(0));
                n->verb = Ref<Nverb>(memory, row, 0);
                Fill(n->objectForms, s.at(1));
                Fill(n->possessiveForms, s.at(2));
            }
            break;
        case Row::Kind::Evaluation:
            if (auto* n = As<Nevaluation>(node)) {
                Fill(n->adjectives, s.at(0));
                Fill(n->adverbs, s.at(1));
                n->valence = row.valence;
            }
            break;
        case Row::Kind::Entity:
            if (auto* n = As<Nentity>(node)) {
                Fill(n->names, s.at(0));
                n->pronoun = Ref<Npronoun>(memory, row, 0);
                n->evaluation = Ref<Nevaluation>(memory, row, 1);
            }
            break;
        case Row::Kind::Attribute:
            if (auto* n = As<Nattribute>(node)) {
                Fill(n->verbPhrases, s.at(0));
                Fill(n->nounPhrases, s.at(1));
                Fill(n->adjectives, s.at(2));
                Fill(n->adverbs, s.at(3));
            }
            break;
        case Row::Kind::Relation:
            if (auto* n = As<Nrelation>(node)) {
                n->subject = Ref<Nentity>(memory, row, 0);
                n->attribute = Ref<Nattribute>(memory, row, 1);
                n->evaluation = Ref<Nevaluation>(memory, row, 2);
            }
            break;
        case Row::Kind::Event:
            if (auto* n = As<Nevent>(node)) {
                n->action = Ref<Nverb>(memory, row, 0);
                n->agent = Ref<Nentity>(memory, row, 1);
                n->patient = Ref<Nentity>(memory, row, 2);
                n->evaluation = Ref<Nevaluation>(memory, row, 3);
            }
            break;
    }
}

}  // namespace

Memory::Memory(const std::vector<kova::content::NodeRow>& rows) : noNode(new Nobject) {
    try {
        Build(rows);
    } catch (...) {
        delete noNode;
        for (const auto& entry : map) delete entry.second;
        throw;
    }
}

void Memory::Build(const std::vector<kova::content::NodeRow>& rows) {
    // Every engine holds them all: no room to spare.
    order.reserve(order.size() + rows.size());
    map.reserve(map.size() + rows.size());
    for (const Row& row : rows) {
        Nobject* node = Make(row.kind);
        Store(row.name.c_str(), node);
        // The map's key lives as long as the node, whatever becomes of the rows.
        node->name = map.find(std::string_view(row.name))->first.c_str();
    }
    for (const Row& row : rows) {
        Nobject* node = Lookup(row.name.c_str());
        Complete(*this, row, node);
        node->estimator = row.estimator;
        node->lastUsed = 0;
        node->created = std::time(nullptr);
    }
}

Memory::~Memory() {
    delete noNode;
    for (const auto& entry : map) delete entry.second;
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

}  // namespace kova
