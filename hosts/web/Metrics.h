// The server's counters, shown at /metrics in the Prometheus text format.
// Every member may be updated from any thread.
#ifndef WEB_METRICS_H
#define WEB_METRICS_H

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace web {

// A histogram of durations with fixed bucket bounds, in seconds.
class Histogram {
public:
    // Close together between 1 and 50 ms, where the turns' tails lie: a
    // percentile read from the buckets is only as exact as they are narrow.
    static constexpr std::array<double, 27> kBounds = {
        0.0001, 0.00025, 0.0005, 0.001, 0.0015, 0.002, 0.003, 0.004, 0.005, 0.0065, 0.008, 0.01, 0.0125, 0.015,
        0.02,   0.025,   0.03,   0.04,  0.05,   0.075, 0.1,   0.2,   0.5,   1,      2,     5,    10};

    void Observe(double seconds);
    // The exposition lines for `name` (its HELP and TYPE, buckets, sum, count
    // and the largest value seen as `name`_max).
    void Write(std::string& out, const char* name, const char* help) const;

private:
    std::array<std::atomic<std::uint64_t>, kBounds.size() + 1> counts{};
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> sumNanos{0};
    std::atomic<std::uint64_t> maxNanos{0};
};

// Connections: refused at accept (too many open from one address, or in all).
// TooFast: engines asked for quicker than an address's share of builds.
enum class Refusal { Full, PerAddress, Origin, BadRequest, TooBig, Flood, Host, Connections, TooFast, Count };
enum class Outcome { Success, Failure, Timeout, Quit, Shutdown, Count };

const char* RefusalName(Refusal reason);
const char* OutcomeName(Outcome outcome);

struct Metrics {
    std::atomic<std::int64_t> openConversations{0};
    std::atomic<std::uint64_t> conversationsOpened{0};
    std::array<std::atomic<std::uint64_t>, static_cast<int>(Outcome::Count)> conversationsEnded{};
    std::atomic<std::uint64_t> turns{0};
    std::atomic<std::uint64_t> wsBytesSent{0};  // WebSocket payload bytes
    std::atomic<std::uint64_t> wsBytesReceived{0};
    std::array<std::atomic<std::uint64_t>, static_cast<int>(Refusal::Count)> refusals{};
    std::atomic<std::uint64_t> conversationsResumed{0};  // rebuilt from the store
    std::atomic<std::uint64_t> storeCommits{0};
    std::atomic<std::uint64_t> storeRecords{0};  // conversation records written
    std::atomic<std::uint64_t> storeErrors{0};   // failed attempts to write or read
    Histogram turnLatency;                       // one RunChatTurn
    Histogram pushDelay;                         // from a reply's tick being due to its push
    Histogram tickLateness;                      // from a tick being due to its start: how far the turns fall behind
    Histogram lineTickLateness;                  // the same, for the ticks that take a line (they parse)

    void Refused(Refusal reason) { ++refusals[static_cast<int>(reason)]; }
    void Ended(Outcome outcome) { ++conversationsEnded[static_cast<int>(outcome)]; }
    std::string Text() const;
};

}  // namespace web

#endif
