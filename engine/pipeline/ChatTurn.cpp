/*
 * Runs one chat turn against the engine and works out the pause before the next. RunChatTurn
 * passes the player's line through the link, and the reply it collects waits in the state until
 * the following turn shows it.
 */
#include <kova/ChatTurn.h>

#include <kova/DataInterface.h>
#include <kova/KovaEngine.h>

#include <algorithm>
#include <cstring>

#include <kova/GameInfo.h>

namespace kova {

ChatLink::~ChatLink() = default;

ChatTurnResult RunChatTurn(KovaEngine& engine, const DataInterface& data, IMInterface& link, ChatTurnState& state) {
    ChatTurnResult result;
    if (data.IsSuccess() || data.IsFailure()) {
        result.ending = data.IsSuccess() ? ChatTurnResult::Success : ChatTurnResult::Failure;
        return result;
    }
    if (state.reply[0]) {
        kova::StoreText(result.shownReply, state.reply);
        kova::StoreText(result.shownEmote, state.emote);
        // Clearing the first character marks the reply as shown, so a turn that stops at the
        // connection test cannot lead to showing it twice.
        state.reply[0] = 0;
        state.emote[0] = 0;
    }
    kova::StoreText(result.playerLine, state.input);
    if (!link.IsConnected()) return result;
    link.SendString(state.input);
    engine.ProcessGameInfo(&link);
    link.ReceiveUtteranceString(state.reply, sizeof state.reply);
    link.ReceiveEmoteString(state.emote, sizeof state.emote);
    result.iterated = true;
    return result;
}

int ChatPacing::NextPeriod(int period, const char* reply) {
    period += kIdleGrowthMs;
    if (reply && reply[0]) {
        const int typing = kTypingMsPerCharacter * static_cast<int>(std::strlen(reply));
        // A reply stretches the pause to the longest of the three; without one it just grows by
        // the idle step.
        period = std::max({period, typing, kShortestTypingMs});
    }
    return period;
}

}  // namespace kova
