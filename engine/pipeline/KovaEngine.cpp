/*
 * Builds an engine from its content and runs its iterations. Input goes through the analyser, then
 * the estimators, the trackers, the spaces and the generators, whose text is copied into the
 * outgoing message. The components are owned through raw pointers that refer to one another, so
 * they are built in order of dependence and freed in reverse. Random generator, clock, belief view
 * and content sit in the internals, which are made first and deleted last.
 */
#include <kova/KovaEngine.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include <kova/ExplainInterface.h>
#include "core/Random.h"
#include "core/StringSet.h"
#include "core/Timer.h"
#include "core/Trace.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/Estimators.h"
#include "estimators/Vocabulary.h"
#include "generation/ActionGenerators.h"
#include "generation/OutputNodes.h"
#include "input/InputAnalyzer.h"
#include "input/InputToken.h"
#include "input/Lexicon.h"
#include "input/ParserSession.h"
#include "memory/Indices.h"
#include "memory/Memory.h"
#include "pipeline/EngineContent.h"
#include "pipeline/EngineRegistry.h"
#include "spaces/StateSpaces.h"
#include "trackers/ReasonTracker.h"
#include "trackers/Trackers.h"

namespace kova {

namespace {

#if defined(KOVA_TRACE_ENABLED)
// State dumps between the stage lines of a development trace.
void DumpEstimators(const Estimators& estimators) {
    for (size_t i = 0; i < estimators.size(); ++i) {
        const Estimator& e = estimators[i];
        // Prints an estimator at zero only if it still carries a token, which keeps the dump to
        // the ones that matched something.
        if (e.value != 0.0f || e.token)
            KOVA_TRACE("  est %zu %s = %5.3f %s", i, e.name, e.value, e.token ? e.token->word.c_str() : "");
    }
}

void DumpSpaces(const StateSpaces& spaces) {
    for (const StateSpace* space : spaces) {
        std::string line = "  space ";
        line += space->name;
        char value[32];
        for (int k = 0; k < space->stateCount; ++k) {
            std::snprintf(value, sizeof value, " %s:%5.3f", space->StateName(k), space->belief.At(0, k));
            line += value;
        }
        KOVA_TRACE("%s", line.c_str());
    }
}

void DumpIndices(const Indices& indices) {
    for (const Index& index : indices)
        KOVA_TRACE("  index %s = %s", index.name, index.current && index.current->name ? index.current->name : "");
}
#define TraceEstimators() DumpEstimators(*estimators)
#define TraceSpaces() DumpSpaces(*spaces)
#define TraceIndices() DumpIndices(*indices)
#else
#define TraceEstimators() ((void)0)
#define TraceSpaces() ((void)0)
#define TraceIndices() ((void)0)
#endif

// A stage's time is for the development trace alone: other builds read the
// clock for the whole iteration only, which the hosts show.
#if defined(KOVA_TRACE_ENABLED)
using StageTimer = Timer;
#else
// Has just the calls that InternalProcessing makes on a stage's timer, so the same code builds
// with and without the trace and does nothing here.
struct StageTimer {
    explicit StageTimer(const Timer&) {}
    void Start() {}
    void Stop() {}
};
#endif

}  // namespace

// Holds what the components refer to for their whole life. The generator's address is registered
// on construction, under the constructing thread, and taken out on destruction; a copy would hold
// an unregistered generator, so copying is ruled out.
struct KovaEngine::Internals {
    explicit Internals(unsigned int seed) : random(seed), iteration(kova::StartingTimer()) {
        kova::RegisterRandom(random);
    }
    ~Internals() { kova::UnregisterRandom(random); }
    Internals(const Internals&) = delete;
    Internals& operator=(const Internals&) = delete;

