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

namespace kova {
class DataInterface;
class KovaEngine;
}  // namespace kova

class ChatContinuation final : public kova::reload::Continuation {
public:
    ChatContinuation();
    ~ChatContinuation() override;

    void Begin(kova::KovaEngine& built) override;
    void BeforeTurn(const kova::IMInterface& link, const kova::ChatTurnState& state) override;
    void AfterTurn(const kova::DataInterface& now, const kova::ChatTurnResult& turn,
                   const kova::ChatTurnState& state) override;
    void TakeOver(std::unique_ptr<kova::KovaEngine> built, std::unique_ptr<kova::ChatLink> itsLink,
                  const kova::ChatTurnState& after) override;

    // Set once taken over; empty when the folder did not compile.
    std::unique_ptr<kova::KovaEngine> engine;
    std::unique_ptr<kova::DataInterface> data;
    std::unique_ptr<ConversationSummary> summary;
    std::unique_ptr<kova::ChatLink> link;
    MindHistory history;
    kova::ChatTurnState state;

private:
    kova::KovaEngine* playing = nullptr;  // the engine being played, until taken over
};

#endif
