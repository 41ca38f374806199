// sundertalk-diff: compares two traces of the replay tool, for example before
// and after a change of content, with the comparison the golden test uses.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <boost/program_options.hpp>

#include "ToolFiles.h"
#include "TraceFile.h"

namespace po = boost::program_options;
namespace kt = kova::trace;

namespace {

constexpr const char* kUsage =
    "usage: %s [options] A.jsonl B.jsonl\n"
    "\n"
    "Compares two traces written by sundertalk-replay --trace: the first tick where\n"
    "they diverge, the player's lines and replies that changed, and the estimators,\n"
    "words, indices and beliefs that differ, largest difference first. Everything\n"
    "is compared by name: what only one trace names is listed, the rest compared.\n"
    "\n"
    "options:\n"
    "  --tolerance X   numbers match when they differ by at most X (default 1e-6)\n"
    "  --top N         list at most N features and names (default 30; 0 for all)\n"
    "  --help          show this text\n"
    "\n"
    "Exit status: 0 when the traces match within the tolerance, 1 when they\n"
    "differ, 2 for bad options or a file that is not a trace.\n";

// A text as a terminal can show it: bytes that are not UTF-8 and control
// characters as \xNN, so that lines differing only in them show the difference.
std::string Printable(const std::string& text) {
    const bool utf8 = kt::IsValidUtf8(text);
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || (!utf8 && c >= 0x80)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A value of the table: "" stands out where nothing would not.
std::string Value(const std::string& text) { return text.empty() ? "\"\"" : Printable(text); }

std::string ReplyText(const kt::Tick& tick) {
    std::string text = tick.reply.empty() ? "(no reply)" : Printable(tick.reply);
    if (!tick.emote.empty()) text += " (" + Printable(tick.emote) + ")";
    return text;
}

const kt::Tick* TickNumbered(const kt::Trace& trace, int tick) {
    for (const kt::Tick& t : trace.ticks)
        if (t.tick == tick) return &t;
    return nullptr;
}

// Each tick's line of A, then of B, aligned under each other.
void ChangedLines(const kt::Trace& a, const kt::Trace& b, const std::vector<int>& ticks, const char* title,
                  std::string (*line)(const kt::Tick&)) {
    if (ticks.empty()) return;
    std::printf("\n%s (%zu):\n", title, ticks.size());
    for (const int tick : ticks) {
        const kt::Tick* x = TickNumbered(a, tick);
        const kt::Tick* y = TickNumbered(b, tick);
        if (!x || !y) continue;
        std::printf("  tick %4d  A: %s\n", tick, line(*x).c_str());
        std::printf("             B: %s\n", line(*y).c_str());
    }
}

std::string PlayerText(const kt::Tick& tick) { return tick.player.empty() ? "(silent)" : Printable(tick.player); }

void Names(const char* title, const std::vector<std::string>& names, size_t top) {
    if (names.empty()) return;
    std::printf("  %s (%zu):\n", title, names.size());
    for (size_t i = 0; i < names.size() && (top == 0 || i < top); ++i) std::printf("    %s\n", names[i].c_str());
    if (top != 0 && names.size() > top) std::printf("    ... and %zu more (--top 0 lists all)\n", names.size() - top);
}

void Report(const kt::Trace& a, const kt::Trace& b, const kt::Comparison& diff, size_t top) {
    if (diff.Matches()) {
        std::printf("The traces match: %zu ticks.\n", a.ticks.size());
        return;
    }
    if (diff.structureDiffers) std::printf("Structure: %s.\n", diff.structure.c_str());
    Names("only in A", diff.onlyInA, top);
    Names("only in B", diff.onlyInB, top);
    for (const auto& [name, trace] : {std::pair("A", &a), std::pair("B", &b)}) {
        const std::vector<std::string>& names = trace->catalogue.estimators;
        if (!diff.onlyInA.empty() && std::find(names.begin(), names.end(), kt::kAnonymous) != names.end())
            std::printf(
                "  (%s is of trace version %d, whose inner terms have no names of their own: record it\n"
                "  again, or rewrite it in version %d with sundertalk-trace-upgrade)\n",
                name, trace->version, kt::kVersion);
    }
    if (const kt::Difference* first = diff.First())
        std::printf("First divergence at tick %d: %s (%s vs %s).\n", first->tick, first->feature.c_str(),
                    Value(first->a).c_str(), Value(first->b).c_str());
    ChangedLines(a, b, diff.changedPlayerLines, "Changed player's lines", PlayerText);
    ChangedLines(a, b, diff.changedReplies, "Changed replies", ReplyText);
    const std::vector<kt::FeatureDifference> features = kt::ByFeature(diff);
    if (features.empty()) return;
    const size_t shown = top == 0 ? features.size() : std::min(top, features.size());
    // Columns as wide as what they show: nothing is cut.
    size_t featureWidth = 7, aWidth = 1, bWidth = 1;
    std::vector<std::string> as, bs;
    for (size_t i = 0; i < shown; ++i) {
        as.push_back(Value(features[i].a));
        bs.push_back(Value(features[i].b));
        featureWidth = std::max(featureWidth, features[i].feature.size());
        aWidth = std::max(aWidth, as.back().size());
        bWidth = std::max(bWidth, bs.back().size());
    }
    const int fw = static_cast<int>(featureWidth), aw = static_cast<int>(aWidth);
    std::printf("\nFeatures that differ (%zu), largest first:\n", features.size());
    std::printf("  %-*s %6s %6s %10s  %-*s  %s\n", fw, "feature", "first", "ticks", "largest", aw, "A", "B");
    for (size_t i = 0; i < shown; ++i) {
        const kt::FeatureDifference& f = features[i];
        std::printf("  %-*s %6d %6d %10.6g  %-*s  %s\n", fw, f.feature.c_str(), f.firstTick, f.ticks, f.largest, aw,
                    as[i].c_str(), bs[i].c_str());
    }
    if (shown < features.size()) std::printf("  ... and %zu more (--top 0 lists all)\n", features.size() - shown);
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    po::options_description named;
    named.add_options()("help,h", "")("tolerance", po::value<double>()->default_value(1e-6), "")(
        "top", po::value<size_t>()->default_value(30), "")("trace", po::value<std::vector<std::string>>(), "");
    po::positional_options_description positional;
    positional.add("trace", -1);
    po::variables_map vm;
    try {
        po::store(po::command_line_parser(argc, argv).options(named).positional(positional).run(), vm);
        po::notify(vm);
    } catch (const po::error& e) {
        std::fprintf(stderr, "%s: %s (try --help)\n", program, e.what());
        return 2;
    }
    if (vm.count("help")) {
        std::printf(kUsage, program);
        return 0;
    }
    const double tolerance = vm["tolerance"].as<double>();
    if (!(tolerance >= 0.0)) {
        std::fprintf(stderr, "%s: --tolerance must be 0 or more\n", program);
        return 2;
    }
    const std::vector<std::string> paths =
        vm.count("trace") ? vm["trace"].as<std::vector<std::string>>() : std::vector<std::string>{};
    if (paths.size() != 2) {
        std::fprintf(stderr, "%s: give exactly two traces (try --help)\n", program);
        return 2;
    }
    kt::Trace a, b;
    try {
        a = kt::ReadTraceFile(paths[0]);
        b = kt::ReadTraceFile(paths[1]);
    } catch (const kt::TraceError& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 2;
    }
    const kt::Comparison diff = kt::Compare(a, b, tolerance);
    Report(a, b, diff, vm["top"].as<size_t>());
    try {
        kova::tool::CloseStandardOutput();
    } catch (const kova::tool::ToolError& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 2;
    }
    return diff.Matches() ? 0 : 1;
}
