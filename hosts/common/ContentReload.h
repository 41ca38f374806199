// A conversation played again on the character's content as a folder holds it
// now, for a writer who edits the files while the conversation stands: the
// engine is deterministic, so the same seed and lines show exactly what the
// edit changes.
#ifndef KOVA_HOSTS_CONTENTRELOAD_H
#define KOVA_HOSTS_CONTENTRELOAD_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ConversationReplay.h"
#include "TraceFile.h"

namespace kova::reload {

struct Outcome {
    // False when the folder does not compile: errors holds every message, one
    // "file:line:column: message" a line, and the content before stays.
    bool compiled = false;
    std::string errors;
    ReplayResult replay;              // the conversation on the new content
    kova::trace::Trace trace;         // its mind, tick by tick
    kova::trace::Comparison changes;  // the content before (A) against now (B)
    std::string report;               // what changed: replies first, then the named features
    double seconds = 0.0;             // compiling, replaying and comparing
};

// A host that goes on with the conversation on the new content (the chat
// window): it follows the replay turn by turn, as it follows its own ticks,
// and takes over the engine the conversation was played on. Nothing is
// called when the folder does not compile.
class Continuation {
public:
    virtual ~Continuation() = default;
    // The engine built from the folder, before anything is played on it.
    virtual void Begin(kova::KovaEngine& engine) = 0;
    // Just before and just after each tick's turn; after, also for the turn
    // that finds the game over (turn.ending set).
    virtual void BeforeTurn(const kova::IMInterface& link, const kova::ChatTurnState& state) = 0;
    virtual void AfterTurn(const kova::DataInterface& data, const kova::ChatTurnResult& turn,
                           const kova::ChatTurnState& state) = 0;
    // After the replay: the engine, its link still connected, and the turn
    // state after the last tick, to go on from.
    virtual void TakeOver(std::unique_ptr<kova::KovaEngine> engine, std::unique_ptr<kova::ChatLink> link,
                          const kova::ChatTurnState& state) = 0;
};

class ContentReload {
public:
    // folder: the character's content files ("" for the built-in character).
    // conversation: its script, seed and silent ticks; the trace options are
    // not used.
    ContentReload(std::string folder, ReplayOptions conversation);

    // Compiles the folder, plays the conversation on it and compares it with
    // the baseline; a reload that compiles becomes the next one's baseline.
    // With a continuation, the engine it was played on is handed to it.
    Outcome Reload(std::size_t top = 30, Continuation* continuation = nullptr);

    // What the next reload compares with: the conversation as it stands (the
    // window's history, or the first replay).
    void SetBaseline(kova::trace::Trace trace) { baseline = std::move(trace); }
    const kova::trace::Trace& Baseline() const { return baseline; }
    const std::string& Folder() const { return folder; }

private:
    std::string folder;
    ReplayOptions conversation;
    kova::trace::Trace baseline;
};

// The conversation as the chat window would show it, replies with the tick
// whose line they answer, as sundertalk-replay prints it.
std::string TranscriptText(const ReplayResult& result);

// The names, sizes and modification times of a folder's files, so that a
// watch by polling sees an edit; "" for a folder that cannot be read.
std::string FolderFingerprint(const std::string& folder);

}  // namespace kova::reload

#endif
