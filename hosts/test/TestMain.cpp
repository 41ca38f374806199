// sundertalk-test: plays conversation tests ("stories") and reports each
// expectation that failed, with the tick and why the character did what he did.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/program_options.hpp>

#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>
#include <kova/KovaEngine.h>

#include "Story.h"
#include "ToolFailure.h"
#include "ToolFiles.h"
#include "ToolOptions.h"

using namespace kova;

namespace po = boost::program_options;

namespace {

// Used as a printf format, with its single %s taking the program name. A literal percent sign
// added to this text must be written as %%.
constexpr const char* kUsage =
    "usage: %s [options] STORY...\n"
    "\n"
    "Plays each STORY, a conversation test, on several seeds and checks what it\n"
    "expects of the character at each step: a generator that fires, a phrase rule\n"
    "drawn, words of the reply, a most likely state, an estimator's value, the\n"
    "outcome. Each expectation that failed is reported with its file, line, seed\n"
    "and tick, and the explanation of what happened instead.\n"
    "\n"
    "options:\n"
    "  --seeds N     play each story on N seeds (default 3)\n"
    "  --seed S      the first seed; the others follow it (default 1)\n"
    "  --junit FILE  write the results as JUnit XML, a test case per story and seed\n"
    "  --accept      rewrite each failing expectation of the files from what\n"
    "                happened (the first failing seed's), and give each step\n"
    "                without expectations the generator that spoke, for review\n"
    "  --content DIR play the character whose content files are in DIR (default:\n"
    "                the one built in)\n"
    "  --quiet       print only failures and the summary\n"
    "  --help        show this text\n"
    "\n"
    "Exit status: 0 when every expectation held (or --accept rewrote the files),\n"
    "1 when one failed, 2 for bad options or a story that cannot be read, 78 when\n"
    "the content does not compile.\n";

}  // namespace

