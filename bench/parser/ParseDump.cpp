// Prints what the parser makes of every line it is given, one line of output
// per line parsed: the line, what its pieces came to, and each entry as
// text/class/role. Two builds (or a change and the build before it) parse
// alike exactly when their dumps are equal, so this is the check that a
// change to the parser left every parse as it was:
//
//   parse_dump [--random N] [FILE...] > now.txt
//   parse_dump [--random N] [FILE...] --against before.txt
//
// The lines are the chat corpus, the known slow lines, N random lines of 255
// bytes of each kind of noise (default 250, seeded, so always the same ones),
// 4N lines of chat words in random order, of 5 to 100 bytes, and the lines of
// each FILE (say the golden conversations' scripts). With
// --against the dump is compared with an earlier one instead of printed: the
// lines that differ are shown and the exit status is 1.
#include "ChatCorpus.h"
#include "LineParser.h"
#include "RandomLines.h"
#include "SlowLines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:liblink-grammar.so";
}

namespace {

// Bytes outside printable ASCII (and the backslash) as \xNN, so that every
// dump line is one line of text.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Code(int32_t code) { return code == 0 ? "_" : Escaped(std::string(1, static_cast<char>(code))); }

std::string Dump(linkparser::LineParser& parser, const std::string& line) {
    std::vector<WordEntry> entries;
    parser.Parse(line, entries);
    const linkparser::LineParser::LineReport& report = parser.LastReport();
    std::string out = Escaped(line) + "\t" + std::to_string(report.pieces) + " pieces, " +
                      std::to_string(report.piecesCut) + " cut, " + std::to_string(report.piecesWordsOnly) +
                      " words only" + (report.backstop ? ", BACKSTOP" : "") + "\t";
    for (const WordEntry& entry : entries)
        out += " " + Escaped(std::string_view(entry.text, strnlen(entry.text, sizeof(entry.text)))) + "/" +
               Code(entry.classCode) + Code(entry.roleCode);
    return out;
}

int Usage() {
    std::cerr << "usage: parse_dump [--random N] [--against DUMP] [FILE...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int random = 250;
    std::string against;
    std::vector<std::string> lines(std::begin(kChatCorpus), std::end(kChatCorpus));
    lines.insert(lines.end(), std::begin(kSlowLines), std::end(kSlowLines));
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--random" && i + 1 < argc) {
            random = std::atoi(argv[++i]);
        } else if (arg == "--against" && i + 1 < argc) {
            against = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    std::mt19937 generator(1234);
    for (int i = 0; i < 4 * random; ++i) lines.push_back(RandomLine(generator, i % 4));
    // Chat words in random order cut to lengths chat lines have, each one piece or a few.
    for (int i = 0; i < 4 * random; ++i) {
        std::string line = RandomLine(generator, 2);
        const size_t cut = line.find(' ', 4 + generator() % 100);
        lines.push_back(line.substr(0, cut));
    }
    for (const std::string& file : files) {
        std::ifstream in(file);
        if (!in) {
            std::cerr << "parse_dump: cannot read " << file << "\n";
            return 2;
        }
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }

    std::vector<std::string> before;
    if (!against.empty()) {
        std::ifstream in(against);
        if (!in) {
            std::cerr << "parse_dump: cannot read " << against << "\n";
            return 2;
        }
        for (std::string line; std::getline(in, line);) before.push_back(line);
    }

    linkparser::LineParser parser;
    size_t differ = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string now = Dump(parser, lines[i]);
        if (against.empty()) {
            std::cout << now << "\n";
        } else if (i >= before.size() || before[i] != now) {
            ++differ;
            std::cout << "line " << i + 1 << "\n  before: " << (i < before.size() ? before[i] : "(none)")
                      << "\n  now:    " << now << "\n";
        }
    }
    if (against.empty()) return 0;
    if (before.size() != lines.size()) {
        std::cout << "the earlier dump has " << before.size() << " lines, this one " << lines.size() << "\n";
        return 1;
    }
    std::cout << lines.size() - differ << " of " << lines.size() << " lines parse as before\n";
    return differ == 0 ? 0 : 1;
}
