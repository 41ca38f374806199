// The game host program as its users run it: a child process against game
// hosts of the test's own on the loopback interface, stopped by the test if it
// does not stop by itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"

namespace {

using namespace std::chrono_literals;
using kova::test::FakeGameHost;
using kova::test::FullQueueListener;
using kova::test::RefusingPort;
using Clock = std::chrono::steady_clock;

// Generous: a loaded two-core machine must never fail a test by being slow.
constexpr auto kPatience = 60s;

// One run of the program, standard output and error in one pipe.
class GameHostRun {
public:
    explicit GameHostRun(const std::vector<std::string>& args) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(KOVA_GAME_HOST)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        output = out[0];
    }
    GameHostRun(const GameHostRun&) = delete;
    GameHostRun& operator=(const GameHostRun&) = delete;
    ~GameHostRun() {
        if (child > 0 && status == kRunning) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (output >= 0) close(output);
    }

    // True once the output holds text (after `from`); reads as it waits.
    bool Says(const std::string& text, size_t from = 0) {
        const auto deadline = Clock::now() + kPatience;
        while (said.find(text, from) == std::string::npos) {
            if (!ReadUntil(deadline)) return said.find(text, from) != std::string::npos;
        }
        return true;
    }

    // The exit status once the program has ended by itself, else -1.
    int Exit() {
        const auto deadline = Clock::now() + kPatience;
        while (ReadUntil(deadline)) {
        }
        if (status == kRunning && output < 0) {
            int raw = 0;
            if (waitpid(child, &raw, 0) == child) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
        return status == kRunning ? -1 : status;
    }

    void Signal(int number) const { kill(child, number); }

    pid_t child = -1;
    std::string said;

private:
    static constexpr int kRunning = -2;

    // False at the end of the output or at the deadline.
    bool ReadUntil(Clock::time_point deadline) {
        if (output < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd ready{output, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[4096];
        const ssize_t n = read(output, chunk, sizeof chunk);
        if (n <= 0) {
            close(output);
            output = -1;
            return false;
        }
        said.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int output = -1;
    int status = kRunning;
};

std::string Port(int port) { return std::to_string(port); }

TEST(GameHost, ConnectFailuresSayWhy) {
    RefusingPort refusing;
    FullQueueListener hung;
    ASSERT_TRUE(hung.full);
    const std::string refused = Port(refusing.port), full = Port(hung.listener.port);
    // clang-format off
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"--host", "127.0.0.1", "--port", refused}, 1,
         "cannot connect to 127.0.0.1 port " + refused + ": 127.0.0.1 port " + refused + " refused the connection"},
        {{"--host", "127.0.0.1", "--port", full, "--connect-timeout", "0.3"}, 1,
         "127.0.0.1 port " + full + " did not answer within 0.3 s"},
        {{"--host", "no-such-host.invalid", "--port", refused}, 1, "no such host 'no-such-host.invalid'"},
        {{"--connect-timeout", "0"}, 2, "invalid connect timeout '0'"},
        {{"--connect-timeout"}, 2, "option '--connect-timeout' needs a value"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        GameHostRun run(c.args);
        EXPECT_EQ(run.Exit(), c.status);
        EXPECT_NE(run.said.find(c.says), std::string::npos) << run.said;
    }
}

// SIGINT and SIGTERM end the program while it waits for a connect that would
// last an hour, and while it waits to try again.
TEST(GameHost, StopSignalsEndTheWaits) {
    RefusingPort refusing;
    FullQueueListener hung;
    ASSERT_TRUE(hung.full);
    // clang-format off
    const struct {
        int signal;
        std::vector<std::string> args;
        const char* waiting;
    } cases[] = {
        {SIGTERM, {"--host", "127.0.0.1", "--port", Port(hung.listener.port), "--connect-timeout", "3600"},
         "Connecting to"},
        {SIGINT, {"--host", "127.0.0.1", "--port", Port(hung.listener.port), "--connect-timeout", "3600"},
         "Connecting to"},
        {SIGTERM, {"--host", "127.0.0.1", "--port", Port(refusing.port), "--reconnect"}, "Trying again"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " at " + c.waiting);
        GameHostRun run(c.args);
        ASSERT_TRUE(run.Says(c.waiting)) << run.said;
        run.Signal(c.signal);
        EXPECT_EQ(run.Exit(), 0) << run.said;
        EXPECT_NE(run.said.find("Stopped."), std::string::npos) << run.said;
    }
}

// The game host goes away and comes back on the same port: with --reconnect
// the conversation goes on over the new connection; without, the program ends.
TEST(GameHost, PeerRestart) {
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "--reconnect" : "no --reconnect");
        auto game = std::make_unique<FakeGameHost>();
        const int port = game->port;
        std::vector<std::string> args{"--host", "127.0.0.1", "--port", Port(port)};
        if (reconnect) args.push_back("--reconnect");
        GameHostRun run(args);
        ASSERT_TRUE(game->Accept());
        ASSERT_TRUE(run.Says("Connected to the game host")) << run.said;
        game.reset();
        ASSERT_TRUE(run.Says("ended: the game host closed the connection")) << run.said;
        if (!reconnect) {
            EXPECT_EQ(run.Exit(), 1) << run.said;
            continue;
        }
        game = std::make_unique<FakeGameHost>(kova::test::LoopbackListener::Options{.port = port});
        ASSERT_TRUE(game->listener.Ok());
        ASSERT_TRUE(game->Accept());
        ASSERT_TRUE(run.Says("Connected again")) << run.said;
        ASSERT_TRUE(game->Send("speech#Bob#says#hello\n"));
        const std::string line = game->ReadLine();
        EXPECT_EQ(line.rfind("speak!#", 0), 0u) << line;
        run.Signal(SIGTERM);
        EXPECT_EQ(run.Exit(), 0) << run.said;
    }
}

// A content folder that does not compile: every problem where it stands, and
// the status every program gives for it, once the peer has answered.
TEST(GameHost, BrokenContentEndsWithItsStatus) {
    FakeGameHost game;
    GameHostRun run({"--host", "127.0.0.1", "--port", Port(game.port), "--content", KOVA_BROKEN_CONTENT});
    ASSERT_TRUE(game.Accept());
    EXPECT_EQ(run.Exit(), 78) << run.said;
    EXPECT_NE(run.said.find("estimators.txt:36:"), std::string::npos) << run.said;
    EXPECT_NE(run.said.find("estimators.txt:79:"), std::string::npos) << run.said;
}

// 100,000 lines a second for two seconds: the program says how many it
// dropped, keeps its pace and still stops on request.
TEST(GameHost, FloodIsCountedAndSurvived) {
    FakeGameHost game;
    GameHostRun run({"--host", "127.0.0.1", "--port", Port(game.port)});
    ASSERT_TRUE(game.Accept());
    ASSERT_TRUE(run.Says("Connected to the game host")) << run.said;
    auto next = Clock::now();
    for (int batch = 0; batch < 200; ++batch) {
        std::string lines;
        for (int i = 0; i < 1000; ++i) lines += "speech#Bob#says#flood " + std::to_string(i) + "\n";
        ASSERT_TRUE(game.Send(lines));
        next += 10ms;
        std::this_thread::sleep_until(next);
    }
    EXPECT_TRUE(run.Says("lines dropped")) << run.said;
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Exit(), 0) << run.said;
    EXPECT_NE(run.said.find("Disconnecting."), std::string::npos) << run.said;
}

}  // namespace
