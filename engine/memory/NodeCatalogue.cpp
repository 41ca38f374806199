/*
 * Turns a constant table of world knowledge into linked nodes inside a Memory. Control runs
 * through Build in two passes over the same rows: Make creates an empty node per row and Memory
 * stores it under its name, then Complete splits the row's word-form text with Fill and resolves
 * its node names with Ref. The second pass relies on the first having stored the names, because
 * Ref looks them up and throws when one is absent. Names are the link between a row and its node.
 * EstimatorNames reads the same rows without touching a Memory.
 */
#include "memory/NodeCatalogue.h"

#include <ctime>
#include <string_view>

#include "core/ContentError.h"
#include "memory/Memory.h"

namespace {

using namespace node_catalogue;

// In creation order. 371 is "NODE-in", which never fires: those nodes are
// never proposed from the input. The valence of "poor" is ours: it is an
// unfavourable judgement.
// clang-format off
constexpr Entry kCatalogue[] = {
    Boolean("true", 369),
    Boolean("false", 370),

    Preposition("in", 371, "in, inside"),
    WithEstimator("NODE-in", Preposition("none", 371, "")),

    Verb("am", 372, "am / ams / was / been / being"),
    Verb("are", 373, "are / ares / were / been / being"),
    Verb("is", 374, "is / iss / was / was / being"),
    Verb("kill", 375, "kill / kills / killed / killed / killing"),
    Verb("find", 376, "find / finds / found / found / finding"),
    Verb("pay", 377, "pay / pays / paid / paid / paying"),
    Verb("go", 378, "go / goes / went / gone / going"),
    Verb("talk", 379, "talk / talks / talked / talked / talking"),
    Verb("wander-off-to", 380, "wander off to / wanders off to / wandered off to / wandered off to / wandering off to"),
    Verb("help", 381, "help / helps / helped / helped / helping"),
    Verb("examine", 382, "examine / examines / examineed / examineed / examineing"),
    Verb("give", 383, "give / gives / gave / given / giving"),

    WithEstimator("NODE-in", Pronoun("i", 371, "I", "am", "me", "my")),
    WithEstimator("NODE-in", Pronoun("you", 371, "you", "are", "you", "your")),
    WithEstimator("NODE-in", Pronoun("he", 371, "he", "is", "him", "his")),
    WithEstimator("NODE-in", Pronoun("she", 371, "she", "is", "her", "hers")),
    WithEstimator("NODE-in", Pronoun("it", 371, "it", "is", "it", "its")),
    WithEstimator("NODE-in", Pronoun("they", 371, "they", "are", "them", "their")),

    Evaluation("positive", 384, "good, great / well", 1.0f),
    Evaluation("negative", 385, "bad, not good / badly", -1.0f),
    Evaluation("scary", 386, "scary, terrifying, horrifying / horrifyingly, scarily", -1.0f),
    Evaluation("tasty", 387, "tasty, yummy, delicious, delightful / tastily, deliciously", 1.0f),
    Evaluation("interesting", 388,
               "curious, interesting, fascinating, peculiar, weird, odd / curiously, oddly, peculiarly, interestingly",
               0.0f),
    Evaluation("poor", 389, "poor, unlucky, wretched, unfortunate, cursed, godforsaken / —", -1.0f),

    Marker("!SUCCESS", 390),
    Marker("!FAILURE", 391),

    Verb("attack", 771, "attack / attacks / attacked / attacked / attacking"),
    Verb("fight", 772, "fight / fights / fought / fought / fighting"),
    WithEstimator("NODE-\"beat up\"", Verb("beat up", 773, "beat up / beats up / beat up / beat up / beating up")),

    Entity("job", 774, "job", "it", "positive"),
    Entity("agent", 777, "Bob", "he", "positive"),
    Entity("player", 780, "Alice", "she", "positive"),

    Verb("dump", 781, "dump / dumps / dumped / dumped / dumping"),

    Event("breakup", 782, "dump", "player", "agent", "negative"),

    Attribute("laziness", 783, "stay at home, never go out / laziness / lazy / lazily"),
    Attribute("jealousy", 784, "envy / jealousy / jealous / jealously"),
    Relation("agent-lazy", 785, "agent", "laziness", "negative"),
    WithEstimator("pleasant",
            Attribute("niceness", 80, "tend to be nice, tend to be kind, tend to be good / niceness / nice / niceness")),
    Relation("agent-nice", 786, "agent", "niceness", "positive"),
    Attribute("cruelty", 787,
              "like to be cruel, enjoy being cruel / cruelty, meanness / cruel, mean / cruelly, meanly"),
    Relation("player-cruel", 788, "player", "cruelty", "negative"),
    Relation("dumper-jealous", 789, "player", "jealousy", "negative"),
    Attribute("unemployed", 796,
              "don't work, got no job, don't have a job / not working, without a job, unemployed / unemployed / "
              "like an unemployed person"),
    Relation("agent-unemployed", 797, "agent", "unemployed", "negative"),
    Attribute("living-at-home", 800,
              "still live at home, still live with my parents / living at home, living with my parents / "
              "living at home, living with my parents / as if had never left home"),
    Relation("agent-living-at-home", 801, "agent", "living-at-home", "negative"),
    Attribute("boring", 805,
              "bore you, annoy you / boring you, annoying you / mundane, not exciting / boringly, annoyingly"),
    Relation("agent-boring", 806, "agent", "boring", "negative"),
};
// clang-format on

Nobject* Make(Kind kind) {
    // The class made here fixes the node's kind for good, since its constructor sets a const tag.
    // As tests that tag in Complete, so a kind added here needs a matching case there, or its
    // nodes stay without word forms and references.
    switch (kind) {
        case Kind::Boolean:
            return new Nboolean;
        case Kind::Marker:
            // A marker has no word forms or references, so the base class is enough.
            return new Nobject;
        case Kind::Preposition:
            return new Npreposition;
        case Kind::Verb:
            return new Nverb;
        case Kind::Pronoun:
            return new Npronoun;
        case Kind::Evaluation:
            return new Nevaluation;
        case Kind::Entity:
            return new Nentity;
        case Kind::Attribute:
            return new Nattribute;
        case Kind::Relation:
            return new Nrelation;
        case Kind::Event:
            return new Nevent;
    }
    // Reached only by a Kind value outside the enumerators; such a row gets a plain node instead
    // of control running off the end.
    return new Nobject;
}

// Adds the alternatives of one set to whatever the set already holds. Only the dash mark stands
// for no alternatives, as in the adverbs of "poor"; other text leads to at least one Add.
void Fill(StringSet& set, std::string_view text) {
    if (text == kEmptySet) return;
    // Every engine keeps every set: exactly as many places as alternatives.
    size_t alternatives = 1;
    // Counts breaks to get the number of places: "bad, not good" has one break, so two
    // alternatives. The search resumes past the whole break, which is two characters long.
    for (size_t at = text.find(kAlternativeBreak); at != std::string_view::npos;
         at = text.find(kAlternativeBreak, at + kAlternativeBreak.size()))
        ++alternatives;
    set.reserve(set.size() + alternatives);
    // Takes the front alternative off on each round. For "stay at home, never go out" the break is
    // at 12, so the first round adds "stay at home" and drops 14 characters; the second finds no
    // break, adds "never go out" and returns.
    for (;;) {
        const size_t end = text.find(kAlternativeBreak);
        // The copy supplies the terminating zero that a view into the middle of the row's text
        // lacks. With no break left, substr takes all that remains.
        set.Add(std::string(text.substr(0, end)).c_str());
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + kAlternativeBreak.size());
    }
}