    kova::Random random;
    Timer iteration;
    BeliefView beliefs;
    std::shared_ptr<const kova::EngineContent> content;
};

KovaEngine::KovaEngine() : KovaEngine(KovaEngineDef{}) {}

KovaEngine::KovaEngine(const KovaEngineDef& def) {
    KOVA_TRACE("\n\n-------------------------------------------------------------");
    const std::time_t now = std::time(nullptr);

    char date[32] = {};
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", &local);
    KOVA_TRACE("Kova Engine rev %s", "Nov 11 2004");
    KOVA_TRACE("started: %s", date);
    (void)date;

    // Without a given seed the start time in whole seconds is used, so engines built within the
    // same second start from the same seed. Pass a seed for runs that must repeat.
    internals = new Internals(def.seeded ? def.seed : static_cast<unsigned int>(now));
    timer = &internals->iteration;
    try {
        internals->content = kova::EngineContent::For(def.content);
        const kova::EngineContent& content = *internals->content;
        // Each component receives what it reads, so this order is the only
        // one that compiles: the analyser shares the content's lexicon, the
        // indices use the memory's no-node marker, the spaces
        // take their evidence from the estimators, which read the spaces'
        // beliefs back through a view, and the generators bind to estimators
        // and to the spaces' states.
        input = new InputAnalyzer(*timer);
        input->Share(&content.Vocabulary().Tables());
        memory = new Memory(content.Character().nodes);
        indices = new Indices(*memory);
        estimators = new Estimators(*input, *memory, *indices, content.Vocabulary(), content.Formulas());
        trackers = new Trackers(*memory, *indices, *estimators, internals->random);
        spaces = new StateSpaces(*estimators, content.Spaces());
        // Closes a circle: the spaces need the estimators at construction, and the estimators need
        // the spaces' beliefs, so the view is attached only once both exist. It lives in the
        // internals, which outlast them both.
        spaces->FillBeliefView(internals->beliefs);
        estimators->AttachBeliefs(&internals->beliefs);
        PhraseContext context{internals->random, indices, memory, spaces, &trackers->Reason()};
        context.book = &content.Phrases();
        generators = new ActionGenerators(context, *estimators, content.Character());
    } catch (...) {
        // A constructor that throws never gets its destructor run, so whatever was built so far is
        // freed here. Pointers not reached yet must be null for this.
        Release();
        throw;
    }
}

// Deletes in the reverse of the construction order, so no component outlives one it refers to. The
// internals go last because they hold the timer, the generator and the content. Setting the
// pointers to null makes a second call harmless.
void KovaEngine::Release() {
    delete generators;
    delete spaces;
    delete trackers;
    delete estimators;
    delete indices;
    delete memory;
    delete input;
    generators = nullptr;
    spaces = nullptr;
    trackers = nullptr;
    estimators = nullptr;
    indices = nullptr;
    memory = nullptr;
    input = nullptr;
    timer = nullptr;
    delete internals;
    internals = nullptr;
}

KovaEngine::~KovaEngine() { Release(); }

void KovaEngine::SeedRandom(unsigned int seed) { kova::SeedThreadRandoms(seed); }

void KovaEngine::LoadDictionary() { ParserSession::LoadDictionary(); }

// One round with a host: fetch a message, process it, post the answer. An answer is posted in
// every case, even if it carries no speech.
void KovaEngine::ProcessGameInfo(GameInterface* link) {
    GameInfo* info = nullptr;
    const GameInterface::Result result = link->GetInfo(&info);
    kova::RefreshRate(*timer);
    Timer whole = *timer;
    whole.Start();

    // A failed fetch still runs an iteration on empty input, as does a message without speech, so
    // the engine's state moves on. A successful fetch that brings no message runs none.
    if (result != GameInterface::Ok) {
        ProcessInput("", "", "");
    } else if (info) {
        if (info->hasSpeech)
            ProcessInput(info->speaker, info->emote, info->utterance);
        else
            ProcessInput("", "", "");
        kova::ReleaseGameInfo(info);
    }

    GameInfo* out = kova::NewGameInfo();
    PopulateWithOutput(out);
    link->PostInfo(out);
    kova::ReleaseGameInfo(out);

    whole.Stop();
    KOVA_TRACE_TIMER("\n\nEntire iteration, including IO, parsing, and logging,", whole);
}

void KovaEngine::ProcessInput(const char* speaker, const char* emote, const char* text) {
    KOVA_TRACE("\n\nProcessing input -- %s %s : %s", speaker, emote, text);
    kova::RefreshRate(*timer);
    // The timers are copied after the refresh, so they start from the refreshed state of the
    // shared one and leave its own reading alone.
    Timer call = *timer;
    Timer preprocessing = *timer;
    call.Start();
    preprocessing.Start();

    // Speaker, emote and text all have to be in place before InternalProcessing, since the
    // estimators read them from the analyser.
    input->SetSpeaker(speaker);
    input->SetEmote(emote);
    input->ParseText(text, 0, 1);

    preprocessing.Stop();
    KOVA_TRACE_TIMER("All preprocessing", preprocessing);

    InternalProcessing();

    call.Stop();
    KOVA_TRACE("\n> words : %d : time : %7.5f : sec", input->sentence.tokenCount, call.Seconds());
}

void KovaEngine::InternalProcessing() {
    Timer& iteration = *timer;
    kova::RefreshRate(iteration);  // the calibration may still be running
    iteration.Start();

    StageTimer estimatorTimer(*timer);
    estimatorTimer.Start();
    // Runs ahead of the spaces, so the beliefs the estimators read back are those left by the
    // previous iteration.
    estimators->Update();
    estimatorTimer.Stop();

    StageTimer trackerTimer(*timer);
    trackerTimer.Start();
    // The trackers get the estimators' changes first, bracketed by a begin and an end, and the
    // spaces then get the same record. The generators come last, to act on this iteration's
    // beliefs.
    trackers->BeginIteration(estimators->Changed());
    trackers->UpdateAll();
    trackers->EndIteration();
    trackerTimer.Stop();

    StageTimer spaceTimer(*timer);
    spaceTimer.Start();
    spaces->Update(estimators->Changed());
    spaceTimer.Stop();

    StageTimer actionTimer(*timer);
    actionTimer.Start();
    generators->Run();
    actionTimer.Stop();

    // Stopped before the trace lines and dumps, so that writing them is not counted in the time.
    iteration.Stop();

    KOVA_TRACE_TIMER("Internal processing", iteration);
    KOVA_TRACE_TIMER("Estimators", estimatorTimer);
    TraceEstimators();
    KOVA_TRACE_TIMER("Trackers", trackerTimer);
    KOVA_TRACE_TIMER("State space estimation", spaceTimer);
    TraceSpaces();
    KOVA_TRACE_TIMER("Action generation", actionTimer);
#if defined(KOVA_TRACE_ENABLED)
    if (generators->root) generators->root->Log();  // the nodes' lines; nothing without a trace
#endif
    TraceIndices();
}

void KovaEngine::PopulateWithOutput(GameInfo* out) {
    // Without output the message is left just as it was created, and hasSpeech is not set.
    if (!generators->outputReady) return;
    out->hasSpeech = 1;
    kova::StoreText(out->speaker, "Orvel");
    kova::StoreText(out->emote, generators->emote.c_str());
    kova::StoreText(out->utterance, generators->utterance.c_str());
    // An utterance without an emote is given "says", so that a host has something to show before
    // the words. An answer with neither stays blank.
    if (out->emote[0] == 0 && out->utterance[0] != 0) kova::StoreText(out->emote, "says");
}

// Runs the lexicon, the parser, the string set and the memory lookup once. No result is compared
// with an expected one; the casts to void only mark the values as used.
void KovaEngine::RegressionTest() {
    {
        Lexicon lexicon;
        lexicon.Add("hi", 1);
        lexicon.Add("HeLlO", 2);
        lexicon.Add("hell", 3);
    }
    input->ParseText("The quick brown fox jumps over the lazy dog.", 0, 1);
    const WordMask classEntry = input->classBits[97];
    const WordMask roleEntry = input->roleBits[97];
    (void)classEntry;
    (void)roleEntry;
    StringSet set;
    set.Add("hi there");
    set.Add("hello");
    const std::string drawn = set.PickRandom(internals->random);
    (void)drawn;
    memory->Find("beat up");
}

// Defined here, where an engine's internals are whole.
const kova::EngineContent* ExplainInterface::Content() const {
    // Null once the internals are gone. The source lookups then answer "", while the word and
    // choice lookups turn to the built-in character.
    return engine->internals ? engine->internals->content.get() : nullptr;
}

}  // namespace kova
