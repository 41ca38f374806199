// sundertalk-content: checks a folder of the character's content files, or
// writes out the character built into the game.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <kova/Content.h>

using namespace kova;

namespace {

// Used as a printf format whose two %s both take the program's name. A further %s needs a further
// argument in Usage, and a literal percent sign must be doubled.
constexpr const char* kUsage =
    "usage: %s check DIR\n"
    "       %s dump [DIR]\n"
    "\n"
    "check   compiles the content folder DIR as the game would and lists every\n"
    "        problem as file:line:column: message\n"
    "dump    writes the character built into the game into DIR (made if missing),\n"
    "        or prints its files to standard output without DIR\n"
    "\n"
    "options:\n"
    "  --help          show this text\n"
    "\n"
    "Exit status: 0 when the folder compiles (check) or the files were written\n"
    "(dump), 1 when check finds problems or a file cannot be written, 2 for bad\n"
    "arguments. (The programs that play content exit 78 when it does not compile.)\n";

// The caller picks the stream and the status: help that was asked for goes to standard output with
// 0, a wrong call to standard error with 2.
int Usage(const char* program, FILE* to, int status) {
    std::fprintf(to, kUsage, program, program);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    std::vector<std::string> args(argv + 1, argv + argc);
    // Looks at every argument before any command runs, so "check --help" shows the text instead of
    // checking a folder of that name.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return Usage(program, stdout, 0);
    if (args.empty()) return Usage(program, stderr, 2);

    if (args[0] == "check" && args.size() == 2) {
        const std::vector<std::string> problems = kova::CheckContent(args[1].c_str());
        // Problems and their count go to standard error; standard output gets only the line that
        // reports success.
        for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
        if (!problems.empty()) {
            std::fprintf(stderr, "%zu problem%s\n", problems.size(), problems.size() == 1 ? "" : "s");
            return 1;  // finding problems is what check is for: not a fault of the tool
        }
        std::printf("%s: the content compiles\n", args[1].c_str());
        return 0;
    }
    // The command itself is counted in args: size 1 is "dump" alone, which prints, and size 2 has
    // a DIR to write into.
    if (args[0] == "dump" && args.size() <= 2) {
        if (args.size() == 1) {
            for (const std::string& name : kova::ContentFileNames()) {
                const std::string text = kova::BuiltInContentFile(name.c_str());
                std::printf("==> %s <==\n%s", name.c_str(), text.c_str());
            }
            return 0;
        }
        try {
            // A failure to write arrives as an exception, and the handler turns it into a message
            // and the status 1 the usage text promises.
            kova::WriteBuiltInContent(args[1].c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", program, e.what());
            return 1;
        }
        return 0;
    }
    // Reached by an unknown command or a wrong number of arguments, such as "check" without DIR.
    return Usage(program, stderr, 2);
}
