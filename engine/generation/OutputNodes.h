// The nodes of the generator tree: generators bound to conversation states and
// the accumulators that choose among them.
#ifndef KOVA_GENERATION_OUTPUTNODES_H
#define KOVA_GENERATION_OUTPUTNODES_H

#include <string>
#include <vector>

namespace kova {

class Estimators;
class StateSpace;
class StateSpaces;
struct PhraseContext;

using PhraseId = int;

class Accumulator;

class OutputNode {
public:
    virtual ~OutputNode() = default;
    virtual double GetActivation() = 0;
    virtual void Generate(std::string& emote, std::string& utterance, PhraseContext& context) = 0;
    virtual void Log() = 0;

    // For explanations, without a type test per node: the activation
    // GetActivation would give now, changing no choice (0 for a node that is
    // neither a generator nor an accumulator); the node as an accumulator, or
    // null; whether it runs all its active children.
    virtual double ActivationNow() const { return 0.0; }
    virtual const Accumulator* AsAccumulator() const { return nullptr; }
    virtual bool Combines() const { return false; }

    // What the last GetActivation of this node returned, so that an
    // explanation of the pass need not compute its subtrees again.
    double lastActivation = 0.0;
};

class Accumulator : public OutputNode {
public:
    ~Accumulator() override;
    void Generate(std::string& emote, std::string& utterance, PhraseContext& context) override;
    void Log() override {}
    virtual void AddChild(OutputNode* node);
    // The maximum over the children, compared in single precision.
    double ActivationNow() const override;
    const Accumulator* AsAccumulator() const override { return this; }

    std::vector<OutputNode*> children;  // owned, in priority order
    OutputNode* selected = nullptr;
    // How many children, from the first, the last GetActivation evaluated:
    // their lastActivation is current, the others' is not.
    size_t evaluated = 0;
    const char* label = "";  // for explanations: what this choice is about
};

class AccumulatorMax : public Accumulator {
public:
    double GetActivation() override;
};

class AccumulatorFirst : public Accumulator {
public:
    double GetActivation() override;
    double ActivationNow() const override;
};

class AccumulatorCombine : public AccumulatorMax {
public:
    void Generate(std::string& emote, std::string& utterance, PhraseContext& context) override;
    bool Combines() const override { return true; }
};

class Generator : public OutputNode {
public:
    // Bound to a state of one of spaces and gated by one of estimators; a
    // position outside either throws std::out_of_range.
    Generator(int spacePosition, int stateIndex, int estimatorPosition, PhraseId pre, PhraseId emote,
              PhraseId utterance, PhraseId post, const char* label, StateSpaces& spaces, const Estimators& estimators);
    double GetActivation() override;
    void Generate(std::string& emote, std::string& utterance, PhraseContext& context) override;
    void Log() override;
    double ActivationNow() const override;

    StateSpace* space;
    const float* gate;
    int stateIndex;
    PhraseId prePhrase;
    PhraseId emotePhrase;
    PhraseId utterancePhrase;
    PhraseId postPhrase;
    const char* name;
    int spacePosition;  // of space among the spaces
    int gateEstimator;  // of the estimator gate points into
};

}  // namespace kova

#endif