// The node a row's field names, which must exist and be of kind T.
template <class T>
T* Ref(const Memory& memory, const Entry& e, const char* field, const char* name) {
    // A field the row leaves null is a permitted absence: it gives a null reference and no error.
    if (!name) return nullptr;
    // Lookup rather than Find, since Find would leave an empty slot behind under a misspelt name.
    Nobject* node = memory.Lookup(name);
    if (!node) throw kova::ContentError("node catalogue", e.name, field, std::string("no node \"") + name + "\"");
    T* typed = As<T>(node);
    // A name can exist and still not fit: "player" as a relation's attribute is found, but it is
    // an Nentity, so As gives null.
    if (!typed)
        throw kova::ContentError("node catalogue", e.name, field,
                                 std::string("node \"") + name + "\" is of the wrong kind");
    return typed;
}

// Pass 2 for one node; a node of another kind than its entry (a name stored
// twice) is left unfilled.
void Complete(const Memory& memory, const Entry& e, Nobject* node) {
    // Both arrays are read by position, in the order in which the row constructors fill them.
    // Changing one side without the other puts words or references into the wrong field.
    const auto& s = e.sets;
    const auto& r = e.refs;
    switch (e.kind) {
        case Kind::Boolean:
        case Kind::Marker:
            break;
        case Kind::Preposition:
            if (auto* n = As<Npreposition>(node)) Fill(n->forms, s[0]);
            break;
        case Kind::Verb:
            if (auto* n = As<Nverb>(node)) {
                Fill(n->baseForms, s[0]);
                Fill(n->thirdPersonForms, s[1]);
                Fill(n->pastForms, s[2]);
                Fill(n->participleForms, s[3]);
                Fill(n->gerundForms, s[4]);
            }
            break;
        case Kind::Pronoun:
            if (auto* n = As<Npronoun>(node)) {
                Fill(n->subjectForms, s[0]);
                // Pronouns keep their verb in refs and their forms in sets, so "he" reads "he",
                // "him" and "his" from s[0] to s[2] and the node "is" from r[0].
                n->verb = Ref<Nverb>(memory, e, "verb", r[0]);
                Fill(n->objectForms, s[1]);
                Fill(n->possessiveForms, s[2]);
            }
            break;
        case Kind::Evaluation:
            if (auto* n = As<Nevaluation>(node)) {
                Fill(n->adjectives, s[0]);
                Fill(n->adverbs, s[1]);
                n->valence = e.valence;
            }
            break;
        case Kind::Entity:
            if (auto* n = As<Nentity>(node)) {
                Fill(n->names, s[0]);
                n->pronoun = Ref<Npronoun>(memory, e, "pronoun", r[0]);
                n->evaluation = Ref<Nevaluation>(memory, e, "evaluation", r[1]);
            }
            break;
        case Kind::Attribute:
            if (auto* n = As<Nattribute>(node)) {
                Fill(n->verbPhrases, s[0]);
                Fill(n->nounPhrases, s[1]);
                Fill(n->adjectives, s[2]);
                Fill(n->adverbs, s[3]);
            }
            break;
        case Kind::Relation:
            if (auto* n = As<Nrelation>(node)) {
                // For "agent-lazy" these three lines link the entity "agent", the attribute
                // "laziness" and the evaluation "negative".
                n->subject = Ref<Nentity>(memory, e, "subject", r[0]);
                n->attribute = Ref<Nattribute>(memory, e, "attribute", r[1]);
                n->evaluation = Ref<Nevaluation>(memory, e, "evaluation", r[2]);
            }
            break;
        case Kind::Event:
            if (auto* n = As<Nevent>(node)) {
                n->action = Ref<Nverb>(memory, e, "action", r[0]);
                // A field and a node's name can disagree: in "breakup" the agent is the entity
                // "player", and the patient is the entity named "agent".
                n->agent = Ref<Nentity>(memory, e, "agent", r[1]);
                n->patient = Ref<Nentity>(memory, e, "patient", r[2]);
                n->evaluation = Ref<Nevaluation>(memory, e, "evaluation", r[3]);
            }
            break;
    }
}

}  // namespace

