// The console host as its users run it: a child process fed on standard input,
// stopped by the test if it does not stop by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct HostRun {
    int status = -1;  // the exit code; -1 when the test had to stop it
    std::string out;
    std::string err;
};

// Runs the console host with `input` on standard input, or with standard
// input closed when `closedInput` is set.
HostRun RunConsole(const std::vector<std::string>& args, const std::string& input, bool closedInput = false) {
    std::signal(SIGPIPE, SIG_IGN);  // a host that stops early closes its input
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        if (closedInput)
            close(STDIN_FILENO);
        else
            dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char*> argv{const_cast<char*>(KOVA_CONSOLE_HOST)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The whole input fits the pipe's buffer; the end of input follows it.
    const ssize_t written = write(in[1], input.data(), input.size());
    (void)written;  // a host that stops early may leave input unread
    close(in[1]);

    HostRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    bool stopped = false;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(child, SIGKILL);
            stopped = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP))) continue;
            char chunk[4096];
            const ssize_t n = read(p.fd, chunk, sizeof chunk);
            if (n <= 0) {
                close(p.fd);
                p.fd = -1;
                --open;
            } else {
                (p.fd == out[0] ? run.out : run.err).append(chunk, static_cast<size_t>(n));
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = !stopped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

const std::string kAsk = "Would you like to say something? [y/n/q]";

// The holding-firm script as console answers: y and the line, or n for a
// silent tick, each followed by a blank line that acknowledges his reply (a
// blank answer is no answer, so it is skipped when he said nothing).
std::string FirmAnswers() {
    std::ifstream script(KOVA_HOLDING_FIRM_SCRIPT);
    std::string line, answers;
    while (std::getline(script, line)) answers += line.empty() ? "n\n\n" : "y\nAlice says " + line + "\n\n";
    return answers;
}

TEST(ConsoleHost, GreetsAndReadsEachAnswerAsOneLine) {
    const HostRun run = RunConsole({"--seed", "3"}, "nope, not tonight\nq\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Sundertalk, on the console.", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("answer y to say something"), std::string::npos);
    // The sentence is one answer (n: a silent moment), then q.
    EXPECT_EQ(Count(run.out, kAsk), 2) << run.out;
    EXPECT_EQ(Count(run.out, "Only the first letter of an answer counts: read as 'n'"), 1) << run.out;
    EXPECT_NE(run.out.find("Outcome: unfinished. You left the conversation."), std::string::npos) << run.out;
}

// Each ending stops the host and prints the outcome as its last line, however
// much input is left.
TEST(ConsoleHost, StopsAtTheEndOfTheConversationOrOfItsInput) {
    std::string silence;
    for (int i = 0; i < 200; ++i) silence += "n\n";
    const std::string more = "y\nAlice says are you still there?\n\n";
    // clang-format off
    const struct {
        const char* what;
        std::string input;
        const char* last;
    } cases[] = {
        {"holding firm", FirmAnswers() + more + more + more, "Outcome: success. He has accepted that it is over."},
        {"silence", silence, "Outcome: failure. You went quiet, and he gave up asking."},
        {"no input", "", "Outcome: unfinished. The input ended."},
        {"input ends mid-dialogue", "y\n", "Outcome: unfinished. The input ended."},
    };
    // clang-format on
    for (const auto& c : cases) {
        const HostRun run = RunConsole({"--seed", "4"}, c.input);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        const std::string tail = std::string(c.last) + "\n";
        ASSERT_GE(run.out.size(), tail.size()) << c.what;
        EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << c.what << "\n" << run.out;
    }
}

TEST(ConsoleHost, StopsWhenStandardInputIsClosed) {
    const HostRun run = RunConsole({}, "", true);
    EXPECT_EQ(run.status, 1) << "it must stop by itself";
    EXPECT_NE(run.err.find("cannot read standard input: Bad file descriptor"), std::string::npos) << run.err;
    EXPECT_EQ(Count(run.out, kAsk), 1);
}

// What the player types is either taken or answered with what to type, never
// dropped without a word.
TEST(ConsoleHost, NothingTypedIsDroppedUnseen) {
    const std::string again = "Answer y to say something, n to let a moment pass, or q to quit.";
    const std::string shape = "Type your name, a one-word emote and your line";
    // clang-format off
    const struct {
        const char* what;
        const char* input;
        int asked;  // y/n/q questions: a question asked again is not a tick
        std::vector<std::pair<std::string, int>> seen;
        const char* outcome;
    } cases[] = {
        {"an answer that is not y, n or q", "x\nq\n", 1, {{again, 1}}, "You left the conversation."},
        {"a line without name and emote", "y\nhello there\nAlice says hi\nq\n", 2,
         {{shape, 1}, {"(Read as Alice says: \"hi\")", 1}}, "You left the conversation."},
        {"a new name", "y\nAlice says hi\n\ny\nI hate you\nq\n", 3,
         {{"(Read as I hate: \"you\"; the first word is your name)", 1}}, "You left the conversation."},
        // He answers "hello"; the q typed at "Press any key." is the next answer.
        {"a line typed at Press any key", "y\nAlice says hello\nq\n", 2, {{"Press any key.", 1}},
         "You left the conversation."},
    };
    // clang-format on
    for (const auto& c : cases) {
        const HostRun run = RunConsole({"--seed", "3"}, c.input);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        EXPECT_EQ(Count(run.out, kAsk), c.asked) << c.what << "\n" << run.out;
        for (const auto& [text, times] : c.seen) EXPECT_EQ(Count(run.out, text), times) << c.what << "\n" << run.out;
        EXPECT_NE(run.out.find(c.outcome), std::string::npos) << c.what << "\n" << run.out;
    }
}

// On a terminal "Press any key." takes one key, without Enter, and the key
// starts the next answer.
TEST(ConsoleHost, AnyKeyGoesOnAtATerminal) {
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(KOVA_CONSOLE_HOST, KOVA_CONSOLE_HOST, "--seed", "3", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    // Reads until `text` has been printed, for at most ten seconds.
    auto waitFor = [&](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{terminal, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(terminal, chunk, sizeof chunk);
            if (n <= 0) break;
            out.append(chunk, static_cast<size_t>(n));
        }
        return out.find(text) != std::string::npos;
    };
    auto type = [&](const char* keys) { return write(terminal, keys, std::strlen(keys)) > 0; };
    EXPECT_TRUE(waitFor(kAsk) && type("y\n"));
    EXPECT_TRUE(waitFor("Enter your name") && type("Alice says hello\n"));
    EXPECT_TRUE(waitFor("Press any key.") && type("q")) << out;
    // The key alone brings the next question, with the key shown as typed.
    const size_t from = out.size();
    EXPECT_TRUE(waitFor(kAsk + "\r\n>>> q")) << out.substr(from);
    EXPECT_TRUE(type("\n") && waitFor("Outcome: unfinished. You left the conversation.")) << out.substr(from);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
}

TEST(ConsoleHost, Options) {
    // clang-format off
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--help"}, 0, "--seed N", ""},
        {{"--seed"}, 2, "", "--seed needs a number"},
        {{"--seed", "-1"}, 2, "", "--seed needs a number"},
        {{"--seed", "twelve"}, 2, "", "--seed needs a number"},
        {{"--loud"}, 2, "", "unknown option '--loud'"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const HostRun run = RunConsole(c.args, "");
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

}  // namespace
