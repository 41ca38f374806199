/*
 * Scores the generator tree node by node and writes the output of what was chosen. GetActivation
 * runs down the tree and leaves its result, the selected child and the evaluated count in the
 * nodes; Generate then follows selected, so it relies on an earlier GetActivation. ActivationNow
 * repeats the arithmetic without writing to the nodes. Generators multiply a belief by a gate and
 * compose four phrases in a fixed order.
 */
#include "generation/OutputNodes.h"

#include <stdexcept>

#include "core/Trace.h"
#include "estimators/Estimators.h"
#include "generation/Explanation.h"
#include "generation/PhraseBook.h"
#include "generation/Spacing.h"
#include "spaces/StateSpaces.h"

namespace kova {

// Children are deleted here, so a node may sit under one parent and in one place there.
Accumulator::~Accumulator() {
    for (OutputNode* c : children) delete c;
}

// Writes nothing when selected is null: before the first GetActivation, or when no child scored
// above zero.
void Accumulator::Generate(std::string& emote, std::string& utterance, PhraseContext& context) {
    if (selected) selected->Generate(emote, utterance, context);
}

void Accumulator::AddChild(OutputNode* node) { children.push_back(node); }

double AccumulatorMax::GetActivation() {
    selected = nullptr;
    float best = 0.0f;
    for (OutputNode* child : children) {
        const double a = child->GetActivation();
        // A tie keeps the earlier child, and a zero is not selected.
        if (a > best) {
            selected = child;
            best = static_cast<float>(a);
        }
    }
    evaluated = children.size();
    lastActivation = best;
    return best;
}

double AccumulatorFirst::GetActivation() {
    selected = nullptr;
    for (size_t k = 0; k < children.size(); ++k) {
        const double a = children[k]->GetActivation();
        if (a > 0.0) {
            selected = children[k];
            evaluated = k + 1;
            lastActivation = a;
            return a;
        }
    }
    evaluated = children.size();
    lastActivation = 0.0;
    return 0.0;
}

double Accumulator::ActivationNow() const {
    float best = 0.0f;
    for (const OutputNode* child : children)
        if (const double a = child->ActivationNow(); a > best) best = static_cast<float>(a);
    return best;
}

double AccumulatorFirst::ActivationNow() const {
    for (const OutputNode* child : children)
        if (const double a = child->ActivationNow(); a > 0.0) return a;
    return 0.0;
}

// Ignores selected: children run in order whatever they scored, though a nested AccumulatorMax or
// AccumulatorFirst with nothing selected adds nothing.
void AccumulatorCombine::Generate(std::string& emote, std::string& utterance, PhraseContext& context) {
    for (OutputNode* child : children) child->Generate(emote, utterance, context);
}

namespace {

template <class List>
auto& Checked(List& list, int position) {
    if (position < 0 || static_cast<size_t>(position) >= list.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return list[static_cast<size_t>(position)];
}

}  // namespace

// Inside the initialisers spacePosition is the parameter, not the field set later. The gate is
// kept as an address, so GetActivation reads the estimator's current value.
Generator::Generator(int spacePosition, int state, int estimatorPosition, PhraseId pre, PhraseId emote,
                     PhraseId utterance, PhraseId post, const char* label, StateSpaces& spaces,
                     const Estimators& estimators)
    : space(Checked(spaces, spacePosition)),
      gate(&Checked(estimators, estimatorPosition).value),
      stateIndex(state),
      prePhrase(pre),
      emotePhrase(emote),
      utterancePhrase(utterance),
      postPhrase(post),
      name(label),
      spacePosition(spacePosition),
      gateEstimator(estimatorPosition) {}

double Generator::GetActivation() {
    lastActivation = space->belief.At(0, stateIndex) * *gate;
    return lastActivation;
}

double Generator::ActivationNow() const { return space->belief.At(0, stateIndex) * *gate; }

void Generator::Generate(std::string& emote, std::string& utterance, PhraseContext& context) {
    // Pre and post phrases are run for their actions; their text is dropped.
    std::string scratch;
    const auto compose = [&](PhraseId id, std::string& text, Explanation::PhraseRole role) {
        if (context.explanation) context.explanation->BeginPhrase(this, id, role);
        ComposePhrase(id, text, context);
    };
    // Runs first so that indices its actions set are in place for the slots of the emote and
    // utterance.
    compose(prePhrase, scratch, Explanation::kPre);
    compose(emotePhrase, emote, Explanation::kEmote);
    compose(utterancePhrase, utterance, Explanation::kUtterance);
    // Works on the whole utterance, including what generators run earlier under a combine have
    // appended.
    NormalizeSpacing(utterance);
    compose(postPhrase, scratch, Explanation::kPost);
}

void Generator::Log() {
    const double activation = ActivationNow();  // leaves the pass's activation to the explanation
    KOVA_TRACE("node %s : %5.3f", name, activation);
    (void)activation;
}

}  // namespace kova
