// Read-only inspection of a running engine, for hosts and debug views. Every
// accessor reads the components at the moment of the call.
#ifndef KOVA_DATAINTERFACE_H
#define KOVA_DATAINTERFACE_H

#include <kova/Export.h>
#include <kova/Timer.h>

namespace kova {

class KovaEngine;
class StateSpace;

// Guarded accessors throw std::out_of_range("invalid vector<T> subscript") for
// an estimator, space or index number outside 0..count-1. A state number k
// outside its space gives the neutral value ("" or 0). Texts are never null.
class KOVA_API DataInterface {
public:
    explicit DataInterface(KovaEngine& engine);  // does not take ownership
    DataInterface(const DataInterface& other) = default;
    virtual ~DataInterface();

    const char* SystemVersion() const;
    Timer* GetIterationTimer() const;
    int InputTokenCount() const;
    bool OutputAvailable() const;
    const char* OutputEmote() const;
    const char* OutputUtterance() const;
    bool IsSuccess() const;
    bool IsFailure() const;
    void LogCurrentState() const;

    static constexpr int kEstimatorCount = 958;
    static constexpr int kSpaceCount = 75;
    static constexpr int kIndexCount = 9;

    // The built-in character's counts are the constants above; a character
    // from content files may have more or fewer.
    int EstimatorCount() const;
    float EstimatorValue(int i) const;
    const char* EstimatorName(int i) const;
    const char* EstimatorWord(int i) const;
    // A name that tells every estimator apart: the name itself, or for an
    // inner "< anon >" term the estimator whose formula it belongs to and
    // its place there ("you-xxx-insult/2"); a spare is "< spare >/1".
    const char* EstimatorKey(int i) const;
    // The named estimator an inner term belongs to; for a named estimator
    // i itself; -1 for a spare.
    int EstimatorOwner(int i) const;

    int SpaceCount() const;
    const char* SpaceName(int s) const;
    int StateCount(int s) const;
    const char* StateName(int s, int k) const;
    float StateBelief(int s, int k) const;
    float StateBeliefPrevious(int s, int k) const;
    float StateEvidence(int s, int k) const;
    double SpaceEntropy(int s) const;
    double SpaceNormalizedEntropy(int s) const;

    int IndexCount() const { return kIndexCount; }
    const char* IndexName(int i) const;
    const char* IndexNode(int i) const;

private:
    // Space s of the engine; s guarded.
    const StateSpace* Space(int s) const;

    KovaEngine* engine;
};

}  // namespace kova

#endif
