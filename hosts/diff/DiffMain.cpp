// sundertalk-diff: compares two traces of the replay tool, for example before
// and after a change of content, with the comparison the golden test uses.
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include <kova/KovaEngine.h>

#include "DiffReport.h"
#include "ExplainText.h"
#include "ReplyPlaces.h"
#include "ToolFailure.h"
#include "ToolFiles.h"
#include "TraceFile.h"

using namespace kova;

namespace po = boost::program_options;
namespace kt = kova::trace;

namespace {

// The text is a printf format: its single %s takes the program's name, so a literal percent sign
// added here has to be doubled. The exit statuses it promises are the ones main returns, and
// scripts may branch on them.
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
    "  --content DIR   the character the traces were played on, for where each\n"
    "                  changed reply was written (default: the one built in)\n"
    "  --top N         list at most N features and names (default 30; 0 for all)\n"
    "  --help          show this text\n"
    "\n"
    "Exit status: 0 when the traces match within the tolerance, 1 when they\n"
    "differ, 2 for bad options or a file that is not a trace, 78 when the\n"
    "--content folder does not compile.\n";

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    po::options_description named;
    named.add_options()("help,h", "")("tolerance", po::value<double>()->default_value(1e-6), "")(
        "top", po::value<size_t>()->default_value(30), "")("content", po::value<std::string>(), "")(
        "trace", po::value<std::vector<std::string>>(), "");
    po::positional_options_description positional;
    // The -1 lets "trace" take any number of positional arguments, so a missing or third file
    // reaches the count check below and gets its message there.
    positional.add("trace", -1);
    po::variables_map vm;
    try {
        po::store(po::command_line_parser(argc, argv).options(named).positional(positional).run(), vm);
        po::notify(vm);
    } catch (const po::error& e) {
        std::fprintf(stderr, "%s: %s (try --help)\n", program, e.what());
        return 2;
    }
    // Asked before the paths are counted, so that --help works without any trace.
    if (vm.count("help")) {
        std::printf(kUsage, program);
        return 0;
    }
    const double tolerance = vm["tolerance"].as<double>();
    // Written as a negation so that NaN is refused too: every comparison with NaN is false, and
    // "tolerance < 0.0" would let it through.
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
    // Each changed reply with the rows of the generator and the phrase rules
    // behind it, worked out on the character's tree.
    const std::string content = vm.count("content") ? vm["content"].as<std::string>() : "";
    // Stays null when no reply changed. Then no engine is built and --content is not compiled, so
    // traces with equal replies are compared without touching the folder.
    std::unique_ptr<kt::ReplyPlaces> places;
    if (!diff.changedReplies.empty()) {
        try {
            KovaEngineDef def;
            // def.content only points into the string content, which therefore has to outlive the
            // engine's construction. A null pointer selects the built-in character.
            def.content = content.empty() ? nullptr : content.c_str();
            KovaEngine engine(def);
            places = std::make_unique<kt::ReplyPlaces>(
                engine, content.empty() ? kova::explain::BuiltInContentPrefix() : content + "/");
        } catch (...) {
            // Called inside the handler because it is given no exception, only the one in flight.
            // The fallback status is 2, since 1 already tells the caller that the traces differ.
            return kova::tool::FailureStatus(program, content, 2);
        }
    }
    // std::cref hands over a reference instead of a copy, so places must live until the report is
    // made. Without changed replies an empty PlacesOfReply goes in.
    std::fputs(kt::DiffReport(a, b, diff, vm["top"].as<size_t>(),
                              places ? kt::PlacesOfReply(std::cref(*places)) : kt::PlacesOfReply())
                   .c_str(),
               stdout);
    // The result of fputs is not looked at, so a report cut short, on a full disk for example, has
    // to show when the stream is closed. It then ends with a failure status and not with 0 or 1.
    try {
        kova::tool::CloseStandardOutput();
    } catch (...) {
        return kova::tool::FailureStatus(program, content, 2);
    }
    return diff.Matches() ? 0 : 1;
}
