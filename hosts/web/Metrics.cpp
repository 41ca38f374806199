/*
 * Collects timings into histograms and renders them, with the server's counters, as a page in the
 * Prometheus text format. Histogram::Observe() updates atomics and Metrics::Text() loads them one
 * by one, with no lock between them, so the numbers of one page may come from slightly different
 * moments. Text() formats through Line(), labels the per-reason and per-outcome counters through
 * the two name functions, and leaves each histogram to its own Write().
 */
#include "Metrics.h"

#include "LinkParser.h"

#include <cinttypes>
#include <cstdio>

namespace web {

namespace {

// The values go straight to snprintf, so each must match its conversion exactly: a 64-bit count
// needs PRIu64, and a std::string cannot be passed. One call holds at most 255 characters;
// snprintf cuts what goes beyond that without an error.
void Line(std::string& out, const char* format, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    out += buffer;
}

}  // namespace

void Histogram::Observe(double seconds) {
    // Finds the first bound not below the value, which needs the bounds in ascending order. A
    // value equal to a bound belongs to that bucket, as "le" demands: with bounds 0.1 and 0.5, 0.1
    // lands in bucket 0, 0.3 in bucket 1 and 0.7 in the extra one past the last bound.
    std::size_t bucket = 0;
    while (bucket < kBounds.size() && seconds > kBounds[bucket]) ++bucket;
    ++counts[bucket];
    ++total;
    // Whole nanoseconds, so 0.5 s adds 500000000. A negative time adds nothing to the sum, though
    // it is still counted above.
    const auto nanos = static_cast<std::uint64_t>(seconds > 0 ? seconds * 1e9 : 0);
    sumNanos += nanos;
    std::uint64_t seen = maxNanos.load();
    // A failed exchange reloads `seen`, so the loop ends once this value is stored or another
    // thread has stored one at least as large.
    while (nanos > seen && !maxNanos.compare_exchange_weak(seen, nanos)) {
    }
}

void Histogram::Write(std::string& out, const char* name, const char* help) const {
    Line(out, "# HELP %s %s\n# TYPE %s histogram\n", name, help, name);
    // Observe() counts a value in one bucket only, while the format wants each bucket to include
    // all the smaller ones: counts of 2, 3 and 1 are written as 2, 5 and 6.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kBounds.size(); ++i) {
        cumulative += counts[i].load();
        Line(out, "%s_bucket{le=\"%g\"} %" PRIu64 "\n", name, kBounds[i], cumulative);
    }
    cumulative += counts[kBounds.size()].load();
    Line(out, "%s_bucket{le=\"+Inf\"} %" PRIu64 "\n", name, cumulative);
    // Nine decimals keep the nanoseconds: 1500000000 is written as 1.500000000.
    Line(out, "%s_sum %.9f\n%s_count %" PRIu64 "\n", name, sumNanos.load() / 1e9, name, total.load());
    // A histogram in this format has no series for a maximum, so it goes out as a gauge with a
    // name of its own.
    Line(out, "# HELP %s_max The largest value observed.\n# TYPE %s_max gauge\n%s_max %.9f\n", name, name, name,
         maxNanos.load() / 1e9);
}

// These names are label values. A new reason needs its own case: two that fall through to "other"
// would give Text() two series with the same labels.
const char* RefusalName(Refusal reason) {
    switch (reason) {
        case Refusal::Full:
            return "full";
        case Refusal::PerAddress:
            return "per_address";
        case Refusal::Origin:
            return "origin";
        case Refusal::BadRequest:
            return "bad_request";
        case Refusal::TooBig:
            return "too_big";
        case Refusal::Flood:
            return "flood";
        case Refusal::Host:
            return "host";
        case Refusal::Connections:
            return "connections";
        case Refusal::TooFast:
            return "too_fast";
        default:
            return "other";
    }
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Success:
            return "success";
        case Outcome::Failure:
            return "failure";
        case Outcome::Timeout:
            return "timeout";
        case Outcome::Quit:
            return "quit";
        case Outcome::Shutdown:
            return "shutdown";
        default:
            return "other";
    }
}

