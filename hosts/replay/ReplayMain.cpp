// sundertalk-replay: plays a scripted conversation and prints the transcript.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ConversationReplay.h"

namespace {

void Usage(std::FILE* out, const char* program) {
    std::fprintf(out,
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
                 "  --help            show this text\n",
                 program);
}

bool ParseNumber(const char* text, long min, long max, long& value) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || v < min || v > max) return false;
    value = v;
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    ReplayOptions options;
    const char* scriptPath = nullptr;
    const char* tracePath = nullptr;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long number = 0;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout, program);
            return 0;
        } else if (arg == "--seed") {
            if (!ParseNumber(value, 0, UINT_MAX, number)) {
                std::fprintf(stderr, "%s: --seed needs a number from 0 to %u\n", program, UINT_MAX);
                return 2;
            }
            options.seeded = true;
            options.seed = static_cast<unsigned int>(number);
            ++i;
        } else if (arg == "--silent-after") {
            if (!ParseNumber(value, 0, 1000000, number)) {
                std::fprintf(stderr, "%s: --silent-after needs a number from 0 to 1000000\n", program);
                return 2;
            }
            options.silentTicksAfter = static_cast<int>(number);
            ++i;
        } else if (arg == "--trace") {
            if (!value) {
                std::fprintf(stderr, "%s: --trace needs a file name\n", program);
                return 2;
            }
            tracePath = value;
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", program, arg.c_str());
            return 2;
        } else if (scriptPath) {
            std::fprintf(stderr, "%s: only one script can be replayed at a time\n", program);
            return 2;
        } else {
            scriptPath = argv[i];
        }
    }
    if (!scriptPath) {
        std::fprintf(stderr, "%s: no script given (try --help)\n", program);
        return 2;
    }

    File script(std::strcmp(scriptPath, "-") == 0 ? nullptr : std::fopen(scriptPath, "r"));
    std::FILE* in = std::strcmp(scriptPath, "-") == 0 ? stdin : script.get();
    if (!in) {
        std::fprintf(stderr, "%s: cannot open script '%s': %s\n", program, scriptPath, std::strerror(errno));
        return 1;
    }
    std::string line;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            options.script.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) options.script.push_back(line);

    File trace;
    if (tracePath) {
        trace.reset(std::fopen(tracePath, "w"));
        if (!trace) {
            std::fprintf(stderr, "%s: cannot write trace '%s': %s\n", program, tracePath, std::strerror(errno));
            return 1;
        }
        options.trace = trace.get();
    }

    const ReplayResult result = ReplayConversation(options);
    PrintTranscript(result, stdout);
    return 0;
}
