/*
 * Plays a scripted conversation against an engine, one chat turn per script line, and gathers the
 * transcript and the outcome. ReplayConversation drives RunChatTurn with one ChatTurnState that
 * lives for the whole replay, and reads the engine through a DataInterface. With a trace file set,
 * it writes one JSON line of names first and then one line of values per iterated tick; the values
 * are matched to the names by position alone. PrintTranscript turns the finished result into text
 * and needs no engine.
 */
#include "ConversationReplay.h"

#include <cstring>
#include <string>

#include <kova/Kova.h>

namespace {

void JsonString(std::FILE* out, const char* text) {
    std::fputc('"', out);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        switch (*p) {
            case '"': std::fputs("\\\"", out); break;
            case '\\': std::fputs("\\\\", out); break;
            case '\n': std::fputs("\\n", out); break;
            case '\r': std::fputs("\\r", out); break;
            case '\t': std::fputs("\\t", out); break;
            default:
                if (*p < 0x20 || *p >= 0x7f)
                    std::fprintf(out, "\\u%04x", *p);   // bytes as code points: always valid JSON
                else
                    std::fputc(*p, out);
        }
    }
    std::fputc('"', out);
}

// The names of everything the per-tick lines list by position.
void TraceCatalogue(std::FILE* out, const DataInterface& data) {
    // The loops here and in TraceTick must run over the same counts in the same order, because a
    // tick line carries positions and values but no names, apart from the node names of the
    // indices.
    std::fputs("{\"catalogue\":{\"estimators\":[", out);
    for (int i = 0; i < data.EstimatorCount(); ++i) {
        if (i) std::fputc(',', out);
        JsonString(out, data.EstimatorName(i));
    }
    std::fputs("],\"indices\":[", out);
    for (int i = 0; i < data.IndexCount(); ++i) {
        if (i) std::fputc(',', out);
        JsonString(out, data.IndexName(i));
    }
    std::fputs("],\"spaces\":[", out);
    for (int s = 0; s < data.SpaceCount(); ++s) {
        if (s) std::fputc(',', out);
        std::fputs("{\"name\":", out);
        JsonString(out, data.SpaceName(s));
        std::fputs(",\"states\":[", out);
        for (int k = 0; k < data.StateCount(s); ++k) {
            if (k) std::fputc(',', out);
            JsonString(out, data.StateName(s, k));
        }
        std::fputs("]}", out);
    }
    std::fputs("]}}\n", out);
}

// Writes one line per tick. Numbers are printed with nine significant digits, enough to read a
// float back exactly.
void TraceTick(std::FILE* out, const DataInterface& data, int tick, const char* player, const char* reply,
               const char* emote) {
    std::fprintf(out, "{\"tick\":%d,\"player\":", tick);
    JsonString(out, player);
    std::fputs(",\"reply\":", out);
    JsonString(out, reply);
    std::fputs(",\"emote\":", out);
    JsonString(out, emote);
    std::fputs(",\"estimators\":[", out);
    for (int i = 0; i < data.EstimatorCount(); ++i) std::fprintf(out, i ? ",%.9g" : "%.9g", data.EstimatorValue(i));
    std::fputs("],\"words\":{", out);
    // Only estimators with a word are listed, keyed by their position: words at 2 and 7 give the
    // keys "2" and "7". The position therefore cannot tell whether a comma is due, and this flag
    // does.
    bool first = true;
    for (int i = 0; i < data.EstimatorCount(); ++i) {
        const char* word = data.EstimatorWord(i);
        if (!*word) continue;
        std::fprintf(out, first ? "\"%d\":" : ",\"%d\":", i);
        JsonString(out, word);
        first = false;
    }
    std::fputs("},\"indices\":[", out);
    for (int i = 0; i < data.IndexCount(); ++i) {
        if (i) std::fputc(',', out);
        JsonString(out, data.IndexNode(i));
    }
    std::fputs("],\"beliefs\":[", out);
    for (int s = 0; s < data.SpaceCount(); ++s) {
        std::fputs(s ? ",[" : "[", out);
        for (int k = 0; k < data.StateCount(s); ++k) std::fprintf(out, k ? ",%.9g" : "%.9g", data.StateBelief(s, k));
        std::fputc(']', out);
    }
    std::fputs("]}\n", out);
}

}  // namespace

