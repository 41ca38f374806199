// sundertalk-web: plays the game in a browser, one engine per conversation.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/program_options.hpp>

#include <kova/Content.h>
#include <kova/ContentError.h>

#include "Server.h"

using namespace kova;

namespace po = boost::program_options;

namespace {

constexpr long long kLongestIdle = 365LL * 24 * 3600;  // a year: any longer and the clock's arithmetic overflows

// Each page holds a socket: allow as many as the system lets this process.
void RaiseDescriptorLimit() {
    // Only the soft limit is raised, up to the hard one, which needs no privilege. When either
    // call fails the process simply goes on with the limit it had.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Started with standard input, output or error closed, the first sockets
// would take those numbers and the log would be written into one of them.
void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // F_GETFD succeeds on an open descriptor and changes nothing, so whatever the caller
        // connected stays as it is.
        if (fcntl(fd, F_GETFD) != -1) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open returns the lowest free number, which is normally `fd` itself because the loop goes
        // upward and has filled the ones below. The copy is for the case where it comes out
        // different, and the spare is then closed.
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// Flattens the values of a repeatable option, each of which may itself be a list with commas.
// Empty pieces are dropped: "a,,b" and "c" give a, b and c. Spaces are kept as part of an item.
std::vector<std::string> SplitList(const std::vector<std::string>& values) {
    std::vector<std::string> items;
    for (const std::string& value : values) {
        std::size_t start = 0;
        while (start <= value.size()) {
            // With no comma left, find gives npos and min turns it into the end of the value.
            // `start` then becomes size + 1, which ends the loop.
            const std::size_t comma = std::min(value.find(',', start), value.size());
            std::string item = value.substr(start, comma - start);
            if (!item.empty()) items.push_back(std::move(item));
            start = comma + 1;
        }
    }
    return items;
}

// "--NAME must be ...": the option named, as the user typed it.
int Refuse(const std::string& message) {
    // Returns the exit status for a bad command line, so that main can print the reason and leave
    // in one statement.
    std::fprintf(stderr, "sundertalk-web: %s\n(see --help)\n", message.c_str());
    return 2;
}

// Where the SQLite store goes: --state-dir, else systemd's StateDirectory=,
// else a folder in the working directory.
std::string StateDir(const std::string& given) {
    if (!given.empty()) return given;
    // An empty variable counts as unset. systemd separates several state directories with colons,
    // and the first is taken; without a colon, find gives npos and substr keeps the whole text.
    if (const char* systemd = std::getenv("STATE_DIRECTORY"); systemd && *systemd) {
        const std::string all = systemd;
        return all.substr(0, all.find(':'));
    }
    return "sundertalk-state";
}

// This process in the store's leases: its host, its pid and a random part,
// so that a restarted process never takes its predecessor's leases for its own.
std::string OwnerName() {
    // The array starts as zeros and gethostname is given one byte less, so the name ends in a zero
    // even when it is cut.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "host");
    unsigned long long random = 0;
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) random = 0;
    // Large enough for the longest result: 255 bytes of host, two slashes, up to 11 characters of
    // pid, 16 hexadecimal digits and the final zero make 285.
    char owner[400];
    std::snprintf(owner, sizeof owner, "%s/%d/%016llx", host, static_cast<int>(getpid()), random);
    return owner;
}

}  // namespace

