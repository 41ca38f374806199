// The chat window's side of a reload of its content: the summary and the
// mind's history kept again turn by turn as the window's ticks keep them,
// then the engine and its link taken over, for the window to go on with.
#ifndef IM_CHATCONTINUATION_H
#define IM_CHATCONTINUATION_H

#include <memory>

#include <kova/ChatTurn.h>

#include "ContentReload.h"
#include "ConversationSummary.h"
#include "History.h"

class DataInterface;
class KovaEngine;

class ChatContinuation final : public kova::reload::Continuation {
public:
    ChatContinuation();
    ~ChatContinuation() override;

    void Begin(KovaEngine& built) override;
    void BeforeTurn(const IMInterface& link, const ChatTurnState& state) override;
    void AfterTurn(const DataInterface& now, const ChatTurnResult& turn, const ChatTurnState& state) override;
    void TakeOver(std::unique_ptr<KovaEngine> built, std::unique_ptr<ChatLink> itsLink,
                  const ChatTurnState& after) override;

    // Set once taken over; empty when the folder did not compile.
    std::unique_ptr<KovaEngine> engine;
    std::unique_ptr<DataInterface> data;
    std::unique_ptr<ConversationSummary> summary;
    std::unique_ptr<ChatLink> link;
    MindHistory history;
    ChatTurnState state;

private:
    KovaEngine* playing = nullptr;  // the engine being played, until taken over
};

#endif
