/*
 * Collects what the chat window needs to go on with a newly built engine. Begin comes first,
 * because BeforeTurn and AfterTurn use the summary and engine pointer it sets; TakeOver then
 * stores the engine, link and last state.
 */
#include "ChatContinuation.h"

#include <utility>

#include <kova/DataInterface.h>
#include <kova/IMInterface.h>
#include <kova/KovaEngine.h>

using namespace kova;

ChatContinuation::ChatContinuation() = default;
ChatContinuation::~ChatContinuation() = default;

void ChatContinuation::Begin(KovaEngine& built) {
    playing = &built;
    data = std::make_unique<DataInterface>(built);
    summary = std::make_unique<ConversationSummary>(*data);
}

void ChatContinuation::BeforeTurn(const IMInterface& itsLink, const ChatTurnState& now) {
    summary->BeforeTick(itsLink, now);
}

void ChatContinuation::AfterTurn(const DataInterface& now, const ChatTurnResult& turn, const ChatTurnState& after) {
    // An ending turn reaches neither record; a turn without an iteration reaches the summary but
    // adds no tick.
    if (turn.ending != ChatTurnResult::None) return;
    summary->AfterTick(now, turn);
    if (turn.iterated) history.Record(*playing, now, turn.playerLine, after.reply, after.emote);
}

void ChatContinuation::TakeOver(std::unique_ptr<KovaEngine> built, std::unique_ptr<ChatLink> itsLink,
                                const ChatTurnState& after) {
    engine = std::move(built);
    link = std::move(itsLink);
    state = after;
}
