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

#include "Conversation.h"
#include "Log.h"
#include "Metrics.h"

namespace web {

struct Limits {
    std::size_t maxConversations = 1000;
    std::size_t maxPerAddress = 8;
    std::chrono::milliseconds idleTimeout{std::chrono::minutes(5)};
    std::size_t lineQueue = 4;              // sent lines a conversation holds before refusing more
    std::optional<unsigned int> fixedSeed;  // every engine seeded alike (tests); else drawn per conversation
};

// A 32-bit seed from the system's CSPRNG.
unsigned int DrawSeed();

class Hub {
public:
    Hub(boost::asio::io_context& io, const Limits& limits, Log& log, std::size_t turnThreads,
        std::size_t builderThreads);
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    enum class Opened { Attached, Created, Expired, Full, PerAddress };
    // Attaches `peer` to the conversation of `token`; when there is none,
    // opens one if `create` allows and the limits do. `conversation` is set
    // for Attached and Created.
    Opened Open(const std::string& token, bool create, const std::string& address, const std::shared_ptr<Peer>& peer,
                std::shared_ptr<Conversation>& conversation);

    // A conversation gives its place back when its engine is freed, and
    // leaves the table when nobody can see it any more.
    void ReleaseSlot(const std::string& address);
    void Forget(const std::string& token);

    void Sweep();     // lets every conversation check its idle time
    void Shutdown();  // ends every conversation and stops building engines

    boost::asio::io_context& io;
    const Limits limits;
    Log& log;
    Metrics metrics;
    // Turns run away from the network threads: a slow line holds back only
    // other turns, never the pushes, the page or /metrics.
    boost::asio::thread_pool turns;
    boost::asio::thread_pool builders;

private:
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Conversation>> conversations;
    std::unordered_map<std::string, std::size_t> perAddress;
    std::size_t open = 0;
    std::uint64_t nextId = 1;
    bool closed = false;
};

}  // namespace web

#endif
