/*
 * Lets a host read the engine's state by number: estimators, spaces with their states, indices and
 * the latest output. Each call goes through the one engine pointer to the live parts and caches
 * nothing, so the engine must outlive this object and values can change between calls. Parts that
 * do not exist yet give neutral answers in the calls without a number, while numbered calls pass
 * through Guard and throw.
 */
#include <kova/DataInterface.h>
#include <kova/KovaEngine.h>

#include <stdexcept>

#include "core/Timer.h"
#include "estimators/Estimators.h"
#include "generation/ActionGenerators.h"
#include "input/InputAnalyzer.h"
#include "input/InputToken.h"
#include "memory/Indices.h"
#include "memory/Memory.h"
#include "spaces/StateSpaces.h"

#ifndef KOVA_BUILD_HOST
#define KOVA_BUILD_HOST "unknown"
#endif

namespace kova {

namespace {

// The error hosts have always seen for a bad estimator, space or index number.
[[noreturn]] void OutOfRange() { throw std::out_of_range("invalid vector<T> subscript"); }

template <class Container>
void Guard(const Container* list, int i) {
    // The order matters: the null test protects size(), and the sign test comes before the cast,
    // which would turn -1 into a huge number. With 10 entries, 9 passes and 10 throws.
    if (!list || i < 0 || static_cast<size_t>(i) >= list->size()) OutOfRange();
}

// Hosts can treat the names as strings without a null test of their own.
const char* NonNull(const char* text) { return text ? text : ""; }

}  // namespace

DataInterface::DataInterface(KovaEngine& e) : engine(&e) {}
DataInterface::~DataInterface() = default;

const char* DataInterface::SystemVersion() const { return "Version 1.0 / 2004.28.10 / compiled on " KOVA_BUILD_HOST; }

Timer* DataInterface::GetIterationTimer() const { return engine->timer; }

int DataInterface::InputTokenCount() const {
    // Without a token array the stored count is ignored and 0 is reported.
    return engine->input && engine->input->sentence.tokens ? engine->input->sentence.tokenCount : 0;
}

bool DataInterface::OutputAvailable() const { return engine->generators && engine->generators->outputReady; }

// The pointer leads into the generators' own string, so it holds only until that string changes or
// goes; a host that keeps the text must copy it.
const char* DataInterface::OutputEmote() const { return engine->generators ? engine->generators->emote.c_str() : ""; }

const char* DataInterface::OutputUtterance() const {
    return engine->generators ? engine->generators->utterance.c_str() : "";
}

bool DataInterface::IsSuccess() const { return engine->indices && engine->indices->IsSuccess(); }
bool DataInterface::IsFailure() const { return engine->indices && engine->indices->IsFailure(); }
void DataInterface::LogCurrentState() const {}

int DataInterface::EstimatorCount() const {
    // Before the estimators exist the constant answers, although EstimatorValue and its siblings
    // then throw for any number.
    return engine->estimators ? static_cast<int>(engine->estimators->size()) : kEstimatorCount;
}

int DataInterface::SpaceCount() const {
    return engine->spaces ? static_cast<int>(engine->spaces->size()) : kSpaceCount;
}

float DataInterface::EstimatorValue(int i) const {
    Guard(engine->estimators, i);
    return engine->estimators->At(i).value;
}

const char* DataInterface::EstimatorName(int i) const {
    Guard(engine->estimators, i);
    return engine->estimators->At(i).name;
}

const char* DataInterface::EstimatorKey(int i) const {
    Guard(engine->estimators, i);
    return engine->estimators->Key(i);
}

int DataInterface::EstimatorOwner(int i) const {
    Guard(engine->estimators, i);
    return engine->estimators->Owner(i);
}

const char* DataInterface::EstimatorWord(int i) const {
    Guard(engine->estimators, i);
    // An estimator may have no token attached, which reads as an empty word.
    const InputToken* token = engine->estimators->At(i).token;
    return token ? token->word.c_str() : "";
}

const char* DataInterface::SpaceName(int s) const { return NonNull(Space(s)->name); }

int DataInterface::StateCount(int s) const { return Space(s)->stateCount; }

// A state number outside the space reads nothing: hosts walking a space with a
// stale count get neutral values rather than a neighbour's memory.
const StateSpace* DataInterface::Space(int s) const {
    // A bad space number throws, unlike a bad state number. The state readers call this first, so
    // they throw for the space before they look at the state.
    Guard(engine->spaces, s);
    return (*engine->spaces)[s];
}

namespace {

// With 4 states, 0 to 3 pass. The readers below test this before touching a name or matrix.
bool HasState(const StateSpace* space, int k) { return k >= 0 && k < space->stateCount; }

}  // namespace

const char* DataInterface::StateName(int s, int k) const {
    const StateSpace* space = Space(s);
    return HasState(space, k) ? space->StateName(k) : "";
}

float DataInterface::StateBelief(int s, int k) const {
    const StateSpace* space = Space(s);
    // The values lie in row 0, with the state number as the column.
    return HasState(space, k) ? space->belief.At(0, k) : 0.0f;
}

float DataInterface::StateBeliefPrevious(int s, int k) const {
    const StateSpace* space = Space(s);
    return HasState(space, k) ? space->previousBelief.At(0, k) : 0.0f;
}

float DataInterface::StateEvidence(int s, int k) const {
    const StateSpace* space = Space(s);
    return HasState(space, k) ? space->evidence.At(0, k) : 0.0f;
}

double DataInterface::SpaceEntropy(int s) const { return Space(s)->entropy; }

double DataInterface::SpaceNormalizedEntropy(int s) const { return Space(s)->normalizedEntropy; }

const char* DataInterface::IndexName(int i) const {
    Guard(engine->indices, i);
    return (*engine->indices)[i].name;
}

const char* DataInterface::IndexNode(int i) const {
    Guard(engine->indices, i);
    // An index may have no current node, and a node may have no name; both read as "".
    const Nobject* node = (*engine->indices)[i].current;
    return node ? NonNull(node->name) : "";
}

}  // namespace kova
