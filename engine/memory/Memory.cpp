#include "memory/Memory.h"

#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "content/Character.h"
#include "core/ContentError.h"

namespace kova {

namespace {

using Row = kova::content::NodeRow;

// The node class a kind of row makes, as a null pointer of that type: the one
// place that pairs the two, for making a node and for filling in its fields.
template <class Fn>
decltype(auto) WithClassOf(Row::Kind kind, Fn&& fn) {
    switch (kind) {
        case Row::Kind::Boolean:
            return fn(static_cast<Nboolean*>(nullptr));
        case Row::Kind::Marker:
            break;
        case Row::Kind::Preposition:
            return fn(static_cast<Npreposition*>(nullptr));
        case Row::Kind::Verb:
            return fn(static_cast<Nverb*>(nullptr));
        case Row::Kind::Pronoun:
            return fn(static_cast<Npronoun*>(nullptr));
        case Row::Kind::Evaluation:
            return fn(static_cast<Nevaluation*>(nullptr));
        case Row::Kind::Entity:
            return fn(static_cast<Nentity*>(nullptr));
        case Row::Kind::Attribute:
            return fn(static_cast<Nattribute*>(nullptr));
        case Row::Kind::Relation:
            return fn(static_cast<Nrelation*>(nullptr));
        case Row::Kind::Event:
            return fn(static_cast<Nevent*>(nullptr));
    }
    return fn(static_cast<Nobject*>(nullptr));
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

// Each set from the row's list of forms at its place: the first from forms[0], ...
void Fill(const Row& row, std::initializer_list<StringSet*> sets) {
    size_t k = 0;
    for (StringSet* set : sets) Fill(*set, row.forms.at(k++));
}

// Pass 2: the fields of each class, from its row.
void Fields(const Memory&, const Row&, Nobject&) {}  // a marker or a Boolean has none

void Fields(const Memory&, const Row& row, Npreposition& n) { Fill(row, {&n.forms}); }

void Fields(const Memory&, const Row& row, Nverb& n) {
    Fill(row, {&n.baseForms, &n.thirdPersonForms, &n.pastForms, &n.participleForms, &n.gerundForms});
}

void Fields(const Memory& memory, const Row& row, Npronoun& n) {
    Fill(row, {&n.subjectForms, &n.objectForms, &n.possessiveForms});
    n.verb = Ref<Nverb>(memory, row, 0);
}

void Fields(const Memory&, const Row& row, Nevaluation& n) {
    Fill(row, {&n.adjectives, &n.adverbs});
    n.valence = row.valence;
}

void Fields(const Memory& memory, const Row& row, Nentity& n) {
    Fill(row, {&n.names});
    n.pronoun = Ref<Npronoun>(memory, row, 0);
    n.evaluation = Ref<Nevaluation>(memory, row, 1);
}

void Fields(const Memory&, const Row& row, Nattribute& n) {
    Fill(row, {&n.verbPhrases, &n.nounPhrases, &n.adjectives, &n.adverbs});
}

void Fields(const Memory& memory, const Row& row, Nrelation& n) {
    n.subject = Ref<Nentity>(memory, row, 0);
    n.attribute = Ref<Nattribute>(memory, row, 1);
    n.evaluation = Ref<Nevaluation>(memory, row, 2);
}

void Fields(const Memory& memory, const Row& row, Nevent& n) {
    n.action = Ref<Nverb>(memory, row, 0);
    n.agent = Ref<Nentity>(memory, row, 1);
    n.patient = Ref<Nentity>(memory, row, 2);
    n.evaluation = Ref<Nevaluation>(memory, row, 3);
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
        Nobject* node =
            WithClassOf(row.kind, [](auto* type) -> Nobject* { return new std::remove_pointer_t<decltype(type)>; });
        Store(row.name.c_str(), node);
        // The map's key lives as long as the node, whatever becomes of the rows.
        node->name = map.find(std::string_view(row.name))->first.c_str();
    }
    for (const Row& row : rows) {
        Nobject* node = Lookup(row.name.c_str());
        // The node of a name given twice is the last row's, which may be of another kind.
        WithClassOf(row.kind, [&](auto* type) {
            if (auto* n = As<std::remove_pointer_t<decltype(type)>>(node)) Fields(*this, row, *n);
        });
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
