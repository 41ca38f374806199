// Game hosts of the tests' own on the loopback interface: one that talks the
// line protocol, one whose accept queue is full, one port that refuses.
#ifndef KOVA_TESTS_LOOPBACKPEER_H
#define KOVA_TESTS_LOOPBACKPEER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace kova::test {

using Clock = std::chrono::steady_clock;

// Polls until done() holds; false after the (generous) deadline.
template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + patience;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A listening TCP socket on 127.0.0.1 or ::1, port chosen by the system (or
// given, to come back on the same port after a restart).
class LoopbackListener {
public:
    struct Options {
        bool v6 = false;
        int backlog = 4;
        int receiveBuffer = 0;  // SO_RCVBUF for accepted connections; 0 keeps the default
        int port = 0;
    };
    explicit LoopbackListener(Options options) {
        fd = socket(options.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (options.receiveBuffer > 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer, sizeof options.receiveBuffer);
        sockaddr_storage address{};
        socklen_t size;
        if (options.v6) {
            auto& a6 = reinterpret_cast<sockaddr_in6&>(address);
            a6.sin6_family = AF_INET6;
            a6.sin6_addr = in6addr_loopback;
            a6.sin6_port = htons(static_cast<uint16_t>(options.port));
            size = sizeof a6;
        } else {
            auto& a4 = reinterpret_cast<sockaddr_in&>(address);
            a4.sin_family = AF_INET;
            a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a4.sin_port = htons(static_cast<uint16_t>(options.port));
            size = sizeof a4;
        }
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, options.backlog) != 0) {
            close(fd);
            fd = -1;
            return;
        }
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(options.v6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                : reinterpret_cast<sockaddr_in&>(address).sin_port);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener() {
        if (fd >= 0) close(fd);
    }

    bool Ok() const { return fd >= 0; }

    // The next connection, or -1 if none comes within the patience.
    int Accept(int patienceMs = 10000) const {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, patienceMs) != 1) return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

    // Connections accepted by the kernel and not taken yet, and the most it keeps.
    bool QueueFull() const {
        tcp_info info{};
        socklen_t size = sizeof info;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
        return info.tcpi_unacked > info.tcpi_sacked;
    }

    int fd = -1;
    int port = 0;
};

// A listener that never accepts, with its queue filled by a connection of
// its own: a further connect hangs in the handshake.
class FullQueueListener {
public:
    FullQueueListener() : listener({.backlog = 0}) {
        filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(listener.port));
        full = listener.Ok() && connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               WaitFor([&] { return listener.QueueFull(); });
    }
    FullQueueListener(const FullQueueListener&) = delete;
    FullQueueListener& operator=(const FullQueueListener&) = delete;
    ~FullQueueListener() { close(filler); }

    LoopbackListener listener;
    int filler = -1;
    bool full = false;
};

// The port of a socket bound on 127.0.0.1 that does not listen: connects to
// it are refused.
class RefusingPort {
public:
    RefusingPort() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    ~RefusingPort() { close(fd); }

    int fd = -1;
    int port = 0;
};

// The game host's side of one connection at a time: sends event lines, reads
// speak lines.
class FakeGameHost {
public:
    explicit FakeGameHost(LoopbackListener::Options options = {}) : listener(options), port(listener.port) {}
    FakeGameHost(const FakeGameHost&) = delete;
    FakeGameHost& operator=(const FakeGameHost&) = delete;
    ~FakeGameHost() { CloseClient(); }

    bool Accept() {
        const int next = listener.Accept();
        if (next < 0) return false;
        CloseClient();
        client = next;
        received.clear();
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return true;
    }

    // False if the link stopped taking bytes (or went away).
    bool Send(const std::string& bytes, size_t piece = 0) {
        if (piece == 0) piece = bytes.size();
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t sent = send(client, bytes.data() + at, std::min(piece, bytes.size() - at), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            at += static_cast<size_t>(sent);
        }
        return true;
    }

    // One line without its line feed, or "<timeout>" / "<closed>".
    std::string ReadLine() {
        for (;;) {
            const size_t end = received.find('\n');
            if (end != std::string::npos) {
                std::string line = received.substr(0, end);
                received.erase(0, end + 1);
                return line;
            }
            const int more = ReadSome();
            if (more == 0) return "<closed>";
            if (more < 0) return "<timeout>";
        }
    }

    // True once the link has closed its side (after any bytes still unread).
    bool SeesClosed() {
        for (;;) {
            const int more = ReadSome();
            if (more == 0) return true;
            if (more < 0) return false;
        }
    }

    void CloseClient() {
        if (client >= 0) close(client);
        client = -1;
    }

    LoopbackListener listener;
    int port = 0;

private:
    int ReadSome() {
        pollfd ready{client, POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1) return -1;
        char block[4096];
        const ssize_t n = recv(client, block, sizeof block, 0);
        if (n <= 0) return 0;
        received.append(block, static_cast<size_t>(n));
        return 1;
    }

    int client = -1;
    std::string received;
};

}  // namespace kova::test

#endif
