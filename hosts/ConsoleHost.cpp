// Plays the character on a terminal. The host keeps the console link's prompts
// and records but reads the player's answers a whole line at a time, so that a
// sentence typed at the y/n/q prompt is one answer, not one per letter, and it
// stops at the end of the conversation and at any end or fault of its input.
// Nothing the player types is dropped unseen: a key or a line typed at "Press
// any key." starts the next answer, an answer that is not y, n or q is asked
// again, and every line is shown back as it was taken apart.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <kova/Kova.h>

#include "HostEngine.h"

using namespace kova;

namespace {

const char* const kGreeting =
    "Sundertalk, on the console.\n"
    "Orvel has been your partner for three weeks. Tonight you tell him it is over.\n"
    "\n"
    "At each question answer y to say something, n to let a moment pass in silence,\n"
    "or q to quit. After y, type your name, a one-word emote and your line, e.g.\n"
    "  Alice says we need to talk\n"
    "Be honest, be firm, and don't just go quiet.\n"
    "\n";

// The host's link: the console link's dialogue, read line by line.
class ConsoleHostLink : public ConsoleInterface {
public:
    ConsoleHostLink() = default;
    ~ConsoleHostLink() override = default;

    Result GetInfo(GameInfo** out) override;

    // Set once standard input ends or fails; no answer is read after that.
    bool InputEnded() const { return ended; }
    int ReadError() const { return readError; }
    // The character's last line, not echoed yet ("" if none).
    const GameInfo* WaitingReply() const { return pending && kova::IsNonEmpty(*pending) ? pending : nullptr; }

private:
    // One line without its line end; false at the end of input or on a read
    // error, which ends the dialogue either way. A line begun at the last
    // "Press any key." comes first.
    bool ReadLine(std::string& line);
    // "Press any key.": on a terminal one key, read as it is pressed; else a
    // line. What was typed there, if anything, is kept for the next answer.
    void WaitForKey();
    // The next non-blank answer, without leading blanks; false at the end of
    // the input.
    bool ReadAnswer(std::string& answer);

