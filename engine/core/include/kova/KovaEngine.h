// The conversation engine: owns the character's whole mind and runs one turn
// per ProcessGameInfo call on the caller's thread.
//
// Engines are independent: a process may hold many, each with its own mind,
// random generator and parser handle, and drive them on different threads.
// One engine must not be called from two threads at once.
#ifndef KOVA_KOVAENGINE_H
#define KOVA_KOVAENGINE_H

#include <kova/ContentError.h>
#include <kova/Export.h>
#include <kova/GameInfo.h>
#include <kova/GameInterface.h>
#include <kova/Timer.h>

namespace kova {

class InputAnalyzer;
class Memory;
class Indices;
class Estimators;
class Trackers;
class StateSpaces;
class ActionGenerators;

// How an engine starts. Defaults: seeded from the calendar time, the
// character built into the library.
struct KOVA_API KovaEngineDef {
    // With a seed, the same lines give the same conversation, tick by tick.
    bool seeded = false;
    unsigned int seed = 0;
    // A folder holding the character's content files (like content/orvel
    // of the sources); null or empty: the built-in character. Read when the
    // engine is built; the text need not outlive the constructor.
    const char* content = nullptr;
};

class KOVA_API KovaEngine {
public:
    // Seeds the engine's random generator from the calendar time, opens a
    // parser handle and builds every component with its catalogue. The first
    // engine of a process also calibrates the iteration timer (one second).
    // A fault in the character's content throws kova::ContentError (a
    // std::logic_error) whose what() holds every problem found, one a line,
    // each "file:line:column: message" where the content came from files.
    KovaEngine();
    explicit KovaEngine(const KovaEngineDef& def);
    // Destroys the components in reverse order, then closes the parser handle.
    ~KovaEngine();

    KovaEngine(const KovaEngine&) = delete;
    KovaEngine& operator=(const KovaEngine&) = delete;

    // One iteration: one GetInfo, the input (if any), every stage, and exactly
    // one PostInfo of a fresh record, empty when the character says nothing.
    void ProcessGameInfo(GameInterface* link);

    // Developer self-check; leaves the parsed pangram as the current sentence.
    void RegressionTest();

    // Reseeds the random generator of every engine built on the calling
    // thread, so that a conversation can be replayed exactly. Call it after
    // construction, which seeds. Hosts with several engines give each its
    // seed through KovaEngineDef instead.
    static void SeedRandom(unsigned int seed);

    // Loads the parser's dictionary now, once for the process, so that the
    // first line an engine parses does not wait for it (otherwise the first
    // iteration loads it). Safe on any thread, e.g. while a window starts.
    static void LoadDictionary();

    // The member list is interface: hosts allocate the object and the
    // inspection API reads these directly. All are owned by the engine.
    InputAnalyzer* input = nullptr;
    Memory* memory = nullptr;
    Indices* indices = nullptr;
    Estimators* estimators = nullptr;
    Trackers* trackers = nullptr;
    StateSpaces* spaces = nullptr;
    ActionGenerators* generators = nullptr;
    Timer* timer = nullptr;

protected:
    void ProcessInput(const char* speaker, const char* emote, const char* text);
    void InternalProcessing();
    void PopulateWithOutput(GameInfo* out);

private:
    // Deletes whatever has been built, newest first.
    void Release();

    // Everything else an engine owns: its random generator, its timers and
    // the view of the beliefs the estimators read.
    struct Internals;
    Internals* internals = nullptr;
    friend class ExplainInterface;  // reads where the content came from
};

}  // namespace kova

#endif
