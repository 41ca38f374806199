// sundertalk-web's network side: HTTP for the page, its assets and /metrics,
// and a WebSocket per open page, on Boost.Beast over a pool of threads.
#ifndef WEB_SERVER_H
#define WEB_SERVER_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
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

struct ServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8080;      // 0: any free port (see Server::Port)
    std::size_t threads = 1;         // threads that play the turns
    std::size_t networkThreads = 0;  // threads that serve the pages; 0: a quarter of `threads`, at least 1
    bool behindProxy = false;        // take the client's address from X-Forwarded-For
    bool handleSignals = false;      // SIGINT and SIGTERM stop the server
    Limits limits;
};

class HttpSession;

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
    void Track(const std::shared_ptr<HttpSession>& session);
    void Untrack(const HttpSession* session);

private:
    void Accept();
    void ScheduleSweep();

    const ServerOptions options;
    Log& log;
    boost::asio::io_context io;
    Hub hub;
    boost::asio::strand<boost::asio::io_context::executor_type> control;
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::steady_timer sweeper;
    boost::asio::steady_timer retry;
    boost::asio::signal_set signals;
    unsigned short port = 0;
    std::atomic<bool> stopping{false};
    std::mutex sessionsMutex;
    std::unordered_map<const HttpSession*, std::weak_ptr<HttpSession>> sessions;
};

}  // namespace web

#endif