// The span views a constant array of static lifetime, so pointers taken from the rows stay valid
// for the whole run.
std::span<const Entry> NodeCatalogue::Rows() { return kCatalogue; }

// One result per row, in row order and with repeats kept: "true" gives "NODE-true", "niceness"
// gives its override "pleasant", and "in" and "none" both give "NODE-in". The node pointer is
// borrowed from the row, while the estimator name is a string of its own.
std::vector<NodeCatalogue::EstimatorName> NodeCatalogue::EstimatorNames(std::span<const Entry> rows) {
    std::vector<EstimatorName> names;
    for (const Entry& e : rows)
        names.push_back({e.name, e.estimator, e.estimatorName ? e.estimatorName : std::string("NODE-") + e.name});
    return names;
}

// Adds to what the memory already holds. A ContentError from pass 2 leaves the nodes of pass 1 in
// place with the later rows unfilled, as nothing is rolled back.
void NodeCatalogue::Build(Memory& memory, std::span<const Entry> rows) {
    // Every engine holds them all: no room to spare.
    memory.order.reserve(memory.order.size() + rows.size());
    // Room for the final size up front, so that the inserts of pass 1 cause no rehash.
    memory.map.reserve(memory.map.size() + rows.size());
    for (const Entry& e : rows) {
        Nobject* node = Make(e.kind);
        // The node borrows the row's pointer, so the name must outlive the node, as string
        // literals do.
        node->name = e.name;
        memory.Store(e.name, node);
    }
    // A reference needs only its target's address, so the target may itself still be unfilled when
    // it is linked.
    for (const Entry& e : rows) {
        Nobject* node = memory.Find(e.name);
        Complete(memory, e, node);
        // Set even where Complete skipped the node. Two rows with one name reach the same slot, so
        // the later row's number stands.
        node->estimator = e.estimator;
        node->lastUsed = 0;
        node->created = std::time(nullptr);
    }
}
