// Plays the character inside a game: connects to the game host over its line
// protocol and runs one engine iteration per second, the chat window's rhythm,
// so that the character's sense of silence means the same in both.
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <kova/Kova.h>

#include "HostEngine.h"

using namespace kova;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// With --reconnect: the first wait after a failure, doubled after each
// further failure up to the longest.
constexpr milliseconds kFirstRetry{250};
constexpr milliseconds kLongestRetry{30000};

struct Options {
    char* host = nullptr;
    int port = NWNInterface::kDefaultPort;
    int connectTimeoutMs = NWNInterface::kDefaultConnectTimeoutMs;
    bool reconnect = false;
    const char* content = nullptr;
};

void PrintUsage(const char* program) {
    std::printf(
        "usage: %s [--host NAME] [--port N] [--connect-timeout SECONDS] [--reconnect] [--content DIR]\n\n"
        "Connect to a game host and play Orvel through a creature in the game.\n"
        "  --host NAME                the game host's name or address, IPv4 or IPv6 (default %s);\n"
        "                             every address of the name is tried in turn\n"
        "  --port N                   its TCP port, 1 to 65535 (default %d)\n"
        "  --connect-timeout SECONDS  how long each address may take to answer (default %d)\n"
        "  --reconnect                when the connection fails or ends, try again, waiting\n"
        "                             %g s at first and twice as long each time, up to %g s\n"
        "  --content DIR              play the character of the content folder DIR (see\n"
        "                             sundertalk-content) instead of the built-in one\n"
        "  --help                     show this text\n"
        "Stop with Ctrl-C (SIGINT) or SIGTERM, also while connecting.\n",
        program, NWNInterface::kDefaultHost, NWNInterface::kDefaultPort, NWNInterface::kDefaultConnectTimeoutMs / 1000,
        kFirstRetry.count() / 1000.0, kLongestRetry.count() / 1000.0);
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

// A positive number of seconds up to a day, kept in milliseconds (at least 1).
bool ParseSeconds(const char* text, int& milliseconds) {
    if (!text || ((*text < '0' || *text > '9') && *text != '.')) return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (errno != 0 || *end != 0 || !(value > 0) || value > 86400) return false;
    milliseconds = std::max(1, static_cast<int>(std::lround(value * 1000)));
    return true;
}

// Waits until the deadline; true if SIGINT or SIGTERM arrived first. Both are
// blocked in every thread, so they wait here, or make the link's cancel
// descriptor readable while it looks up or connects.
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

enum class Reached { Connected, Stopped, Failed };

// Connects, and with --reconnect keeps trying with a growing wait until it
// succeeds or a stop signal arrives.
Reached Reach(NWNInterface& link, const Options& options, const sigset_t& stopSignals, const char* program) {
    milliseconds wait = kFirstRetry;
    for (;;) {
        if (link.Connect(options.host, options.port) == GameInterface::Ok) return Reached::Connected;
        if (link.LastFailure() == NWNInterface::Cancelled) return Reached::Stopped;
        std::fprintf(stderr, "%s: %s\n", program, link.FailureMessage().c_str());
        if (!options.reconnect) return Reached::Failed;
        std::printf("Trying again in %g s.\n", wait.count() / 1000.0);
        std::fflush(stdout);
        if (StopRequestedBefore(Clock::now() + wait, stopSignals)) return Reached::Stopped;
        wait = std::min(wait * 2, kLongestRetry);
    }
}

// The signalfd that tells the link to give up; closed with its owner.
struct StopDescriptor {
    explicit StopDescriptor(const sigset_t& signals) : fd(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK)) {}
    StopDescriptor(const StopDescriptor&) = delete;
    StopDescriptor& operator=(const StopDescriptor&) = delete;
    ~StopDescriptor() {
        if (fd >= 0) close(fd);
    }
    const int fd;
};

// Releases the link's instance however main ends.
struct LinkInstance {
    LinkInstance() = default;
    LinkInstance(const LinkInstance&) = delete;
    LinkInstance& operator=(const LinkInstance&) = delete;
    ~LinkInstance() { NWNInterface::ReleaseAllInstances(); }
    NWNInterface* const link = NWNInterface::GetInstance();
};

}  // namespace

