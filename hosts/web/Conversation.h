// One conversation: its engine, its turn state and transcript, and the page
// attached to it. Everything it does runs on its own lane, so one
// conversation's turns never overlap while many run on the server's threads.
#ifndef WEB_CONVERSATION_H
#define WEB_CONVERSATION_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include <ConversationRecord.h>
#include <kova/ChatTurn.h>

#include "ConversationSummary.h"
#include "Lane.h"
#include "Metrics.h"

namespace web {

using Clock = std::chrono::steady_clock;

class Hub;

// The page's end of a conversation. Both calls may come from any thread.
class Peer {
public:
    virtual ~Peer() = default;
    // Queues one message; `due` is when a reply in it fell due (for the
    // push-delay histogram), or the epoch for none.
    virtual void Send(std::string message, Clock::time_point due = {}) = 0;
    struct Message {
        std::string text;
        Clock::time_point due;
    };
    // Queues several in order, as one hand-over to the page's thread.
    virtual void SendAll(std::vector<Message> messages) = 0;
    // Sends what is queued, then closes.
    virtual void Close() = 0;
};

// An engine with its inspection API and its own chat link.
struct Mind;

class Conversation : public std::enable_shared_from_this<Conversation> {
public:
    Conversation(Hub& hub, std::string token, std::string address, std::uint64_t id, unsigned int seed);
    ~Conversation();
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;
    Conversation(Conversation&&) = delete;
    Conversation& operator=(Conversation&&) = delete;

    const std::string& Token() const { return token; }
    const std::string& Address() const { return address; }
    std::uint64_t Id() const { return id; }

    // These may be called from any thread; each posts onto the lane.
    void Start();  // builds the engine on the hub's builder threads
    // The same for a conversation the store holds, then replays it; after
    // `wait`, its place in the queue of builds, which the page is told.
    void Resume(Clock::duration wait = {});
    void Lose();  // another process has taken it over
    void Attach(std::shared_ptr<Peer> peer);
    void Detach(const Peer* peer);
    void Receive(const Peer* from, nlohmann::json message);
    void CheckIdle(Clock::time_point now);
    // Whether CheckIdle could have anything to do at `now` (any thread): the
    // sweep posts only to those, not to every conversation each second.
    bool IdleCheckDue(Clock::time_point now) const {
        return now.time_since_epoch().count() >= idleCheckAt.load(std::memory_order_relaxed);
    }
    void Shutdown();

private:
    enum class Phase { Loading, Ready, Playing, Paused, Ended };
    enum class Who { System, Player, Partner };
    struct Entry {
        Who who;
        std::string text;  // UTF-8
        std::string emote;
        long long id = -1;     // the page's number for a line of the player's
        bool crossed = false;  // a reply written before he read the player's newest line
    };
    // A line of the player's on its way to the engine: as typed, for the
    // transcript, and when it came, to tell which replies crossed it.
    struct Sent {
        std::string shown;
        long long id = -1;
        Clock::time_point at;
    };

    struct Held {
        std::string message;
        Clock::time_point due;
        std::uint64_t save;  // shown once this save is durable
    };

    void OnBuilt(std::unique_ptr<Mind> built);
    void TryResume(int attempt);
    void OnResumed(std::unique_ptr<Mind> built, const store::ConversationRecord& stored);
    void OnPlay(const nlohmann::json& message);
    void BeginPlay();
    void OnLine(const nlohmann::json& message);
    void OnPause();
    void OnResume();
    void Tick(Clock::time_point due);
    void TimedTick(Clock::time_point due);  // a tick its timer started
    bool Parses() const;                    // whether the next tick takes a line
    void Step(Clock::time_point due, bool crossed);
    void OpenTrace();
    void AddLate(const std::string& shown, long long lineId);
    void Save();
    void Release(std::uint64_t save);
    void Unload(const char* notice);
    void Schedule(Clock::time_point at);
    void Append(Entry entry, Clock::time_point due = {});
    void Refuse(const std::string& why);
    bool TakeLine();
    void TellTyping(bool on);
    Clock::duration Scaled(int ms) const;
    void Finish(Outcome outcome);
    void Forget();
    void Push(const nlohmann::json& message, Clock::time_point due = {});
    void PushText(std::string message, Clock::time_point due = {});  // a message already written as JSON
    void NoteIdle();
    void SendOutbox();
    void SendSnapshot();
    nlohmann::json Snapshot() const;
    const char* PhaseName() const;
    nlohmann::json Waiting() const;

    Hub& hub;
    const std::string token;
    const std::string address;
    const std::uint64_t id;
    unsigned int seed;
    std::shared_ptr<Lane> lane;
    boost::asio::steady_timer timer;  // on the quick pool; what it fires goes to the lane
    std::uint64_t timerGeneration = 0;

    Phase phase = Phase::Loading;
    bool holdsSlot = true;
    bool forgotten = false;
    std::unique_ptr<Mind> mind;
    kova::ChatTurnState turnState;
    kova::ChatLineQueue lines;  // sent lines waiting for their tick
    std::deque<Sent> waiting;   // the same lines as the page sent them
    std::optional<Sent> input;  // the line moved into turnState.input
    Clock::time_point replyWritten{};
    double lineTokens = 0;
    Clock::time_point lineTokensAt{};
    std::unique_ptr<ConversationSummary> summary;
    nlohmann::json ending;     // what the ending page says; null before the end
    Clock::duration played{};  // time spent playing, pauses left out
    Clock::time_point playingSince{};
    bool countsForAddress = true;
    Clock::time_point detachedAt{};
    Clock::time_point endedAt{};
    int period = kova::ChatPacing::kStartMs;
    int ticks = 0;
    Clock::time_point lastTick{};
    Clock::time_point lastActivity;
    // No later than the first moment CheckIdle would act (see NoteIdle).
    std::atomic<Clock::rep> idleCheckAt{0};
    bool typing = false;  // as the page was last told
    std::string outcome;
    std::string myName = "Alice";
    std::string partnerName = "Bob";
    std::string partnerRole = "boyfriend";
    std::vector<Entry> transcript;
    std::shared_ptr<Peer> peer;

    // With a store: what is written of it, and the messages that wait for
    // their tick to be written before the page sees them.
    store::ConversationRecord record;
    bool holding = false;
    bool replaying = false;
    std::uint64_t saves = 0;
    std::uint64_t durableSave = 0;
    std::vector<Held> held;

    // What one live tick says to the page, handed over at its end.
    bool batching = false;
    std::vector<Peer::Message> outbox;

    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CloseFile> trace;  // with Limits::traceDir
};

}  // namespace web

#endif
