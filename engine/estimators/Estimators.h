// The fixed table of 958 named features of the moment, recomputed in index
// order every iteration.
#ifndef KOVA_ESTIMATORS_ESTIMATORS_H
#define KOVA_ESTIMATORS_ESTIMATORS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kova {

struct InputToken;
class EstimatorProgram;
struct EstimatorInputs;
class InputAnalyzer;
class Vocabulary;
class Memory;
class Indices;
class Nobject;
struct BeliefView;
struct EstimatorWork;
namespace content {
class Character;
}

// Small, so that the table stays in the first-level cache: the name is the
// catalogue's own text, which lives as long as the program.
struct Estimator {
    float value = 0.0f;
    InputToken* token = nullptr;  // the input token that made it fire this iteration
    const char* name = "";
};

class Estimators : public std::vector<Estimator> {
public:
    static constexpr int kCount = 958;
    static constexpr const char* kAnonymous = "< anon >";

    // Compiles the formulas of the character words was read from (the
    // built-in one by default), which name nodes of memory; the analyser
    // must share that vocabulary's tables. Formulas the compiler cannot read
    // throw kova::ContentError, one "file:line:column: message" for each.
    // The formulas read the input, the indices and, once attached, the spaces.
    Estimators(InputAnalyzer& input, Memory& memory, const Indices& indices);
    Estimators(InputAnalyzer& input, Memory& memory, const Indices& indices, const Vocabulary& words);
    // The same with the formulas compiled once for words' character
    // (EngineContent::Formulas), which every engine built from it shares.
    Estimators(InputAnalyzer& input, Memory& memory, const Indices& indices, const Vocabulary& words,
               std::shared_ptr<const EstimatorProgram> formulas);
    virtual ~Estimators();
    Estimators(const Estimators&) = delete;
    Estimators& operator=(const Estimators&) = delete;

    // No bounds check.
    Estimator& At(int k) { return (*this)[static_cast<size_t>(k)]; }
    const Estimator& At(int k) const { return (*this)[static_cast<size_t>(k)]; }

    // The spaces are built from the estimators, so their beliefs are
    // attached after; the view must outlive the estimators' updates.
    void AttachBeliefs(const BeliefView* view) { beliefs = view; }

    // Brings every estimator to the value and token of running the formulas
    // 0 to 957, recomputing only what changed since the previous update (the
    // records are the update's own: a value written from outside stays until
    // its formula's inputs change). Beliefs of spaces not attached read as 0.
    // Allocates nothing.
    void Update();
    // One bit per estimator, from 0 in the first word's lowest bit: set
    // where the last Update changed the value or the token, every bit after
    // the first. A value written from outside sets none.
    const uint64_t* Changed() const;

    // A name for every estimator, each different (see TermKeys). Made on the
    // first call: only the tools ask.
    const char* Key(int k) const;
    // The named estimator whose formula first uses an inner term; a named
    // estimator's own number; -1 for a spare.
    int Owner(int k) const;

    const EstimatorProgram& Program() const { return *program; }
    // What an update reads now: the analyser's input, the spaces, the indices.
    EstimatorInputs Inputs() const;

private:
    // The catalogue's names, by index; the rest anonymous.
    void Name(const Vocabulary& words);
    // This engine's own: its memory's slots and the work of its updates.
    void Prepare(Memory& memory);

    const InputAnalyzer* input;
    const Indices* indices;
    const BeliefView* beliefs = nullptr;
    std::shared_ptr<const EstimatorProgram> program;
    std::vector<Nobject* const*> slotNodes;             // the memory slots the slot tests read
    std::unique_ptr<EstimatorWork> work;                // what one update leaves the next
    const kova::content::Character* content = nullptr;  // where the formulas came from
    mutable std::once_flag keysMade;
    mutable std::vector<std::string> keys;
};

}  // namespace kova

#endif
