// One tick of a chat host: the turn protocol and the pacing of the chat window,
// shared by every host that plays the character in a chat, so that a window, a
// replay and a web page hold exactly the same conversation.
#ifndef KOVA_CHATTURN_H
#define KOVA_CHATTURN_H

#include <cstddef>

#include <kova/Export.h>
#include <kova/IMInterface.h>

namespace kova {

class DataInterface;
class KovaEngine;

// A chat link of the host's own, beside the design's single instance: a host
// that holds many conversations gives each one of these.
class KOVA_API ChatLink final : public IMInterface {
public:
    ChatLink() = default;
    ~ChatLink() override;
};

// What a chat host keeps between ticks.
struct KOVA_API ChatTurnState {
    char input[256] = {};  // the player's line for the next tick; "" for silence
    char reply[256] = {};  // the reply of the last iteration, not shown yet
    char emote[256] = {};  // its emote
};

// What one tick did, in transcript order: the waiting reply, then the
// player's line, then the iteration whose reply waits in the state.
struct KOVA_API ChatTurnResult {
    enum Ending { None = 0, Success = 1, Failure = 2 };
    // Set when the game had already ended at the start of the tick; then
    // nothing else happened and state.reply holds the reply never shown.
    Ending ending = None;
    char shownReply[256] = {};  // the reply entering the transcript now ("" none)
    char shownEmote[256] = {};
    char playerLine[256] = {};  // the player's line entering the transcript ("" none)
    bool iterated = false;      // the link was connected and an iteration ran
};

// Lines the player sent that the link has not taken yet, oldest first. The
// link keeps one waiting line and a second replaces it; a host that lets the
// player type faster than the character reads holds the rest here, so that no
// line is lost and each is heard in order.
class KOVA_API ChatLineQueue {
public:
    ChatLineQueue();
    ~ChatLineQueue();
    ChatLineQueue(const ChatLineQueue&) = delete;
    ChatLineQueue& operator=(const ChatLineQueue&) = delete;

    // Keeps a copy cut to 255 bytes, as the link would; an empty line or null
    // is not a line and is ignored.
    void Push(const char* line);
    bool Empty() const;
    std::size_t Size() const;
    // The waiting line at position i (0 the oldest), or null.
    const char* At(std::size_t i) const;
    void Clear();

    // Call before each tick: moves the oldest line into state.input when the
    // link has no line of the player waiting and the state holds none either.
    // Returns whether a line moved.
    bool Feed(const IMInterface& link, ChatTurnState& state);
    // Moves the oldest line into state.input whatever the link holds, when
    // the state holds none: for the tick that ends the conversation, so that
    // the line the player sent last is the one that tick shows.
    bool TakeOldest(ChatTurnState& state);

private:
    struct Lines;
    Lines* lines;  // the container stays out of the exported layout
};

// Runs one tick: checks for the end of the game, moves the waiting reply and
// the player's line into the result, hands the line to the link and, when it
// is connected, runs one iteration and collects its reply into the state.
KOVA_API ChatTurnResult RunChatTurn(KovaEngine& engine, const DataInterface& data, IMInterface& link,
                                    ChatTurnState& state);

// The chat window's clock: the first tick comes after kStartMs; a send
// brings the next tick to kSendMs; each tick adds kIdleGrowthMs; a reply
// holds the next tick back while it is being typed.
struct KOVA_API ChatPacing {
    static constexpr int kStartMs = 1000;
    static constexpr int kSendMs = 500;
    static constexpr int kIdleGrowthMs = 500;
    static constexpr int kTypingMsPerCharacter = 100;
    static constexpr int kShortestTypingMs = 2000;

    // The period until the tick after one that ran with `period` and left
    // `reply` waiting ("" for none).
    static int NextPeriod(int period, const char* reply);
};

}  // namespace kova

#endif
