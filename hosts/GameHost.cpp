// Plays the character inside a game: connects to the game host over its line
// protocol and runs one engine iteration per second, the chat window's rhythm,
// so that the character's sense of silence means the same in both.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <kova/Kova.h>

namespace {

using Clock = std::chrono::steady_clock;

void PrintUsage(const char* program) {
    std::printf("usage: %s [--host NAME] [--port N]\n\n"
                "Connect to a game host and play Orvel through a creature in the game.\n"
                "  --host NAME  the game host's name or address (default %s)\n"
                "  --port N     its TCP port, 1 to 65535 (default %d)\n"
                "  --help       show this text\n"
                "Stop with Ctrl-C.\n",
                program, NWNInterface::kDefaultHost, NWNInterface::kDefaultPort);
}

bool ParsePort(const char* text, int& port) {
    if (!text || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || value < 1 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

// Waits until the deadline; true if SIGINT or SIGTERM arrived first. Both are
// blocked in every thread, so they wait here instead of interrupting a send.
bool StopRequestedBefore(Clock::time_point deadline, const sigset_t& stopSignals) {
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
        const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        if (sigtimedwait(&stopSignals, nullptr, &timeout) >= 0) return true;
        if (errno != EINTR && errno != EAGAIN) return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    static char defaultHost[] = "localhost";
    char* host = defaultHost;
    int port = NWNInterface::kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(argv[0]);
            return 0;
        }
        if (std::strcmp(argv[i], "--host") == 0 && i + 1 < argc && argv[i + 1][0] != 0) {
            host = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            if (!ParsePort(argv[++i], port)) {
                std::fprintf(stderr, "%s: invalid port '%s' (expected 1 to 65535)\n", argv[0], argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--host") == 0 || std::strcmp(argv[i], "--port") == 0) {
            std::fprintf(stderr, "%s: option '%s' needs a value (try --help)\n", argv[0], argv[i]);
            return 2;
        } else {
            std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", argv[0], argv[i]);
            return 2;
        }
    }

    // Blocked before the link starts its listener thread, which inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    NWNInterface* link = NWNInterface::GetInstance();
    if (!link) {
        std::fprintf(stderr, "%s: could not create the game-host link\n", argv[0]);
        return 1;
    }
    if (link->Connect(host, port) != GameInterface::Ok) {
        std::fprintf(stderr, "%s: cannot connect to a game host at %s:%d\n", argv[0], host, port);
        NWNInterface::ReleaseAllInstances();
        return 1;
    }
    std::printf("Connected to the game host at %s:%d. Stop with Ctrl-C.\n", host, port);
    std::fflush(stdout);

    int status = 0;
    {
        KovaEngine engine;
        const DataInterface data(engine);
        auto next = Clock::now();
        for (;;) {
            if (!link->IsListening()) {
                std::fprintf(stderr, "%s: the game host at %s:%d closed the connection\n", argv[0], host, port);
                status = 1;
                break;
            }
            if (data.IsSuccess() || data.IsFailure()) {
                std::printf("The conversation is over (%s).\n", data.IsSuccess() ? "success" : "failure");
                break;
            }
            engine.ProcessGameInfo(link);
            if (data.OutputAvailable()) {
                std::printf("Orvel %s: %s\n", data.OutputEmote(), data.OutputUtterance());
                std::fflush(stdout);
            }
            // A slow iteration delays the next one rather than making up for it.
            next += std::chrono::seconds(1);
            if (next < Clock::now()) next = Clock::now();
            if (StopRequestedBefore(next, stopSignals)) {
                std::printf("Disconnecting.\n");
                break;
            }
        }
    }

    link->Disconnect();
    NWNInterface::ReleaseAllInstances();
    return status;
}
