// sundertalk-replay: plays a scripted conversation and prints the transcript.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <boost/program_options.hpp>

#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>
#include <kova/KovaEngine.h>

#include "ConversationReplay.h"
#include "ExplainText.h"
#include "SvgPlot.h"
#include "ToolFiles.h"

namespace po = boost::program_options;

namespace {

constexpr const char* kUsage =
    "usage: %s [options] SCRIPT\n"
    "\n"
    "Plays SCRIPT against the character, one tick of the chat window per line\n"
    "(a blank line is a tick in which the player stays silent), and prints the\n"
    "transcript with the character's emotes and the outcome. SCRIPT may be - for\n"
    "standard input. The replay stops where the chat window would: when the\n"
    "character resigns himself (success) or gives up (failure).\n"
    "\n"
    "options:\n"
    "  --seed N          seed the engine's random generator, so the run can be\n"
    "                    replayed exactly (default: the clock)\n"
    "  --silent-after N  add N silent ticks after the script (default 0)\n"
    "  --trace FILE      write every estimator, index and belief after each tick,\n"
    "                    one JSON object per line (the first names them all)\n"
    "  --explain         after each reply, print why he said it: the path through\n"
    "                    the generator tree, the phrase draws, the changes and\n"
    "                    the spaces whose most likely state moved\n"
    "  --plot FILE       draw the beliefs over the conversation as an SVG picture,\n"
    "                    one band per space, the lines of the conversation on the\n"
    "                    time axis\n"
    "  --spaces A,B,...  the spaces --plot draws (default: six that tell the\n"
    "                    story: most states reached, changing on at most a\n"
    "                    third of the ticks)\n"
    "  --help            show this text\n"
    "\n"
    "Exit status: 0 when the replay ran, 1 when a file could not be read or\n"
    "written completely, 2 for bad options.\n";

bool ParseNumber(const std::string& text, long min, long max, long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < min || v > max) return false;
    value = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    po::options_description named;
    named.add_options()("help,h", "")("seed", po::value<std::string>(), "")(
        "silent-after", po::value<std::string>(), "")("trace", po::value<std::string>(), "")("explain", "")(
        "plot", po::value<std::string>(), "")("spaces", po::value<std::string>(), "")(
        "script", po::value<std::vector<std::string>>(), "");
    po::positional_options_description positional;
    positional.add("script", -1);
    po::variables_map vm;
    try {
        po::store(po::command_line_parser(argc, argv).options(named).positional(positional).run(), vm);
    } catch (const po::unknown_option& e) {
        std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", program, e.get_option_name().c_str());
        return 2;
    } catch (const po::error& e) {
        std::fprintf(stderr, "%s: %s (try --help)\n", program, e.what());
        return 2;
    }
    if (vm.count("help")) {
        std::printf(kUsage, program);
        return 0;
    }

    ReplayOptions options;
    long number = 0;
    if (vm.count("seed")) {
        if (!ParseNumber(vm["seed"].as<std::string>(), 0, UINT_MAX, number)) {
            std::fprintf(stderr, "%s: --seed needs a number from 0 to %u\n", program, UINT_MAX);
            return 2;
        }
        options.seeded = true;
        options.seed = static_cast<unsigned int>(number);
    }
    if (vm.count("silent-after")) {
        if (!ParseNumber(vm["silent-after"].as<std::string>(), 0, 1000000, number)) {
            std::fprintf(stderr, "%s: --silent-after needs a number from 0 to 1000000\n", program);
            return 2;
        }
        options.silentTicksAfter = static_cast<int>(number);
    }
    const std::vector<std::string> scripts =
        vm.count("script") ? vm["script"].as<std::vector<std::string>>() : std::vector<std::string>{};
    if (scripts.empty()) {
        std::fprintf(stderr, "%s: no script given (try --help)\n", program);
        return 2;
    }
    if (scripts.size() > 1) {
        std::fprintf(stderr, "%s: only one script can be replayed at a time\n", program);
        return 2;
    }

    try {
        options.script = kova::tool::ReadLines(scripts.front(), "script");
        std::optional<kova::tool::OutputFile> trace;
        if (vm.count("trace")) {
            trace.emplace(vm["trace"].as<std::string>(), "trace");
            options.trace = trace->get();
        }
        KovaEngine engine;
        const ExplainInterface explain(engine);
        if (vm.count("explain"))
            options.onTick = [&explain](int tick, const DataInterface& data, const char* reply) {
                if (!*reply) return;
                std::printf("[%4d] Orvel: %s\n", tick, reply);
                std::fputs(kova::explain::ExplainLastIteration(data, explain).c_str(), stdout);
            };
        kova::trace::Trace record;
        if (vm.count("plot")) options.record = &record;
        const ReplayResult result = ReplayConversation(engine, options);
        PrintTranscript(result, stdout);
        if (!result.traceError.empty())
            throw kova::tool::ToolError("cannot write trace '" + vm["trace"].as<std::string>() +
                                        "' completely: " + result.traceError);
        if (trace) trace->Close();
        if (vm.count("plot")) {
            std::vector<int> spaces;
            if (vm.count("spaces")) {
                std::vector<std::string> names;
                std::string list = vm["spaces"].as<std::string>();
                for (size_t start = 0, end; start <= list.size(); start = end + 1) {
                    end = std::min(list.find(',', start), list.size());
                    if (end > start) names.push_back(list.substr(start, end - start));
                }
                spaces = kova::trace::SpacesNamed(record.catalogue, names);
            } else {
                spaces = kova::trace::LivelySpaces(record, 6);
            }
            kova::tool::OutputFile plot(vm["plot"].as<std::string>(), "plot");
            const std::string svg = kova::trace::PlotSvg(record, spaces);
            plot.Write(svg);
            plot.Close();
        }
        kova::tool::CloseStandardOutput();
    } catch (const kova::tool::ToolError& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    } catch (const kova::trace::TraceError& e) {  // a space --spaces names is unknown
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 2;
    }
    return 0;
}