std::string Metrics::Text() const {
    std::string out;
    Line(out,
         "# HELP sundertalk_open_conversations Conversations holding an engine.\n"
         "# TYPE sundertalk_open_conversations gauge\nsundertalk_open_conversations %" PRId64 "\n",
         openConversations.load());
    Line(out,
         "# HELP sundertalk_conversations_opened_total Conversations opened.\n"
         "# TYPE sundertalk_conversations_opened_total counter\n"
         "sundertalk_conversations_opened_total %" PRIu64 "\n",
         conversationsOpened.load());
    out +=
        "# HELP sundertalk_conversations_ended_total Conversations ended, by outcome.\n"
        "# TYPE sundertalk_conversations_ended_total counter\n";
    // Relies on the outcomes being numbered from 0 with Count last. Outcomes that have not
    // happened yet are written as well, with 0.
    for (int i = 0; i < static_cast<int>(Outcome::Count); ++i)
        Line(out, "sundertalk_conversations_ended_total{outcome=\"%s\"} %" PRIu64 "\n",
             OutcomeName(static_cast<Outcome>(i)), conversationsEnded[i].load());
    Line(out,
         "# HELP sundertalk_turns_total Chat turns run.\n# TYPE sundertalk_turns_total counter\n"
         "sundertalk_turns_total %" PRIu64 "\n",
         turns.load());
    Line(out,
         "# HELP sundertalk_websocket_bytes_total WebSocket message bytes, by direction.\n"
         "# TYPE sundertalk_websocket_bytes_total counter\n"
         "sundertalk_websocket_bytes_total{direction=\"sent\"} %" PRIu64
         "\n"
         "sundertalk_websocket_bytes_total{direction=\"received\"} %" PRIu64 "\n",
         wsBytesSent.load(), wsBytesReceived.load());
    out +=
        "# HELP sundertalk_refusals_total Requests, connections and lines refused, by reason.\n"
        "# TYPE sundertalk_refusals_total counter\n";
    for (int i = 0; i < static_cast<int>(Refusal::Count); ++i)
        Line(out, "sundertalk_refusals_total{reason=\"%s\"} %" PRIu64 "\n", RefusalName(static_cast<Refusal>(i)),
             refusals[i].load());
    // Appended directly because these lines and the value together exceed the 255 characters one
    // Line() call can hold.
    out +=
        "# HELP sundertalk_parser_backstops_total Lines split into words only because a parse ran into the "
        "parser's time backstop; only they can parse differently on another machine.\n"
        "# TYPE sundertalk_parser_backstops_total counter\n";
    // This count is kept by the parser's library, not by a member here; the cast makes it fit
    // PRIu64.
    Line(out, "sundertalk_parser_backstops_total %" PRIu64 "\n", static_cast<std::uint64_t>(lp_time_backstops()));
    Line(out,
         "# HELP sundertalk_conversations_resumed_total Conversations rebuilt from the store.\n"
         "# TYPE sundertalk_conversations_resumed_total counter\n"
         "sundertalk_conversations_resumed_total %" PRIu64 "\n",
         conversationsResumed.load());
    Line(out,
         "# HELP sundertalk_store_commits_total Transactions written to the store.\n"
         "# TYPE sundertalk_store_commits_total counter\nsundertalk_store_commits_total %" PRIu64 "\n",
         storeCommits.load());
    Line(out,
         "# HELP sundertalk_store_records_total Conversation records written to the store.\n"
         "# TYPE sundertalk_store_records_total counter\nsundertalk_store_records_total %" PRIu64 "\n",
         storeRecords.load());
    Line(out,
         "# HELP sundertalk_store_errors_total Failed attempts to use the store.\n"
         "# TYPE sundertalk_store_errors_total counter\nsundertalk_store_errors_total %" PRIu64 "\n",
         storeErrors.load());
    turnLatency.Write(out, "sundertalk_turn_latency_seconds", "Time of one chat turn on the server.");
    pushDelay.Write(out, "sundertalk_push_delay_seconds", "Delay from a reply falling due to its push.");
    tickLateness.Write(out, "sundertalk_tick_lateness_seconds", "Delay from a tick falling due to its start.");
    // The help text refers to the histogram just above, so the two belong in this order.
    lineTickLateness.Write(out, "sundertalk_line_tick_lateness_seconds",
                           "The same for the ticks that take a line of the player's.");
    return out;
}

}  // namespace web
