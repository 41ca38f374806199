// The game-host link's connection: what the engine's thread shares with the
// connection's own thread. Internal to the links; hosts see only NWNInterface.
#ifndef KOVA_LINKS_NWNWIRE_H
#define KOVA_LINKS_NWNWIRE_H

#include <netdb.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <kova/GameInfo.h>
#include <kova/NWNInterface.h>

namespace kova {

// One open file descriptor, closed with its owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }
    int Release() {
        const int old = fd;
        fd = -1;
        return old;
    }
    void Reset(int newFd = -1);

private:
    int fd = -1;
};

struct GameInfoDeleter {
    void operator()(GameInfo* info) const { ReleaseGameInfo(info); }
};
using OwnedGameInfo = std::unique_ptr<GameInfo, GameInfoDeleter>;

// A record waiting for the engine. Echoes are the character's own lines fed
// back; they are never dropped for the peer's sake.
struct QueuedInfo {
    OwnedGameInfo info;
    bool echo = false;
};

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// How one attempt to reach the game host ended.
struct ConnectOutcome {
    UniqueFd socket;  // connected and non-blocking on success
    NWNInterface::Failure failure = NWNInterface::NoFailure;
    std::string message;  // every failed attempt, "; "-separated
};

// Tries each address in turn, each for at most timeoutMs, and stops early
// when cancelFd (if not -1) becomes readable.
ConnectOutcome ConnectToAny(const addrinfo* addresses, int timeoutMs, int cancelFd);

// Looks the name up on a thread of its own, so that a slow resolver can be
// abandoned at the deadline or on cancelFd; an abandoned lookup finishes on
// its own and its result is dropped.
AddressList LookUp(const char* host, int port, int timeoutMs, int cancelFd, ConnectOutcome& failure);

struct NWNWire {
    NWNWire() = default;
    NWNWire(const NWNWire&) = delete;
    NWNWire& operator=(const NWNWire&) = delete;

    // Adds a record at the back (the peer's) or the front (an echo). A full
    // queue first gives up its oldest speech from the peer, then its oldest
    // record from the peer, and counts each record given up.
    void Push(OwnedGameInfo info, bool echo);
    size_t Queued() const;

    // Takes a connected socket and starts the connection's thread, which runs
    // link.RunListener. False (with the reason recorded) if it cannot start.
    bool Start(NWNInterface& link, UniqueFd connected);

    // Settings, the engine's thread only.
    int connectTimeoutMs = NWNInterface::kDefaultConnectTimeoutMs;
    int cancelFd = -1;

    // Held from a successful connect until Disconnect.
    UniqueFd socket;
    UniqueFd wake;  // an eventfd: wakes the connection's thread
    std::thread thread;
    std::atomic<bool> listening{false};
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> dropped{0};

    mutable std::mutex mutex;         // guards everything below
    std::deque<QueuedInfo> incoming;  // the next record for the engine at the front
    std::string outgoing;             // speak lines not sent yet
    NWNInterface::Failure failure = NWNInterface::NoFailure;
    std::string message;

    // The line being received; the connection's thread only.
    char line[NWNInterface::kMaxLine + 2] = {};  // the line, then "#" and a NUL
    size_t length = 0;
    bool midLine = false;  // bytes arrived since the last line feed
};

}  // namespace kova

#endif