// Reads and checks the options, opens the store, then runs the server until it is stopped. Exit
// status: 0 after a normal stop or --help, 2 for a refused option, 1 when the store or the server
// fails, and kContentErrorStatus when the character's content does not compile.
int main(int argc, char** argv) {
    OpenStandardDescriptors();
    // A reader of the log that goes away must not take every conversation with it.
    std::signal(SIGPIPE, SIG_IGN);

    web::ServerOptions options;
    options.handleSignals = true;
    // hardware_concurrency may return 0 when the number is not known; one thread is then the
    // default.
    const unsigned cores = std::thread::hardware_concurrency();
    // Numbers are read into wide signed types and narrowed only after the range checks. Read
    // straight into an unsigned short, a port of 70000 could pass as 4464.
    long long port = 8080;
    long long idleSeconds = 300;
    long long threads = cores ? cores : 1;
    long long networkThreads = 0;
    long long maxConversations = 1000;
    long long maxPerAddress = 8;
    long long maxConnections = 32;
    double buildRate = 2;
    long long buildBurst = 6;
    unsigned int seed = 0;
    std::vector<std::string> trusted;
    std::vector<std::string> hosts;
    std::string where = "sqlite";
    std::string stateDir;
    long keepDays = 7;
    long leaseSeconds = 10;

    // Each po::value holds the address of the variable it fills, so those variables must outlive
    // the notify call below. The defaults given here are written by notify too and replace the
    // initial values above, so a default has to be changed in both places to stay in step.
    po::options_description described("options");
    described.add_options()("help", "show this text")(
        "address", po::value(&options.address)->default_value("127.0.0.1"), "address to listen on")(
        "port", po::value(&port)->default_value(8080), "port to listen on, 0 to 65535 (0: any free port)")(
        "max-conversations", po::value(&maxConversations)->default_value(1000),
        "conversations held at once; more are asked to come back later")(
        "max-per-address", po::value(&maxPerAddress)->default_value(8),
        "conversations held at once for one client address")(
        "max-connections-per-address", po::value(&maxConnections)->default_value(32),
        "connections open at once from one client address; more are closed as they arrive")(
        "build-rate", po::value(&buildRate)->default_value(2, "2"),
        "engines built a second for one client address, past the burst; more are asked to wait")(
        "build-burst", po::value(&buildBurst)->default_value(6), "engines one client address may have built at once")(
        "idle-timeout", po::value(&idleSeconds)->default_value(300),
        "seconds a conversation is kept with no page attached, or a paused or unstarted one untouched")(
        "threads", po::value(&threads)->default_value(cores ? cores : 1), "threads that play the conversations")(
        "network-threads", po::value(&networkThreads)->default_value(0),
        "threads that serve the pages (0: a quarter of --threads, at least 1)")(
        "behind-proxy", po::bool_switch(&options.behindProxy),
        "take the client's address from the X-Forwarded-For entry a trusted proxy appended")(
        "trusted-proxy", po::value(&trusted)->composing(),
        "ADDR[/BITS],... the proxies whose X-Forwarded-For is believed (default: loopback, 127.0.0.0/8 and ::1)")(
        "allowed-host", po::value(&hosts)->composing(),
        "NAME[:PORT],... the names the pages are served under (default: the --address, localhost and "
        "127.0.0.1, each with the port); any other Host gets 421")(
        "content", po::value(&options.limits.content),
        "DIR: play the character of this content folder (see sundertalk-content) instead of the built-in one")(
        "store", po::value(&where)->default_value("sqlite"),
        "where conversations are kept so that a restarted or another process resumes them: sqlite (a file "
        "in --state-dir), postgresql://... (shared by several processes), or none (memory only)")(
        "state-dir", po::value(&stateDir),
        "folder of the SQLite store (default: $STATE_DIRECTORY under systemd, else ./sundertalk-state)")(
        "keep-days", po::value(&keepDays)->default_value(7), "days a stored conversation is kept after its last turn")(
        "lease-seconds", po::value(&leaseSeconds)->default_value(10),
        "how long another process waits for a conversation whose process stopped answering (PostgreSQL)")(
        "seed", po::value(&seed),
        "seed every conversation's engine with this number (for tests; "
        "otherwise each draws its own and the log records it)");
    // Not in --help: the browser tests play whole conversations with the
    // server's clocks sped up.
    po::options_description hidden;
    // The store tests compare the server's minds with the replay tool's.
    hidden.add_options()("time-scale", po::value(&options.limits.timeScale), "")(
        "trace-dir", po::value(&options.limits.traceDir), "");
    // Both groups are parsed together, but --help prints `described` alone, which keeps the hidden
    // options out of it.
    po::options_description all;
    all.add(described).add(hidden);
    po::variables_map values;
    try {
        // store collects and converts the values; the variables bound above are written only by
        // notify. An unknown option or a value of the wrong type throws and ends in status 2.
        po::store(po::parse_command_line(argc, argv, all), values);
        po::notify(values);
    } catch (const std::exception& error) {
        return Refuse(error.what());
    }
    // Comes before the range checks, so --help still answers beside a number out of range, though
    // not beside an option that failed to parse.
    if (values.count("help")) {
        std::cout << "usage: sundertalk-web [options]\n\n"
                     "Serves the game at http://ADDRESS:PORT/ and plays one conversation per page.\n"
                     "Counters are at /metrics. SIGINT or SIGTERM ends every conversation and stops.\n\n"
                  << described;
        return 0;
    }
    // The table copies the values, so it has to be built after notify has filled them. Both ends
    // of a range are allowed: a port of 65535 passes and 65536 is refused with the range in the
    // message.
    const struct {
        const char* name;
        long long value, least, most;
    } ranges[] = {
        {"--port", port, 0, 65535},
        {"--idle-timeout", idleSeconds, 1, kLongestIdle},
        {"--threads", threads, 1, 1024},
        {"--network-threads", networkThreads, 0, 1024},
        {"--max-conversations", maxConversations, 1, 10000000},
        {"--max-per-address", maxPerAddress, 1, 10000000},
        {"--max-connections-per-address", maxConnections, 1, 10000000},
        {"--build-burst", buildBurst, 1, 10000000},
    };
    for (const auto& range : ranges)
        if (range.value < range.least || range.value > range.most)
            return Refuse(std::string(range.name) + " must be from " + std::to_string(range.least) + " to " +
                          std::to_string(range.most) + " (not " + std::to_string(range.value) + ")");
    // Written as a negated "in range" so that a NaN, which fails every comparison, is refused as
    // well.
    if (!(buildRate > 0 && buildRate <= 1e6))
        return Refuse("--build-rate must be above 0 and at most 1000000 (not " + std::to_string(buildRate) + ")");
    boost::system::error_code bad;
    // make_address takes only a numeric address and looks nothing up, so a host name such as
    // localhost is refused here.
    boost::asio::ip::make_address(options.address, bad);
    if (bad) return Refuse("--address: '" + options.address + "' is not an IPv4 or IPv6 address");
    if (values.count("trusted-proxy")) {
        // The given list replaces the loopback default and does not add to it; a proxy on this
        // machine must then be named as well.
        options.trustedProxies.clear();
        for (const std::string& item : SplitList(trusted)) {
            const auto network = web::ParseNetwork(item);
            if (!network) return Refuse("--trusted-proxy: '" + item + "' is not an address or ADDR/BITS");
            options.trustedProxies.push_back(*network);
        }
    }
    if (!(options.limits.timeScale >= 1.0 && options.limits.timeScale <= 1000.0))
        return Refuse("--time-scale must be from 1 to 1000");
    for (const std::string& item : SplitList(hosts)) {
        // These characters cannot stand in a Host value of this form. The slash also catches a
        // whole URL given in place of a name.
        if (item.find_first_of(" \t/@") != std::string::npos)
            return Refuse("--allowed-host: '" + item + "' is not a NAME or NAME:PORT");
        options.allowedHosts.push_back(item);
    }
    if (keepDays < 1 || keepDays > 36500 || leaseSeconds < 2 || leaseSeconds > 3600) {
        return Refuse("--keep-days must be 1 to 36500 and --lease-seconds 2 to 3600");
    }
    // The casts from here on lose nothing, since the checks above have bounded each value.
    options.port = static_cast<unsigned short>(port);
    options.threads = static_cast<std::size_t>(threads);
    options.networkThreads = static_cast<std::size_t>(networkThreads);
    options.limits.maxConversations = static_cast<std::size_t>(maxConversations);
    options.limits.maxPerAddress = static_cast<std::size_t>(maxPerAddress);
    options.maxConnectionsPerAddress = static_cast<std::size_t>(maxConnections);
    options.limits.idleTimeout = std::chrono::seconds(idleSeconds);
    options.limits.buildsPerSecond = buildRate;
    options.limits.buildBurst = static_cast<std::size_t>(buildBurst);
    // --seed has no default, so count tells whether it was given. That lets --seed 0 fix the seed
    // to 0, while without the option fixedSeed is left alone.
    if (values.count("seed")) options.limits.fixedSeed = seed;
    if (!options.limits.content.empty()) {
        // Checked once here, so that no conversation finds the folder broken.
        const std::vector<std::string> problems = kova::CheckContent(options.limits.content.c_str());
        // Every problem found goes to standard error on a line of its own, so that an author can
        // mend them in one go. The log does not exist yet at this point.
        if (!problems.empty()) {
            std::fprintf(stderr, "%s: the character's content does not compile:\n", argv[0]);
            for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
            return kova::kContentErrorStatus;
        }
    }
    // Must come before the server is made: maxConnections is left at 0, which means as many as the
    // descriptor limit leaves room for.
    RaiseDescriptorLimit();
    // A file size limit makes a write fail, as a full disk does; it must not
    // end the server.
    std::signal(SIGXFSZ, SIG_IGN);

    // `log` and `kept` are declared before the server and so are destroyed after it. The server
    // holds a reference to the first and a plain pointer to the second.
    web::Log log;
    std::unique_ptr<store::Store> kept;
    if (where != "none") {
        try {
            std::string file;
            if (where == "sqlite") {
                const std::string dir = StateDir(stateDir);
                // A folder that already exists is fine, and a new one is open to its owner only.
                // mkdir makes just the last part of the path, so the parent must be there.
                if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
                    throw store::StoreError("cannot make the state folder " + dir + ": " + std::strerror(errno));
                file = dir + "/conversations.sqlite";
            } else if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) {
                // The URL is passed on whole. Comparing rfind(..., 0) with 0 tests for a prefix,
                // so a URL further inside the text does not match.
                file = where;
            } else {
                std::fprintf(stderr, "sundertalk-web: --store must be sqlite, none or a postgresql:// URL\n");
                return 2;
            }
            kept = store::OpenStore(file);
        } catch (const store::StoreError& error) {
            // A store that cannot be opened ends the start. Falling back to memory would lose
            // conversations the operator expects to be kept, so that has to be asked for with
            // --store none.
            log.Event("error", std::string("store: ") + error.what() + " (--store none runs without one)");
            return 1;
        }
        // With --store none this block is skipped and the pointer stays null, which means memory
        // only.
        options.store = kept.get();
        options.owner = OwnerName();
        // Days become hours: the default of 7 gives 168.
        options.journal.keep = std::chrono::hours(24 * keepDays);
        options.journal.leaseTtl = std::chrono::seconds(leaseSeconds);
        log.Event("store", "where=" + kept->Name() + " owner=" + options.owner);
    }
    try {
        // The constructor binds and listens, and throws when it cannot, so a port in use ends in
        // the handler below. Run then holds this thread until a signal or Stop has closed
        // everything.
        web::Server server(options, log);
        server.Run();
    } catch (const kova::ContentError& error) {
        // Caught ahead of the general handler so that broken content keeps its own exit status,
        // the same one the check before the start returns.
        log.Event("error", "fatal: the character's content does not compile: " + web::LogValue(error.what()));
        return kova::kContentErrorStatus;
    } catch (const std::exception& error) {
        log.Event("error", "fatal: " + web::LogValue(error.what()));
        return 1;
    }
    return 0;
}
