// sundertalk-coverage: plays random conversations and reports what the
// character never did.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/program_options.hpp>

#include <kova/Kova.h>

#include "ConversationReplay.h"
#include "Coverage.h"
#include "ExplainText.h"
#include "ToolFailure.h"
#include "ToolFiles.h"

#ifndef KOVA_CORPUS_FROM_PROGRAM
// A build may define its own path. It is joined to the program's folder in DefaultCorpus, so this
// default looks for the corpus beside the program.
#define KOVA_CORPUS_FROM_PROGRAM "breakup-lines.txt"
#endif

using namespace kova;

namespace po = boost::program_options;

namespace {

// Passed to printf as a format with one argument, so a literal percent sign added here must be
// doubled.
constexpr const char* kUsage =
    "usage: %s [options]\n"
    "\n"
    "Plays random conversations with the character: player lines drawn from a\n"
    "corpus, with silences of varied length, each conversation on an engine of its\n"
    "own. Reports the outcomes and the lengths of the conversations, and which\n"
    "generators fired, which phrase alternatives were drawn, which states were\n"
    "ever the most likely in their space and which estimators were ever non-zero,\n"
    "naming those never reached.\n"
    "\n"
    "options:\n"
    "  --conversations N  how many conversations (default 100)\n"
    "  --seed S           the seed the conversations are drawn from (default 1);\n"
    "                     the report depends only on it, not on --threads\n"
    "  --lines FILE       the corpus, one player line per line; blank lines and\n"
    "                     lines starting with # are skipped (default: the corpus\n"
    "                     shipped with the game)\n"
    "  --threads T        conversations played at once (default: the processors)\n"
    "  --html FILE        write the report as HTML, with sortable tables\n"
    "  --json FILE        write the report as JSON\n"
    "  --never N          name at most N never-reached items of each kind, and N\n"
    "                     root causes, in the summary (default 10)\n"
    "  --replay I         play conversation I of the seed again (the reports name\n"
    "                     the one that first reached each item) and print its\n"
    "                     transcript\n"
    "  --explain          with --replay, explain every tick\n"
    "  --content DIR      play the character whose content files are in DIR; the\n"
    "                     reports point at its rows (default: the built-in one)\n"
    "  --help             show this text\n"
    "\n"
    "Exit status: 0 when the report was made, 1 when a file could not be read or\n"
    "written completely, 2 for bad options, 78 when the content does not compile.\n";

// The corpus shipped with the game, found from the program's own place.
std::string DefaultCorpus() {
    // With an error_code, read_symlink reports a failure here instead of throwing. Where
    // /proc/self/exe cannot be read, the corpus path is then taken relative to the working
    // directory.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // For a program at /opt/game/bin/tool and a corpus path of ../share/lines.txt this gives
    // /opt/game/share/lines.txt. lexically_normal removes the ".." by text alone, without looking
    // at the disk.
    return (error ? std::filesystem::path(KOVA_CORPUS_FROM_PROGRAM) : program.parent_path() / KOVA_CORPUS_FROM_PROGRAM)
        .lexically_normal()
        .string();
}

// Redraws one line in place: the carriage return goes back to its start, and the line feed comes
// only when done equals total. The division rounds down, so 25 of 100 fills 10 of the 40 places
// and the bar is full only at the end. total must be at least 1, and done no more than total, or
// the count of blanks would turn negative.
void Progress(int done, int total) {
    const int width = 40;
    const int filled = width * done / total;
    std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(width - filled), ' ').c_str(), done, total);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    // hardware_concurrency may return 0 when the number is not known; max turns that into 1, so
    // the default is not refused by the range check below.
    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    po::options_description named;
    // The descriptions are empty because --help prints kUsage, not this table. An option added
    // here has to be described there by hand, and a changed default has to be changed in both.
    named.add_options()("help,h", "")("conversations", po::value<int>()->default_value(100), "")(
        "seed", po::value<unsigned>()->default_value(1), "")("lines", po::value<std::string>(), "")(
        "threads", po::value<int>()->default_value(processors), "")("html", po::value<std::string>(), "")(
        "json", po::value<std::string>(), "")("never", po::value<int>()->default_value(10), "")(
        "replay", po::value<int>(), "")("explain", "")("content", po::value<std::string>(), "");
    po::variables_map vm;
    try {
        // Unknown options and values of the wrong type, such as "--seed x", throw here and end
        // with status 2.
        po::store(po::command_line_parser(argc, argv).options(named).run(), vm);
        po::notify(vm);
    } catch (const po::error& e) {
        std::fprintf(stderr, "%s: %s (try --help)\n", program, e.what());
        return 2;
    }
    // Comes before the range checks, so "--help --threads 0" still shows the text and returns 0.
    if (vm.count("help")) {
        std::printf(kUsage, program);
        return 0;
    }
    kova::coverage::Settings settings;
    settings.conversations = vm["conversations"].as<int>();
    settings.seed = vm["seed"].as<unsigned>();
    settings.threads = vm["threads"].as<int>();
    const int never = vm["never"].as<int>();
    // Both ends are checked before the corpus is read or a report file opened, so a number out of
    // range ends with 2 and leaves no file behind.
    if (settings.conversations < 1 || settings.conversations > 10000000 || settings.threads < 1 ||
        settings.threads > 1024 || never < 0) {
        std::fprintf(stderr, "%s: --conversations and --threads need a number of at least 1, --never of 0 or more\n",
                     program);
        return 2;
    }
    // From here on failures arrive as exceptions, and the handler at the end makes an exit status
    // of them. The objects declared inside are destroyed on the way there.
    try {
        const std::string corpus = vm.count("lines") ? vm["lines"].as<std::string>() : DefaultCorpus();
        settings.lines = kova::coverage::CorpusLines(kova::tool::ReadLines(corpus, "corpus"));
        // CorpusLines may leave nothing, for instance when a file holds only blank lines and #
        // lines; there would then be no player line to draw.
        if (settings.lines.empty()) throw kova::tool::ToolError("the corpus '" + corpus + "' has no lines");
        // Set only for a corpus named with --lines; otherwise the field keeps the value Settings
        // gives it.
        if (vm.count("lines")) settings.corpusFile = corpus;
        if (vm.count("content")) settings.content = vm["content"].as<std::string>();
        // A folder gets a slash after it, so "my" becomes "my/". An empty --content counts as the
        // built-in character.
        settings.sourcePrefix =
            settings.content.empty() ? kova::explain::BuiltInContentPrefix() : settings.content + "/";
        // A replay needs the same seed and corpus as the run that named the conversation, because
        // ConversationOf draws it again from these settings. It returns before any report is
        // opened, so --html and --json have no effect with it.
        if (vm.count("replay")) {
            const int index = vm["replay"].as<int>();
            if (index < 0) {
                std::fprintf(stderr, "%s: --replay needs a conversation number from 0\n", program);
                return 2;
            }
            // Played exactly as the coverage run played it: the same draw, an
            // engine of its own seeded from the draw, a link of its own.
            const kova::coverage::Replayed c = kova::coverage::ConversationOf(settings, index);
            KovaEngine engine(c.Engine());
            const ExplainInterface explain(engine);
            ChatLink link;
            ReplayOptions options = c.Options();
            const std::string& sources = settings.sourcePrefix;
            // The callback runs during ReplayConversation below and holds `explain` and `sources`
            // by reference; both live until the end of this block, after the replay is over.
            if (vm.count("explain"))
                options.onTick = [&explain, &sources](int tick, const DataInterface& data, const char* reply) {
                    std::printf("[%4d] Orvel: %s\n", tick, *reply ? reply : "(says nothing)");
                    std::fputs(kova::explain::ExplainLastIteration(data, explain, sources).c_str(), stdout);
                };
            std::printf("conversation %d of seed %u: %zu scripted ticks, %d silent after\n", index, settings.seed,
                        c.script.size(), c.silentAfter);
            // ReplayConversation is called before PrintTranscript is entered, so with --explain
            // the explanations of the ticks come first and the transcript after them.
            PrintTranscript(ReplayConversation(engine, link, options), stdout);
            kova::tool::CloseStandardOutput();
            return 0;
        }
        // Open the reports first: a name that cannot be written fails before
        // the minutes of playing.
        std::optional<kova::tool::OutputFile> html, json;
        if (vm.count("html")) html.emplace(vm["html"].as<std::string>(), "HTML report");
        if (vm.count("json")) json.emplace(vm["json"].as<std::string>(), "JSON report");
        // The bar is drawn only on a terminal; in a redirected file its carriage returns would
        // pile up as text.
        if (isatty(STDERR_FILENO)) settings.progress = Progress;

        // A steady clock is not moved when the system time is set. Only the playing is timed, not
        // the making of the HTML and JSON.
        const auto start = std::chrono::steady_clock::now();
        const kova::coverage::Report report = kova::coverage::Run(settings);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        std::fputs(kova::coverage::Summary(report, never).c_str(), stdout);
        // Printed apart from the summary: the time changes from run to run, while the usage text
        // promises a report that depends only on the seed.
        std::printf("time: %.1f s on %d threads\n", seconds, settings.threads);
        // Closes the file explicitly, so an exception thrown by Close can still reach the handler
        // below and change the exit status.
        const auto write = [](kova::tool::OutputFile& file, const std::string& text) {
            file.Write(text);
            file.Close();
        };
        // Each optional holds a file only when its option was given, so a report not asked for is
        // not even built.
        if (html) write(*html, kova::coverage::Html(report));
        if (json) write(*json, kova::coverage::Json(report));
        kova::tool::CloseStandardOutput();
    } catch (...) {
        // The exception is not passed as an argument, so this call has to stay inside the handler,
        // where the current exception can still be examined.
        return kova::tool::FailureStatus(program, settings.content, 1);
    }
    return 0;
}
