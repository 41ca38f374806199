// sundertalk-trace-upgrade: rewrites traces of an earlier format in the
// current one, in place, so that recorded conversations (the golden traces
// among them) compare with what the tools write today without being recorded
// again. The conversation itself is not replayed: every number stays the one
// recorded.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <kova/ContentError.h>
#include <kova/DataInterface.h>
#include <kova/KovaEngine.h>

#include "ToolFailure.h"
#include "ToolFiles.h"
#include "TraceFile.h"
#include "TraceUpgrade.h"

using namespace kova;

namespace kt = kova::trace;

namespace {

// A printf format with two conversions, in this order: the program's name as %s and the format
// version as %d. The call in main must pass both.
constexpr const char* kUsage =
    "usage: %s FILE...\n"
    "\n"
    "Rewrites each trace in format version %d, in place. Inner terms, which\n"
    "earlier versions all call \"< anon >\", get the names this build's character\n"
    "gives them (the estimator they belong to and their place there); the words\n"
    "of estimators at 0 are left out. A trace of another character than this\n"
    "build's is left as it was, with a message.\n"
    "\n"
    "Exit status: 0 when every file was rewritten (or already current), 1 when\n"
    "one could not be, 2 for bad options, 78 when the content does not compile.\n";

// Writes beside the file and renames, so that a failure leaves it whole.
void Replace(const std::string& path, const kt::Trace& trace) {
    // The temporary file lies in the same folder as the trace, because a rename works only within
    // one file system.
    const std::string temporary = path + ".upgrading";
    {
        // The block ends the life of the output file before the rename. Close comes inside it so
        // that a failed write throws while the old trace is still in place.
        kova::tool::OutputFile out(temporary, "trace");
        out.Write(kt::CatalogueLine(trace.catalogue));
        for (const kt::Tick& tick : trace.ticks) out.Write(kt::TickLine(tick));
        out.Close();
    }
    std::error_code error;
    // The error_code form does not throw, which leaves room to remove the temporary file before
    // the failure is reported.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary);
        throw kova::tool::ToolError("cannot replace it: " + error.message());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    std::vector<std::string> paths;
    // The whole command line is read before any file is touched: with "a.jsonl --bad" the run ends
    // with 2 and a.jsonl is unchanged.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(kUsage, program, kt::kVersion);
            return 0;
        }
        // A lone "-" has size 1 and so passes as a file name.
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", program, arg.c_str());
            return 2;
        }
        paths.push_back(arg);
    }
    if (paths.empty()) {
        std::fprintf(stderr, "%s: no trace given (try --help)\n", program);
        return 2;
    }
    std::unique_ptr<KovaEngine> engine;  // built only for a trace that needs its names
    // Declared after the engine it reads, so it is destroyed before it. Both are kept for later
    // files, so the content is compiled at most once.
    std::unique_ptr<DataInterface> data;
    int status = 0;
    for (const std::string& path : paths) {
        try {
            kt::Trace trace = kt::ReadTraceFile(path);
            // Noted now because the trace is moved into Upgrade and then overwritten by its
            // result.
            const int was = trace.version;
            if (kt::NeedsNames(trace) && !engine) {
                engine = std::make_unique<KovaEngine>();
                data = std::make_unique<DataInterface>(*engine);
            }
            try {
                // data is null until some trace has needed names; after that, later traces get it
                // whether they need it or not.
                trace = kt::Upgrade(std::move(trace), data.get());
            } catch (const kt::TraceError& e) {
                // Turned into a ToolError so that the handler below puts the path before the
                // message. The TraceError handler prints the text alone, as it comes from reading
                // the file.
                throw kova::tool::ToolError(e.what());
            }
            // Runs for a trace that is already current as well, which is then written again in the
            // same version.
            Replace(path, trace);
            std::printf("%s: version %d -> %d, %zu ticks\n", path.c_str(), was, kt::kVersion, trace.ticks.size());
        } catch (const kt::TraceError& e) {
            std::fprintf(stderr, "%s: %s\n", program, e.what());
            // A file that fails sets the status and the loop goes on, so one bad trace does not
            // keep the others from being upgraded.
            status = 1;
        } catch (const kova::tool::ToolError& e) {
            std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), e.what());
            status = 1;
        } catch (const kova::ContentError&) {
            // Content that does not compile would stop every further trace that needs names, so
            // the run ends here. Files replaced before this stay replaced.
            return kova::tool::FailureStatus(program, "", 1);
        }
    }
    try {
        kova::tool::CloseStandardOutput();
    } catch (...) {
        return kova::tool::FailureStatus(program, "", 1);
    }
    return status;
}
