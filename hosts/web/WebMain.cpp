// sundertalk-web: plays the game in a browser, one engine per conversation.
#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include <boost/program_options.hpp>

#include "Server.h"

namespace po = boost::program_options;

namespace {

// Each page holds a socket: allow as many as the system lets this process.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    web::ServerOptions options;
    options.handleSignals = true;
    const unsigned cores = std::thread::hardware_concurrency();
    long idleSeconds = 300;
    unsigned int seed = 0;

    po::options_description described("options");
    described.add_options()("help", "show this text")(
        "address", po::value(&options.address)->default_value("127.0.0.1"), "address to listen on")(
        "port", po::value(&options.port)->default_value(8080), "port to listen on (0: any free port)")(
        "max-conversations", po::value(&options.limits.maxConversations)->default_value(1000),
        "conversations held at once; more are asked to come back later")(
        "max-per-address", po::value(&options.limits.maxPerAddress)->default_value(8),
        "conversations held at once for one client address")(
        "idle-timeout", po::value(&idleSeconds)->default_value(300),
        "seconds a conversation is kept with no page attached, or a paused or unstarted one untouched")(
        "threads", po::value(&options.threads)->default_value(cores ? cores : 1),
        "threads that play the conversations")("network-threads", po::value(&options.networkThreads)->default_value(0),
                                               "threads that serve the pages (0: a quarter of --threads, at least 1)")(
        "behind-proxy", po::bool_switch(&options.behindProxy),
        "take the client's address from X-Forwarded-For (only behind a proxy that sets it)")(
        "seed", po::value(&seed),
        "seed every conversation's engine with this number (for tests; "
        "otherwise each draws its own and the log records it)");
    // Not in --help: the browser tests play whole conversations with the
    // server's clocks sped up.
    po::options_description hidden;
    hidden.add_options()("time-scale", po::value(&options.limits.timeScale), "");
    po::options_description all;
    all.add(described).add(hidden);
    po::variables_map values;
    try {
        po::store(po::parse_command_line(argc, argv, all), values);
        po::notify(values);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sundertalk-web: %s\n(see --help)\n", error.what());
        return 2;
    }
    if (values.count("help")) {
        std::cout << "usage: sundertalk-web [options]\n\n"
                     "Serves the game at http://ADDRESS:PORT/ and plays one conversation per page.\n"
                     "Counters are at /metrics. SIGINT or SIGTERM ends every conversation and stops.\n\n"
                  << described;
        return 0;
    }
    if (options.threads < 1 || options.threads > 1024 || idleSeconds < 1 || options.limits.maxConversations < 1 ||
        options.limits.maxPerAddress < 1) {
        std::fprintf(stderr,
                     "sundertalk-web: --threads, --idle-timeout, --max-conversations and --max-per-address "
                     "must be at least 1\n");
        return 2;
    }
    if (!(options.limits.timeScale >= 1.0 && options.limits.timeScale <= 1000.0)) {
        std::fprintf(stderr, "sundertalk-web: --time-scale must be from 1 to 1000\n");
        return 2;
    }
    if (options.networkThreads > 1024) {
        std::fprintf(stderr, "sundertalk-web: --network-threads must be at most 1024\n");
        return 2;
    }
    options.limits.idleTimeout = std::chrono::seconds(idleSeconds);
    if (values.count("seed")) options.limits.fixedSeed = seed;
    RaiseDescriptorLimit();

    web::Log log;
    try {
        web::Server server(options, log);
        server.Run();
    } catch (const std::exception& error) {
        log.Event("error", std::string("fatal: ") + error.what());
        return 1;
    }
    return 0;
}
