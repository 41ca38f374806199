// Plays a scripted conversation through the chat link with exactly the chat
// window's turn protocol, for the people who write and tune the character.
#ifndef KOVA_HOSTS_CONVERSATIONREPLAY_H
#define KOVA_HOSTS_CONVERSATIONREPLAY_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <kova/ChatTurn.h>

#include "TraceFile.h"

namespace kova {
class DataInterface;
class IMInterface;
class KovaEngine;
}  // namespace kova

struct ReplayOptions {
    std::vector<std::string> script;  // one tick per line; "" is a silent tick
    int silentTicksAfter = 0;         // extra silent ticks once the script is done
    bool seeded = false;
    unsigned int seed = 0;
    std::FILE* trace = nullptr;            // one JSON object per line when set
    kova::trace::Trace* record = nullptr;  // the same trace, kept in memory when set
    // Called after each tick's iteration with the tick number and the reply.
    std::function<void(int tick, const kova::DataInterface& data, const char* reply)> onTick;
    // For a host that goes on with the conversation afterwards (the chat
    // window after a reload): called just before each tick's turn and just
    // after it, as the window calls its summary; and the link is left
    // connected at the end, with the turn state in the result.
    std::function<void(const kova::IMInterface& link, const kova::ChatTurnState& state)> beforeTurn;
    std::function<void(const kova::DataInterface& data, const kova::ChatTurnResult& turn,
                       const kova::ChatTurnState& state)>
        afterTurn;
    bool leaveConnected = false;
};

struct TranscriptLine {
    int tick;     // the tick at which the line entered the transcript
    bool player;  // the player's line, else the character's
    std::string text;
    std::string emote;  // the character's emote (never shown in the chat window)
    // The character's line: the iteration that made it, the tick before the
    // one that shows it. Explain, the trace and the diff number it so too.
    int made = 0;
};

struct ReplayResult {
    enum Outcome { Unfinished, Success, Failure };
    Outcome outcome = Unfinished;
    int ticks = 0;  // ticks that ran an engine iteration
    std::vector<TranscriptLine> lines;
    // The reply of the last iteration, which the chat window never shows when
    // the game ends at the following tick.
    std::string unshownReply;
    // Why some of the trace could not be written; "" when all of it was.
    std::string traceError;
    // The turn state after the last tick: the reply still waiting to be shown.
    kova::ChatTurnState state;
};

// Builds an engine, runs the script through it and tears everything down in
// the chat window's order. The engine is seeded from the clock unless the
// options give a seed.
ReplayResult ReplayConversation(const ReplayOptions& options);

// The same on an engine the caller owns (it must be fresh for a faithful
// replay); the chat link is taken, connected, and released at the end.
ReplayResult ReplayConversation(kova::KovaEngine& engine, const ReplayOptions& options);

// The same through a link of the caller's (a ChatLink), so that conversations
// on several threads each have their own; the seed is the engine's, given
// when it was built (options.seeded is not used).
ReplayResult ReplayConversation(kova::KovaEngine& engine, kova::IMInterface& link, const ReplayOptions& options);

void PrintTranscript(const ReplayResult& result, std::FILE* out);
const char* OutcomeName(ReplayResult::Outcome outcome);

#endif