    bool ended = false;
    int readError = 0;
    std::string carried;   // typed at "Press any key.", not read yet
    std::string lastName;  // the name the player gave last
};

bool ConsoleHostLink::ReadLine(std::string& line) {
    line = std::move(carried);
    carried.clear();
    if (ended) return false;
    for (;;) {
        const int c = std::getchar();
        if (c == EOF) {
            if (std::ferror(stdin)) readError = errno ? errno : EIO;
            // A last line without its line end still counts.
            if (!line.empty() && !readError) return true;
            ended = true;
            return false;
        }
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void ConsoleHostLink::WaitForKey() {
    termios saved{};
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
            const int c = std::getchar();
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
            if (c == EOF) {
                if (std::ferror(stdin)) readError = errno ? errno : EIO;
                ended = true;
            } else if (c != '\n' && c != '\r' && c != ' ' && c != '\t') {
                carried.assign(1, static_cast<char>(c));
            }
            return;
        }
    }
    std::string line;
    if (ReadLine(line) && line.find_first_not_of(" \t") != std::string::npos) carried = line;
}

bool ConsoleHostLink::ReadAnswer(std::string& answer) {
    // A key pressed at "Press any key." was not echoed: it is shown after the
    // prompt, where the rest of the answer is typed.
    if (!carried.empty() && isatty(STDIN_FILENO)) std::printf("%s", carried.c_str());
    std::fflush(stdout);
    while (ReadLine(answer)) {
        const size_t first = answer.find_first_not_of(" \t");
        if (first == std::string::npos) continue;  // a blank line is no answer
        answer.erase(0, first);
        return true;
    }
    return false;
}

// Splits off one whitespace-delimited word into field (cut to 255 bytes).
const char* TakeWord(const char* text, char (&field)[256]) {
    while (*text == ' ' || *text == '\t') ++text;
    const char* end = text;
    while (*end && *end != ' ' && *end != '\t') ++end;
    const std::string word(text, end);
    kova::StoreText(field, word.c_str());
    return end;
}

GameInterface::Result ConsoleHostLink::GetInfo(GameInfo** out) {
    std::string line;
    if (pending && kova::IsNonEmpty(*pending)) {
        std::printf(">>> Processing agent utterance: \n>>> %s %s %s\n>>> Press any key.\n", pending->speaker,
                    pending->emote, pending->utterance);
        std::fflush(stdout);
        WaitForKey();
        *out = pending;
        pending = nullptr;
        std::printf("\n>>> Processing...\n\n");
        std::fflush(stdout);
        return Ok;
    }

    GameInfo* info = kova::NewGameInfo();
    *out = info;
    std::printf(">>> Would you like to say something? [y/n/q]\n>>> ");
    char answer = 0;
    // Only y, n and q are answers; anything else is asked again, so that a
    // slip of the finger is not taken for a silence.
    while (ReadAnswer(line)) {
        const char first = line[0];
        if (line.find_first_not_of(" \t", 1) != std::string::npos)
            std::printf(">>> (Only the first letter of an answer counts: read as '%c'; the rest was dropped.)\n",
                        first);
        if (std::strchr("yYnNqQ", first)) {
            answer = first;
            break;
        }
        std::printf(">>> Answer y to say something, n to let a moment pass, or q to quit.\n>>> ");
    }
    if (!answer) {
        std::printf("\n");
        std::fflush(stdout);
        return Ok;
    }

    if (answer == 'q' || answer == 'Q') {
        connected = false;
        kova::ReleaseGameInfo(info);
        *out = nullptr;
        return Disconnected;
    }
    if (answer == 'y' || answer == 'Y') {
        std::printf(">>> Enter your name, single-word emote, and text.\n>>> ");
        std::fflush(stdout);
        // A line of fewer than three words has no name, emote and text to
        // take apart: it is asked for again rather than guessed at.
        while (ReadAnswer(line)) {
            const char* rest = TakeWord(line.c_str(), info->speaker);
            rest = TakeWord(rest, info->emote);
            while (*rest == ' ' || *rest == '\t') ++rest;
            if (!*rest) {
                std::printf(
                    ">>> Type your name, a one-word emote and your line, for example: Alice says we need to "
                    "talk\n>>> ");
                std::fflush(stdout);
                continue;
            }
            info->hasSpeech = 1;
            kova::StoreText(info->utterance, rest);
            const bool newName = !lastName.empty() && lastName != info->speaker;
            std::printf(">>> (Read as %s %s: \"%s\"%s)\n", info->speaker, info->emote, info->utterance,
                        newName ? "; the first word is your name" : "");
            lastName = info->speaker;
            break;
        }
    }
    std::printf("\n>>> Processing...\n\n");
    std::fflush(stdout);
    return Ok;
}

void Usage(std::FILE* out, const char* program) {
    std::fprintf(out,
                 "usage: %s [--seed N] [--content DIR]\n"
                 "\n"
                 "Talk to Orvel on this terminal and end the relationship. At each question\n"
                 "answer y to type a line as\n"
                 "  <your name> <one-word emote> <text>\n"
                 "n to let a moment pass in silence, q to quit. The conversation ends when he\n"
                 "accepts it (success) or gives up on you (failure), at q, or at the end of\n"
                 "the input.\n"
                 "\n"
                 "options:\n"
                 "  --seed N   seed the character's random choices, so that the same lines\n"
                 "             give the same conversation (default: the clock)\n"
                 "  --content DIR  play the character of the content folder DIR (see\n"
                 "             sundertalk-content) instead of the built-in one\n"
                 "  --help     show this text\n",
                 program);
}

bool ParseSeed(const char* text, unsigned int& seed) {
    if (!text || !*text || *text == '-') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != 0 || value > UINT_MAX) return false;
    seed = static_cast<unsigned int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool seeded = false;
    unsigned int seed = 0;
    KovaEngineDef def;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout, argv[0]);
            return 0;
        }
        if (std::strcmp(argv[i], "--seed") == 0) {
            if (!ParseSeed(i + 1 < argc ? argv[i + 1] : nullptr, seed)) {
                std::fprintf(stderr, "%s: --seed needs a number from 0 to %u\n", argv[0], UINT_MAX);
                return 2;
            }
            seeded = true;
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--content") == 0) {
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::fprintf(stderr, "%s: --content needs a folder\n", argv[0]);
                return 2;
            }
            def.content = argv[++i];
            continue;
        }
        std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", argv[0], argv[i]);
        return 2;
    }

    std::fputs(kGreeting, stdout);
    std::fflush(stdout);
    const std::unique_ptr<KovaEngine> built = BuildHostEngine(argv[0], def);
    if (!built) return kova::kContentErrorStatus;
    KovaEngine& engine = *built;
    if (seeded) KovaEngine::SeedRandom(seed);
    const DataInterface data(engine);
    ConsoleHostLink link;
    link.Connect();
    while (link.IsConnected() && !link.InputEnded() && !data.IsSuccess() && !data.IsFailure())
        engine.ProcessGameInfo(&link);

    if (data.IsSuccess() || data.IsFailure()) {
        if (const GameInfo* last = link.WaitingReply())
            std::printf(">>> %s %s %s\n", last->speaker, last->emote, last->utterance);
        std::printf("\n%s\n", data.IsSuccess() ? "Outcome: success. He has accepted that it is over."
                                               : "Outcome: failure. You went quiet, and he gave up asking.");
    } else if (!link.IsConnected()) {
        std::printf("\nOutcome: unfinished. You left the conversation.\n");
    } else if (link.ReadError()) {
        std::printf("\nOutcome: unfinished.\n");
        std::fprintf(stderr, "%s: cannot read standard input: %s\n", argv[0], std::strerror(link.ReadError()));
    } else {
        std::printf("\nOutcome: unfinished. The input ended.\n");
    }
    std::fflush(stdout);
    if (link.IsConnected()) link.Disconnect();
    return link.ReadError() ? 1 : 0;
}
