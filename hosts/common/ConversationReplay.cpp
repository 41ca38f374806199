/*
 * Drives an engine through a script one turn at a time and collects the transcript, the outcome
 * and, if asked, a trace. The three ReplayConversation overloads form a chain: the first makes the
 * engine, the second seeds and takes the shared link, and the third does the work on whatever
 * engine and link it is given. Inside the loop a ChatTurnState carries the typed input and the
 * waiting reply from one turn to the next, which is why a reply appears one tick after the
 * iteration that made it.
 */
#include "ConversationReplay.h"

#include <cstring>
#include <string>

#include <kova/Kova.h>

#include "LinkParser.h"

#include "TraceSnapshot.h"

using namespace kova;

ReplayResult ReplayConversation(const ReplayOptions& options) {
    KovaEngine engine;
    return ReplayConversation(engine, options);
}

ReplayResult ReplayConversation(KovaEngine& engine, const ReplayOptions& options) {
    if (options.seeded) KovaEngine::SeedRandom(options.seed);
    IMInterface* link = IMInterface::GetInstance();
    // With no link to be had, the caller gets a default result: unfinished, zero ticks and no
    // lines.
    if (!link) return {};
    ReplayResult result = ReplayConversation(engine, *link, options);
    IMInterface::ReleaseAllInstances();
    return result;
}

ReplayResult ReplayConversation(KovaEngine& engine, IMInterface& chat, const ReplayOptions& options) {
    DataInterface data(engine);
    IMInterface* const link = &chat;
    ReplayResult result;
    link->Connect();
    kova::trace::TraceWriter trace(options.trace);
    if (options.trace || options.record) {
        kova::trace::Catalogue catalogue = kova::trace::CatalogueOf(data);
        if (options.trace) trace.Write(kova::trace::CatalogueLine(catalogue));
        // Moved only after the trace file's line has been written from it.
        if (options.record) options.record->catalogue = std::move(catalogue);
    }

    ChatTurnState state;
    // A negative count of silent ticks is taken as zero. Three script lines and two silent ticks
    // give five turns, numbered 1 to 5.
    const size_t total =
        options.script.size() + static_cast<size_t>(options.silentTicksAfter > 0 ? options.silentTicksAfter : 0);
    for (size_t tick = 0; tick < total; ++tick) {
        const int number = static_cast<int>(tick) + 1;
        if (tick < options.script.size()) kova::StoreText(state.input, options.script[tick].c_str());
        // The counter is cumulative, so each tick reports the difference: 12 before and 14 after
        // gives 2.
        const uint64_t backstopsBefore = lp_time_backstops();
        if (options.beforeTurn) options.beforeTurn(*link, state);
        const ChatTurnResult turn = RunChatTurn(engine, data, *link, state);
        // Runs ahead of the check for an ending, so that the hook also sees the turn that finds
        // the game over.
        if (options.afterTurn) options.afterTurn(data, turn, state);
        if (turn.ending != ChatTurnResult::None) {
            result.outcome = turn.ending == ChatTurnResult::Success ? ReplayResult::Success : ReplayResult::Failure;
            // The chat window shows the line the player sent as it ended,
            // though the character never reads it.
            if (state.input[0]) result.lines.push_back({number, true, state.input, "", 0});
            // So are the lines that were waiting behind it: the script's lines
            // up to its next silent tick.
            for (size_t next = tick + 1; next < options.script.size() && !options.script[next].empty(); ++next)
                result.lines.push_back({number, true, options.script[next], "", 0});
            break;
        }
        // As the chat window shows them: the player's line before a reply
        // that appears in the same tick.
        if (turn.playerLine[0]) result.lines.push_back({number, true, turn.playerLine, "", 0});
        // A reply shown at tick 5 was made by the iteration of tick 4, so 4 is stored as made.
        if (turn.shownReply[0]) result.lines.push_back({number, false, turn.shownReply, turn.shownEmote, number - 1});
        // A turn without an iteration is left out of the trace and of onTick, and does not advance
        // result.ticks.
        if (!turn.iterated) continue;
        result.ticks = number;
        if (options.trace || options.record) {
            // This tick hides the loop counter of the same name, so the tick's number has to come
            // from number. The reply recorded is the one just made, not the one just shown.
            kova::trace::Tick tick = kova::trace::TickOf(data, number, turn.playerLine, state.reply, state.emote);
            tick.parserBackstops = static_cast<int>(lp_time_backstops() - backstopsBefore);
            if (options.trace) trace.Write(kova::trace::TickLine(tick));
            if (options.record) options.record->ticks.push_back(std::move(tick));
        }
        if (options.onTick) options.onTick(number, data, state.reply);
    }
    // The end can come with the iteration of the last tick.
    if (result.outcome == ReplayResult::Unfinished && (data.IsSuccess() || data.IsFailure()))
        result.outcome = data.IsSuccess() ? ReplayResult::Success : ReplayResult::Failure;
    // Whatever still waits here had no later turn to show it; PrintTranscript lists it apart from
    // the transcript.
    if (state.reply[0]) result.unshownReply = state.reply;
    if (options.trace) result.traceError = trace.Finish();
    result.state = state;

    if (!options.leaveConnected) link->Disconnect();
    return result;
}

const char* OutcomeName(ReplayResult::Outcome outcome) {
    switch (outcome) {
        case ReplayResult::Success:
            return "success";
        case ReplayResult::Failure:
            return "failure";
        default:
            return "unfinished";
    }
}

void PrintTranscript(const ReplayResult& result, std::FILE* out) {
    for (const TranscriptLine& line : result.lines) {
        if (line.player)
            std::fprintf(out, "[%4d] player: %s\n", line.tick, line.text.c_str());
        else
            std::fprintf(out, "[%4d] Orvel (%s): %s\n", line.made, line.emote.c_str(), line.text.c_str());
    }
    // Labelled with the last iterated tick, the one that made the reply.
    if (!result.unshownReply.empty())
        std::fprintf(out, "[%4d] (last reply, not shown in the chat window: %s)\n", result.ticks,
                     result.unshownReply.c_str());
    std::fprintf(out, "Outcome: %s after %d ticks\n", OutcomeName(result.outcome), result.ticks);
}