ReplayResult ReplayConversation(const ReplayOptions& options) {
    // The default engine belongs to this call and is gone when the result is returned.
    KovaEngine engine;
    return ReplayConversation(engine, options);
}

ReplayResult ReplayConversation(KovaEngine& engine, const ReplayOptions& options) {
    // The seed is set through the class and not through this engine, so it has to be set again
    // before each replay that should repeat.
    if (options.seeded) KovaEngine::SeedRandom(options.seed);
    DataInterface data(engine);
    IMInterface* link = IMInterface::GetInstance();
    ReplayResult result;
    // Without a link nothing is played, and the caller gets the result in its initial state.
    if (!link) return result;
    link->Connect();
    if (options.trace) TraceCatalogue(options.trace, data);

    ChatTurnState state;
    // A negative number of silent ticks counts as 0. Three script lines and two silent ticks make
    // five turns, numbered 1 to 5.
    const size_t total = options.script.size() + static_cast<size_t>(options.silentTicksAfter > 0 ? options.silentTicksAfter : 0);
    for (size_t tick = 0; tick < total; ++tick) {
        const int number = static_cast<int>(tick) + 1;
        // Ticks past the script store nothing, so their silence depends on RunChatTurn having
        // taken the previous line out of state.input.
        if (tick < options.script.size()) kova::StoreText(state.input, options.script[tick].c_str());
        const ChatTurnResult turn = RunChatTurn(engine, data, *link, state);
        // A turn that reports the end adds no transcript line, no trace line and no tick to the
        // result.
        if (turn.ending != ChatTurnResult::None) {
            result.outcome = turn.ending == ChatTurnResult::Success ? ReplayResult::Success : ReplayResult::Failure;
            break;
        }
        // The transcript takes the reply this turn showed, while the trace below takes the one in
        // state.reply after the iteration. The two can differ within one tick.
        if (turn.shownReply[0]) result.lines.push_back({number, false, turn.shownReply, turn.shownEmote});
        if (turn.playerLine[0]) result.lines.push_back({number, true, turn.playerLine, ""});
        if (!turn.iterated) continue;
        // Holds the number of the last tick that iterated, not a count: if turn 3 does not iterate
        // and turn 4 does, it goes from 2 to 4.
        result.ticks = number;
        if (options.trace) TraceTick(options.trace, data, number, turn.playerLine, state.reply, state.emote);
        if (options.onTick) options.onTick(number, data, state.reply);
    }
    // The end can come with the iteration of the last tick.
    if (result.outcome == ReplayResult::Unfinished && (data.IsSuccess() || data.IsFailure()))
        result.outcome = data.IsSuccess() ? ReplayResult::Success : ReplayResult::Failure;
    // A reply still in the state when the loop ends has not gone into the lines, so it is kept
    // apart for PrintTranscript to mention.
    if (state.reply[0]) result.unshownReply = state.reply;

    link->Disconnect();
    // The link must not be used after this. Releasing it lets a later replay in the same process
    // ask for an instance afresh.
    IMInterface::ReleaseAllInstances();
    return result;
}

const char* OutcomeName(ReplayResult::Outcome outcome) {
    switch (outcome) {
        case ReplayResult::Success: return "success";
        case ReplayResult::Failure: return "failure";
        default: return "unfinished";
    }
}

void PrintTranscript(const ReplayResult& result, std::FILE* out) {
    for (const TranscriptLine& line : result.lines) {
        if (line.player)
            std::fprintf(out, "[%4d] player: %s\n", line.tick, line.text.c_str());
        else
            std::fprintf(out, "[%4d] Orvel (%s): %s\n", line.tick, line.emote.c_str(), line.text.c_str());
    }
    if (!result.unshownReply.empty())
        std::fprintf(out, "       (last reply, not shown in the chat window: %s)\n", result.unshownReply.c_str());
    std::fprintf(out, "Outcome: %s after %d ticks\n", OutcomeName(result.outcome), result.ticks);
}
