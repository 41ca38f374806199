// sundertalk-web's network side: HTTP for the page, its assets and /metrics,
// and a WebSocket per open page, on Boost.Beast over a pool of threads.
#ifndef WEB_SERVER_H
#define WEB_SERVER_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "Hub.h"
#include "Log.h"

namespace web {

// A block of addresses: one address, or a network with its prefix length.
struct Network {
    boost::asio::ip::address base;
    unsigned bits = 0;
    bool Contains(const boost::asio::ip::address& address) const;
};
// "ADDR" or "ADDR/BITS", IPv4 or IPv6; empty when it is neither.
std::optional<Network> ParseNetwork(std::string_view text);
std::vector<Network> LoopbackNetworks();

// The client's address as the server counts it: the socket's peer, or, when
// the peer is a trusted proxy, the last X-Forwarded-For entry, which is the
// one that proxy appended (every earlier entry came from the client).
// `forwarded` holds the request's X-Forwarded-For fields in order.
std::string ClientAddress(const boost::asio::ip::address& peer, const std::vector<std::string_view>& forwarded,
                          bool behindProxy, const std::vector<Network>& trusted);

// "NAME" matches that name with any port; "NAME:PORT" only that port. Names
// compare without case; an IPv6 address is written in brackets.
bool HostAllowed(std::string_view host, const std::vector<std::string>& allowed);
// An Origin ("http://HOST" or "https://HOST") whose HOST is allowed.
bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed);

struct ServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8080;      // 0: any free port (see Server::Port)
    std::size_t threads = 1;         // threads that play the turns
    std::size_t networkThreads = 0;  // threads that serve the pages; 0: a quarter of `threads`, at least 1
    bool behindProxy = false;        // take the client's address from a trusted proxy's X-Forwarded-For
    std::vector<Network> trustedProxies = LoopbackNetworks();
    // Host names the server answers to; empty: the listening address,
    // localhost and 127.0.0.1, each with the port.
    std::vector<std::string> allowedHosts;
    bool handleSignals = false;  // SIGINT and SIGTERM stop the server
    // Connections open at once from one address (a trusted proxy's are not
    // counted when behind one); more are closed as they are accepted.
    std::size_t maxConnectionsPerAddress = 32;
    // Connections open at once in all; 0: what the descriptor limit leaves room for.
    std::size_t maxConnections = 0;
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(10)};  // a whole request, headers and body
    std::chrono::milliseconds closeGrace{std::chrono::seconds(2)};       // for a page to take its close on a stop
    Limits limits;
    store::Store* store = nullptr;  // where conversations are kept; none: memory only
    store::JournalOptions journal;
    std::string owner;  // this process's name in the store's leases
};

// An open connection, as the server sees it when it stops.
class Connection {
public:
    virtual ~Connection() = default;
    // Any thread. A page is given closeGrace to take what is queued and its
    // close; anything else is closed at once.
    virtual void Stop() = 0;
};

class Server;
// One accepted connection counted against its address until it is destroyed.
class Seat {
public:
    Seat(Server& server, std::string address) : server(server), address(std::move(address)) {}
    ~Seat();
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

private:
    Server& server;
    const std::string address;
};

class Server {
public:
    // Binds and listens; throws boost::system::system_error when it cannot.
    Server(const ServerOptions& options, Log& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    unsigned short Port() const { return port; }
    std::size_t NetworkThreads() const;
    Hub& GetHub() { return hub; }

    // Serves on the calling thread and NetworkThreads()-1 more until Stop has
    // closed every conversation and connection.
    void Run();
    // Says goodbye to every open page and frees every engine; any thread.
    void Stop();

    // For the sessions.
    const ServerOptions& Options() const { return options; }
    const std::vector<std::string>& AllowedHosts() const { return allowedHosts; }
    Log& GetLog() { return log; }
    bool Stopping() const { return stopping; }
    void Track(const std::shared_ptr<Connection>& connection);
    void Untrack(const Connection* connection);
    void Release(const std::string& address);

private:
    void Accept();
    void OnAccept(boost::asio::ip::tcp::socket socket);
    void ScheduleSweep();

    const ServerOptions options;
    Log& log;
    // Declared before the io_context and the hub, so that they outlive both: a
    // page a conversation still holds is let go on a turn thread, and one held
    // by a handler the stopped io_context still queues goes with it; either
    // takes itself off these books as it goes.
    std::mutex sessionsMutex;
    std::unordered_map<const Connection*, std::weak_ptr<Connection>> sessions;
    std::unordered_map<std::string, std::size_t> connectionsPerAddress;
    std::size_t connections = 0;
    boost::asio::io_context io;
    Hub hub;
    boost::asio::strand<boost::asio::io_context::executor_type> control;
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::steady_timer sweeper;
    boost::asio::steady_timer retry;
    boost::asio::signal_set signals;
    unsigned short port = 0;
    std::vector<std::string> allowedHosts;
    std::size_t maxConnections = 0;
    std::chrono::milliseconds backoff{0};  // while accepting fails for want of descriptors
    std::uint64_t failedAccepts = 0;
    std::atomic<bool> stopping{false};
};

}  // namespace web

#endif
