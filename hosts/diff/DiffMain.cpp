// sundertalk-diff: compares two traces of the replay tool, for example before
// and after a change of content, with the comparison the golden test uses.
#include <cstdio>
#include <string>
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
    "they diverge, the replies that changed, and the estimators, words, indices and\n"
    "beliefs that differ, largest difference first.\n"
    "\n"
    "options:\n"
    "  --tolerance X   numbers match when they differ by at most X (default 1e-6)\n"
    "  --top N         list at most N features (default 30; 0 for all)\n"
    "  --help          show this text\n"
    "\n"
    "Exit status: 0 when the traces match within the tolerance, 1 when they\n"
    "differ, 2 for bad options or a file that is not a trace.\n";

std::string Shown(const std::string& text, size_t width) {
    return text.size() <= width ? text : text.substr(0, width - 3) + "...";
}

void Report(const kt::Trace& a, const kt::Trace& b, const kt::Comparison& diff, size_t top, const char* nameA,
            const char* nameB) {
    if (diff.Matches()) {
        std::printf("The traces match: %zu ticks.\n", a.ticks.size());
        return;
    }
    if (diff.structureDiffers) std::printf("Structure: %s.\n", diff.structure.c_str());
    if (const kt::Difference* first = diff.First())
        std::printf("First divergence at tick %d: %s (%s vs %s).\n", first->tick, first->feature.c_str(),
                    first->a.c_str(), first->b.c_str());
    if (!diff.changedReplies.empty()) {
        std::printf("\nChanged replies (%zu):\n", diff.changedReplies.size());
        for (const int tick : diff.changedReplies) {
            for (size_t t = 0; t < a.ticks.size() && t < b.ticks.size(); ++t) {
                if (a.ticks[t].tick != tick) continue;
                std::printf("  tick %4d  A: %s (%s)\n", tick, a.ticks[t].reply.c_str(), a.ticks[t].emote.c_str());
                std::printf("             B: %s (%s)\n", b.ticks[t].reply.c_str(), b.ticks[t].emote.c_str());
            }
        }
    }
    const std::vector<kt::FeatureDifference> features = kt::ByFeature(diff);
    if (features.empty()) return;
    std::printf("\nFeatures that differ (%zu), largest first:\n", features.size());
    std::printf("  %-52s %6s %6s %10s  %-12s %-12s\n", "feature", "first", "ticks", "largest", nameA, nameB);
    for (size_t i = 0; i < features.size() && (top == 0 || i < top); ++i) {
        const kt::FeatureDifference& f = features[i];
        std::printf("  %-52s %6d %6d %10.6g  %-12s %-12s\n", Shown(f.feature, 52).c_str(), f.firstTick, f.ticks,
                    f.largest, Shown(f.a, 12).c_str(), Shown(f.b, 12).c_str());
    }
    if (top != 0 && features.size() > top)
        std::printf("  ... and %zu more (--top 0 lists all)\n", features.size() - top);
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
    Report(a, b, diff, vm["top"].as<size_t>(), "A", "B");
    try {
        kova::tool::CloseStandardOutput();
    } catch (const kova::tool::ToolError& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 2;
    }
    return diff.Matches() ? 0 : 1;
}
