// What every conversation and connection of one server shares: the table of
// conversations by session token, the limits, the counters, the log and the
// threads that build engines away from the network threads.
#ifndef WEB_HUB_H
#define WEB_HUB_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <Journal.h>

#include "Conversation.h"
#include "Lane.h"
#include "Log.h"
#include "Metrics.h"

namespace web {

struct Limits {
    std::size_t maxConversations = 1000;
    std::size_t maxPerAddress = 8;
    std::chrono::milliseconds idleTimeout{std::chrono::minutes(5)};
    // A player may send a burst of lines and then keep up a steady pace
    // beyond any typist's; past that a line is refused with a notice. The
    // queue bounds what one conversation holds whatever the pace.
    std::size_t lineBurst = 12;
    double linesPerSecond = 2.0;
    std::size_t lineQueue = 64;
    // A conversation with no page counts against its address only this long
    // after its page went, so a closed tab does not keep a seat it cannot use.
    std::chrono::milliseconds detachedGrace{std::chrono::seconds(30)};
    // Tests only: the conversations' clocks (ticks, pacing, the grace above)
    // run this many times faster. Ticks are counted, not timed, so the
    // conversations themselves do not change.
    double timeScale = 1.0;
    std::optional<unsigned int> fixedSeed;  // every engine seeded alike (tests); else drawn per conversation
    std::string content;                    // a content folder the engines play; empty: the built-in character
    // Tests only: each conversation's trace, as the replay tool writes it, in
    // this folder as TOKEN.trace (replayed ticks included), so that a resumed
    // mind can be compared with an uninterrupted one tick by tick.
    std::string traceDir;
    // Engines built for one address: `buildBurst` at once, then one per
    // 1/`buildsPerSecond` s. A build costs tens of milliseconds of a builder
    // thread: without this one address's create-and-quit churn starves the rest.
    double buildsPerSecond = 2;
    std::size_t buildBurst = 6;
    // A conversation resumed from the store is built under the same ration:
    // past it, the resume waits its turn, and one that would wait longer than
    // this is refused with a retry (the page keeps its token).
    std::chrono::milliseconds longestResumeWait{std::chrono::seconds(30)};
};

// A 32-bit seed from the system's CSPRNG.
unsigned int DrawSeed();
// A session token: 128 bits from the system's CSPRNG as 32 lower-case hexadecimal digits.
std::string DrawToken();

class Hub {
public:
    // With a store, every conversation is written to it, and a page whose
    // token this process does not hold gets its conversation back from it.
    Hub(boost::asio::io_context& io, const Limits& limits, Log& log, std::size_t turnThreads,
        std::size_t builderThreads, store::Store* store = nullptr, const store::JournalOptions& journal = {},
        const std::string& owner = {});
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    enum class Opened { Attached, Created, Expired, Full, PerAddress, TooFast, Resuming };
    // The refusals of a token the store may hold: the page should keep it and try again.
    struct Retry {
        bool later = false;
    };
    // With `create`, opens a conversation under `token` (one the server drew)
    // if the limits allow; without, attaches `peer` to the conversation of
    // `token`, from any address, or with a store looks for it there
    // (Resuming: the page hears the outcome). `conversation` is set for
    // Attached, Created and Resuming.
    // A refusal of a conversation that may be in the store sets `retry`.
    Opened Open(const std::string& token, bool create, const std::string& address, const std::shared_ptr<Peer>& peer,
                std::shared_ptr<Conversation>& conversation, Retry* retry = nullptr);

    // A conversation gives its place back when its engine is freed, and
    // leaves the table when nobody can see it any more.
    // `counted` says whether the conversation still counted against its
    // address; a detached one stops counting after the grace and counts
    // again when a page comes back.
    void ReleaseSlot(const std::string& address, bool counted);
    void ReleaseAddress(const std::string& address);
    void ClaimAddress(const std::string& address);
    void Forget(const std::string& token);
    // Another process has taken the conversation over.
    void Lost(const std::string& token);

    void Sweep();     // lets every conversation check its idle time
    void Shutdown();  // ends every conversation and stops building engines

    boost::asio::io_context& io;
    const Limits limits;
    // The character the engines play (kova::tool::ContentIdentity): a stored
    // conversation played on other content is not resumed here.
    const std::string contentIdentity;
    Log& log;
    Metrics metrics;
    // Declared before the threads: it outlives every turn, and writes what
    // the last of them left once they have stopped.
    std::unique_ptr<store::Journal> journal;
    Lane::Busy lanes;
    // Turns run away from the network threads: a slow line holds back only
    // other turns, never the pushes, the page or /metrics. The turn pool
    // runs the ticks that parse; the quick pool everything else of the
    // conversations (silent ticks, the pages' messages, the timers), so that
    // none of it waits behind the lines being parsed.
    // The quick pool holds the conversations' timers: declared first, it
    // goes last, after any handler the turn pool still held.
    boost::asio::thread_pool quick;
    boost::asio::thread_pool turns;
    boost::asio::thread_pool builders;

private:
    // The table of tokens hashes with a key of this process's and compares in
    // constant time, so that the time a lookup takes says nothing about the
    // tokens it holds.
    struct TokenHash {
        std::string key;
        std::size_t operator()(const std::string& token) const;
    };
    struct TokenEqual {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct Bucket {
        double tokens = 0;
        Clock::time_point last;
    };
    bool TakeBuild(const std::string& address, Clock::time_point now);
    // Takes the address's next build, now or later: how long to wait for it,
    // or nothing (and nothing taken) past `longest`.
    std::optional<Clock::duration> ReserveBuild(const std::string& address, Clock::time_point now,
                                                Clock::duration longest);
    Bucket& Refilled(const std::string& address, Clock::time_point now);

    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Conversation>, TokenHash, TokenEqual> conversations;
    std::unordered_map<std::string, Bucket> builds;
    std::unordered_map<std::string, std::size_t> perAddress;
    std::size_t open = 0;
    std::uint64_t nextId = 1;
    bool closed = false;
};

}  // namespace web

#endif