int main(int argc, char** argv) {
    static char defaultHost[] = "localhost";
    Options options;
    options.host = defaultHost;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(argv[0]);
            return 0;
        }
        if (std::strcmp(argv[i], "--reconnect") == 0) {
            options.reconnect = true;
        } else if (std::strcmp(argv[i], "--host") == 0 && hasValue && argv[i + 1][0] != 0) {
            options.host = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            if (!ParsePort(argv[++i], options.port)) {
                std::fprintf(stderr, "%s: invalid port '%s' (expected 1 to 65535)\n", argv[0], argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--connect-timeout") == 0 && hasValue) {
            if (!ParseSeconds(argv[++i], options.connectTimeoutMs)) {
                std::fprintf(stderr,
                             "%s: invalid connect timeout '%s' (expected seconds, more than 0, at most 86400)\n",
                             argv[0], argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--content") == 0 && hasValue && argv[i + 1][0] != 0) {
            options.content = argv[++i];
        } else if (std::strcmp(argv[i], "--host") == 0 || std::strcmp(argv[i], "--port") == 0 ||
                   std::strcmp(argv[i], "--connect-timeout") == 0 || std::strcmp(argv[i], "--content") == 0) {
            std::fprintf(stderr, "%s: option '%s' needs a value (try --help)\n", argv[0], argv[i]);
            return 2;
        } else {
            std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", argv[0], argv[i]);
            return 2;
        }
    }

    // Blocked before the link starts any thread, so that every thread
    // inherits the mask and the signals wait for this one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const StopDescriptor stop(stopSignals);
    if (stop.fd < 0) {
        std::fprintf(stderr, "%s: cannot watch for stop signals: %s\n", argv[0], std::strerror(errno));
        return 1;
    }

    const LinkInstance instance;
    NWNInterface* const link = instance.link;
    if (!link) {
        std::fprintf(stderr, "%s: could not create the game-host link\n", argv[0]);
        return 1;
    }
    link->SetConnectTimeout(options.connectTimeoutMs);
    link->SetCancelDescriptor(stop.fd);

    std::printf("Connecting to the game host at %s port %d.\n", options.host, options.port);
    std::fflush(stdout);
    switch (Reach(*link, options, stopSignals, argv[0])) {
        case Reached::Connected:
            break;
        case Reached::Stopped:
            std::printf("Stopped.\n");
            return 0;
        case Reached::Failed:
            return 1;
    }
    std::printf("Connected to the game host at %s port %d. Stop with Ctrl-C.\n", options.host, options.port);
    std::fflush(stdout);

    int status = 0;
    {
        KovaEngineDef def;
        def.content = options.content;
        const std::unique_ptr<KovaEngine> built = BuildHostEngine(argv[0], def);
        if (!built) return kova::kContentErrorStatus;
        KovaEngine& engine = *built;
        const DataInterface data(engine);
        uint64_t droppedLogged = 0;
        auto next = Clock::now();
        for (;;) {
            if (!link->IsListening()) {
                std::fprintf(stderr, "%s: the connection to %s port %d ended: %s\n", argv[0], options.host,
                             options.port, link->FailureMessage().c_str());
                if (!options.reconnect) {
                    status = 1;
                    break;
                }
                link->Disconnect();
                const Reached again = Reach(*link, options, stopSignals, argv[0]);
                if (again == Reached::Stopped) {
                    std::printf("Stopped.\n");
                    break;
                }
                std::printf("Connected again to the game host at %s port %d.\n", options.host, options.port);
                std::fflush(stdout);
                next = Clock::now();
            }
            if (data.IsSuccess() || data.IsFailure()) {
                std::printf("The conversation is over (%s).\n", data.IsSuccess() ? "success" : "failure");
                break;
            }
            // The link keeps a bounded queue; say when the game host outruns it.
            const uint64_t dropped = link->DroppedEvents();
            if (dropped > droppedLogged) {
                std::fprintf(stderr,
                             "%s: the game host sends faster than Orvel listens: %llu lines dropped, %llu in all\n",
                             argv[0], static_cast<unsigned long long>(dropped - droppedLogged),
                             static_cast<unsigned long long>(dropped));
                droppedLogged = dropped;
            }
            engine.ProcessGameInfo(link);
            if (data.OutputAvailable()) {
                const char* const emote = data.OutputEmote();
                std::printf("Orvel%s%s: %s\n", emote[0] ? " " : "", emote, data.OutputUtterance());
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
    return status;
}
