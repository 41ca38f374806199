// The conversation engine: owns the character's whole mind and runs one turn
// per ProcessGameInfo call on the caller's thread.
#ifndef KOVA_KOVAENGINE_H
#define KOVA_KOVAENGINE_H

#include <kova/Export.h>
#include <kova/GameInfo.h>
#include <kova/GameInterface.h>
#include <kova/Timer.h>

class InputAnalyzer;
class Memory;
class Indices;
class Estimators;
class Trackers;
class StateSpaces;
class ActionGenerators;

class KOVA_API KovaEngine {
public:
    // Seeds the engine's random generator from the calendar time, opens the
    // parser library and builds every component with its catalogue.
    KovaEngine();
    // Closes the parser library, then destroys the components in reverse order.
    ~KovaEngine();

    KovaEngine(const KovaEngine&) = delete;
    KovaEngine& operator=(const KovaEngine&) = delete;

    // One iteration: one GetInfo, the input (if any), every stage, and exactly
    // one PostInfo of a fresh record, empty when the character says nothing.
    void ProcessGameInfo(GameInterface* link);

    // Developer self-check; leaves the parsed pangram as the current sentence.
    void RegressionTest();

    // Reseeds the random generator of the calling thread, so that a
    // conversation can be replayed exactly. Call it after construction, which
    // seeds from the clock.
    static void SeedRandom(unsigned int seed);

    // The member list is interface: hosts allocate the object and the
    // inspection API reads these directly. All but timer are owned.
    InputAnalyzer* input = nullptr;
    Memory* memory = nullptr;
    Indices* indices = nullptr;
    Estimators* estimators = nullptr;
    Trackers* trackers = nullptr;
    StateSpaces* spaces = nullptr;
    ActionGenerators* generators = nullptr;
    Timer* timer = nullptr;

protected:
    // Builds no component and seeds nothing: for tests that assemble only the
    // components they exercise (assign the members, then let the destructor
    // release them).
    struct BareTag {};
    explicit KovaEngine(BareTag);

    // Creates the analyser and every component, in their fixed order.
    void BuildComponents();

    void ProcessInput(const char* speaker, const char* emote, const char* text);
    void InternalProcessing();
    void PopulateWithOutput(GameInfo* out);
};

#endif