// Every story is parsed before the first one is played, so an unreadable story ends the program
// before any run. Results are printed as the runs go; the report and the rewritten stories follow
// the summary.
int main(int argc, char** argv) {
    const char* program = argv[0];
    po::options_description named;
    // The two numbers are declared as strings, so that ParseNumber checks their range and each
    // gets its own message below.
    named.add_options()("help,h", "")("seeds", po::value<std::string>(), "")("seed", po::value<std::string>(), "")(
        "junit", po::value<std::string>(), "")("accept", "")("quiet", "")("content", po::value<std::string>(), "")(
        "story", po::value<std::vector<std::string>>(), "");
    po::positional_options_description positional;
    // The -1 lets any number of bare arguments gather under "story".
    positional.add("story", -1);
    po::variables_map vm;
    if (!kova::tool::ParseCommandLine(argc, argv, named, positional, vm)) return 2;
    // Answered before values are checked: --help --seeds 0 still prints the text and returns 0.
    if (vm.count("help")) {
        std::printf(kUsage, program);
        return 0;
    }
    long seeds = 3, first = 1;
    if (vm.count("seeds") && !kova::tool::ParseNumber(vm["seeds"].as<std::string>(), 1, 10000, seeds)) {
        std::fprintf(stderr, "%s: --seeds needs a number from 1 to 10000\n", program);
        return 2;
    }
    if (vm.count("seed") && !kova::tool::ParseNumber(vm["seed"].as<std::string>(), 0, UINT_MAX, first)) {
        std::fprintf(stderr, "%s: --seed needs a number from 0 to %u\n", program, UINT_MAX);
        return 2;
    }
    // The last seed played is first + seeds - 1, by default 1 + 3 - 1 = 3. With a 64-bit long,
    // --seed 4294967295 --seeds 1 just fits, while --seeds 2 gives 4294967296 and is refused, so
    // the cast to unsigned in the loop keeps its value.
    if (first + seeds - 1 > static_cast<long>(UINT_MAX)) {
        std::fprintf(stderr, "%s: --seed and --seeds go past seed %u\n", program, UINT_MAX);
        return 2;
    }
    // An absent option holds no value and as<>() would throw on it, hence the count first.
    const std::vector<std::string> files =
        vm.count("story") ? vm["story"].as<std::vector<std::string>>() : std::vector<std::string>{};
    if (files.empty()) {
        std::fprintf(stderr, "%s: no story given (try --help)\n", program);
        return 2;
    }
    const bool quiet = vm.count("quiet") > 0;
    const std::string content = vm.count("content") ? vm["content"].as<std::string>() : "";

    std::vector<kova::story::Story> stories;
    try {
        // The catalogue the names are checked against.
        KovaEngineDef def;
        // Null stands for the built-in content. The pointer is into `content`, which outlives this
        // engine; the engine itself is gone before the first run.
        def.content = content.empty() ? nullptr : content.c_str();
        KovaEngine engine(def);
        const DataInterface data(engine);
        const ExplainInterface explain(engine);
        for (const std::string& file : files)
            stories.push_back(kova::story::Parse(file, kova::tool::ReadLines(file, "story"), data, explain));
    } catch (const kova::story::StoryError& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 2;
    } catch (...) {
        return kova::tool::FailureStatus(program, content, 2);
    }

    // results[i] belongs to stories[i] and holds one entry per seed, in seed order. The report and
    // --accept rely on that pairing.
    std::vector<std::vector<kova::story::SeedResult>> results;
    results.reserve(stories.size());
    int failedRuns = 0, runs = 0, failedExpectations = 0;
    for (const kova::story::Story& story : stories) {
        std::vector<kova::story::SeedResult> mine;
        for (long s = first; s < first + seeds; ++s) {
            mine.push_back(kova::story::Run(story, static_cast<unsigned>(s), content));
            ++runs;
            const kova::story::SeedResult& r = mine.back();
            // A run counts once however many expectations it failed. Two stories on 3 seeds, with
            // one run failing two expectations, give "5 of 6 runs" and 2 failed expectations.
            failedRuns += r.failures.empty() ? 0 : 1;
            failedExpectations += static_cast<int>(r.failures.size());
            // No newline is added, so the message has to bring its own.
            for (const kova::story::Failure& f : r.failures) std::fputs(("FAIL " + f.message).c_str(), stdout);
            if (!quiet && r.failures.empty()) std::printf("ok   %s seed %u\n", story.file.c_str(), r.seed);
        }
        results.push_back(std::move(mine));
    }
    std::printf("%d of %d runs (%zu stories x %ld seeds) passed; %d expectations failed\n", runs - failedRuns, runs,
                stories.size(), seeds, failedExpectations);
    try {
        if (vm.count("junit")) {
            kova::tool::OutputFile junit(vm["junit"].as<std::string>(), "JUnit report");
            junit.Write(kova::story::JUnit(stories, results));
            junit.Close();
        }
        if (vm.count("accept")) {
            for (size_t i = 0; i < stories.size(); ++i) {
                const std::vector<std::string> lines = kova::story::Accepted(stories[i], results[i]);
                // A story that comes out the same is not opened for writing and gets no "accepted"
                // line.
                if (lines == stories[i].lines) continue;
                kova::tool::OutputFile out(stories[i].file, "story");
                for (const std::string& line : lines) out.Write(line + "\n");
                out.Close();
                std::printf("accepted: rewrote %s from what happened; review the change\n", stories[i].file.c_str());
            }
        }
        // Kept inside the try so that an exception here also decides the exit status. Nothing may
        // be printed to standard output after it.
        kova::tool::CloseStandardOutput();
    } catch (...) {
        return kova::tool::FailureStatus(program, content, 2);
    }
    // Reached only once the files are written; failed expectations then no longer count against
    // the exit status.
    if (vm.count("accept")) return 0;
    return failedRuns ? 1 : 0;
}
