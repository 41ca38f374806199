// The pool of parse workers: bounded whatever the number of parsers, a job
// left behind holds up no other parser, a job withdrawn from the queue never
// runs, and a parser may go, or the process end, while its job still runs.
#include "ChatCorpus.h"
#include "LineParser.h"
#include "LinkGrammar.h"
#include "ParsePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:liblink-grammar.so";
}

namespace {

using linkparser::LineParser;
using linkparser::LinkGrammar;
using linkparser::ParsePool;
using linkparser::ParseWorkspace;
using linkparser::Span;
using linkparser::Token;
using Clock = ParsePool::Clock;
using namespace std::chrono_literals;

// A garbage piece on which link-grammar spends a tenth of a second or more
// within kSlowBounds.
const std::string kSlowPiece = "I'm ivery 'btito 'm I'm I'mm t'i'm m I'm I'm 'm I'm I'mm t'i'm m";
constexpr LinkGrammar::Bounds kSlowBounds{1000, [](int, int) { return 6; }};
constexpr LinkGrammar::Bounds kBounds{LineParser::kLinePassWords, &LineParser::MaxNullWords};
constexpr auto kNoHurry = 120s;

size_t ProcessThreads() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// A job that runs until it is let go, and tells whether it ran.
class GateJob final : public ParsePool::Job {
public:
    void Run(ParseWorkspace&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        started_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        ran_ = true;
    }
    void Open() {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void AwaitStart() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return started_; });
    }
    bool Ran() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return ran_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool started_ = false;
    bool ran_ = false;
};

std::shared_ptr<GateJob> OpenJob() {
    auto job = std::make_shared<GateJob>();
    job->Open();
    return job;
}

Span Whole(const std::string& text) { return Span{0, static_cast<uint32_t>(text.size())}; }

bool SameTokens(const std::vector<Token>& a, const std::vector<Token>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].begin != b[i].begin || a[i].end != b[i].end || a[i].classCode != b[i].classCode ||
            a[i].roleCode != b[i].roleCode || a[i].linked != b[i].linked)
            return false;
    return true;
}

TEST(ParsePoolTest, QueuedJobsRunOrAreWithdrawnAtTheDeadline) {
    ParsePool pool(1, kNoHurry);
    const auto busy = std::make_shared<GateJob>();
    ASSERT_EQ(pool.Run(busy, Clock::now()), ParsePool::Result::kLate);
    busy->AwaitStart();

    // The only worker is taken: a job waits in the queue and, at its
    // deadline, is withdrawn; it must not run once the worker is free.
    const auto withdrawn = OpenJob();
    EXPECT_EQ(pool.Run(withdrawn, Clock::now() + 20ms), ParsePool::Result::kWithdrawn);
    EXPECT_FALSE(pool.Wait(*busy, Clock::now()));

    // A job queued behind it runs as soon as the worker is free.
    std::thread opener([&] {
        std::this_thread::sleep_for(20ms);
        busy->Open();
    });
    const auto queued = OpenJob();
    EXPECT_EQ(pool.Run(queued, Clock::now() + kNoHurry), ParsePool::Result::kDone);
    opener.join();
    EXPECT_TRUE(pool.Wait(*busy, Clock::now() + kNoHurry));
    EXPECT_TRUE(busy->Ran());
    EXPECT_TRUE(queued->Ran());
    EXPECT_EQ(pool.Run(OpenJob(), Clock::now() + kNoHurry), ParsePool::Result::kDone);
    EXPECT_FALSE(withdrawn->Ran());
    EXPECT_EQ(pool.Workers(), 1u);
}

// A worker stuck on a job left behind holds up nobody while another can start.
TEST(ParsePoolTest, JobLeftBehindHoldsUpNoOtherJob) {
    ParsePool pool(2, kNoHurry);
    const auto stuck = std::make_shared<GateJob>();
    ASSERT_EQ(pool.Run(stuck, Clock::now()), ParsePool::Result::kLate);
    for (int i = 0; i < 3; ++i) {
        const auto job = OpenJob();
        EXPECT_EQ(pool.Run(job, Clock::now() + kNoHurry), ParsePool::Result::kDone);
        EXPECT_TRUE(job->Ran());
    }
    EXPECT_FALSE(stuck->Ran());
    stuck->Open();
    EXPECT_TRUE(pool.Wait(*stuck, Clock::now() + kNoHurry));
    EXPECT_TRUE(stuck->Ran());
}

TEST(ParsePoolTest, IdleWorkersEnd) {
    const size_t before = ProcessThreads();
    ParsePool pool(4, 20ms);
    std::vector<std::shared_ptr<GateJob>> jobs(4);
    for (auto& job : jobs) {
        job = std::make_shared<GateJob>();
        ASSERT_EQ(pool.Run(job, Clock::now()), ParsePool::Result::kLate);
    }
    EXPECT_EQ(pool.Workers(), 4u);
    EXPECT_GT(ProcessThreads(), before + 3);
    for (auto& job : jobs) job->Open();
    // With no parser left, no thread of the parser's either (the watchdog's
    // goes with the last workspace); `before` may still count a thread of an
    // earlier test on its way out.
    for (int i = 0; i < 3000 && (pool.Workers() > 0 || ProcessThreads() > before); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(pool.Workers(), 0u);
    EXPECT_LE(ProcessThreads(), before);
}

// 200 parsers on 20 threads with a pool of 3 workers: with a deadline ahead
// each parses on its caller's thread, so no worker starts and the process
// holds no thread beyond the callers, and every line gets the tokens one
// parser gives it alone.
TEST(ParsePoolTest, ManyParsersParseOnTheirCallersThreads) {
    constexpr size_t kThreads = 20;
    constexpr size_t kParsersPerThread = 10;
    constexpr size_t kCap = 3;
    ParsePool pool(kCap, kNoHurry);
    const std::vector<std::string> lines = {
        "i hate you", "it's over", "we're done", "you never listen to me", "i'm breaking up with you", "bye"};
    std::vector<std::vector<Token>> solo(lines.size());
    {
        LinkGrammar grammar(pool);
        if (!grammar.Loaded()) GTEST_SKIP() << "link-grammar's English dictionary is not installed";
        const LinkGrammar::Scope scope(grammar);
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(grammar.ParseLinked(lines[i], Whole(lines[i]), kBounds, Clock::now() + kNoHurry, solo[i]),
                      LinkGrammar::Outcome::kParsed);
    }

    std::vector<std::unique_ptr<LinkGrammar>> grammars;
    for (size_t i = 0; i < kThreads * kParsersPerThread; ++i) grammars.push_back(std::make_unique<LinkGrammar>(pool));
    const size_t before = ProcessThreads();  // the watchdog's among them
    std::atomic<size_t> mismatches{0};
    std::atomic<bool> running{true};
    size_t mostThreads = 0;
    std::thread counter([&] {
        while (running) {
            mostThreads = std::max(mostThreads, ProcessThreads());
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<std::thread> callers;
    for (size_t t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (size_t round = 0; round < 2; ++round) {
                for (size_t g = 0; g < kParsersPerThread; ++g) {
                    LinkGrammar& grammar = *grammars[t * kParsersPerThread + g];
                    const LinkGrammar::Scope scope(grammar);
                    const size_t i = (t + g + round) % lines.size();
                    std::vector<Token> tokens;
                    const LinkGrammar::Outcome outcome =
                        grammar.ParseLinked(lines[i], Whole(lines[i]), kBounds, Clock::now() + kNoHurry, tokens);
                    if (outcome != LinkGrammar::Outcome::kParsed || !SameTokens(tokens, solo[i])) ++mismatches;
                }
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    running = false;
    counter.join();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(pool.Workers(), 0u);
    EXPECT_LE(mostThreads, before + kThreads + 1) << "callers and the counter thread";
}

// A parser may be destroyed while its parse runs: the job owns its piece and
// results, and the worker's workspace keeps the dictionary loaded, here with
// no parser left to hold it. The sanitizers check what the parse touches.
TEST(ParsePoolTest, ParserGoesWhileItsParseRuns) {
    ParsePool pool(2, kNoHurry);
    {
        LinkGrammar grammar(pool);
        if (!grammar.Loaded()) GTEST_SKIP() << "link-grammar's English dictionary is not installed";
        const LinkGrammar::Scope scope(grammar);
        std::vector<Token> tokens;
        EXPECT_EQ(grammar.ParseLinked(kSlowPiece, Whole(kSlowPiece), kSlowBounds, Clock::now(), tokens),
                  LinkGrammar::Outcome::kNoLinkage);
        EXPECT_EQ(grammar.LastStop(), LinkGrammar::Stop::kLeftBehind);

        // The same parser waits for its own parse left behind, until its deadline.
        EXPECT_EQ(grammar.ParseLinked("i hate you", Span{0, 10}, kBounds, Clock::now(), tokens),
                  LinkGrammar::Outcome::kNoLinkage);
        EXPECT_EQ(grammar.LastStop(), LinkGrammar::Stop::kLeftBehind);
        EXPECT_TRUE(tokens.empty());
    }
    // Another parser is not held up by it.
    LinkGrammar other(pool);
    const LinkGrammar::Scope scope(other);
    std::vector<Token> tokens;
    EXPECT_EQ(other.ParseLinked("i hate you", Span{0, 10}, kBounds, Clock::now() + kNoHurry, tokens),
              LinkGrammar::Outcome::kParsed);
    EXPECT_EQ(tokens.size(), 3u);
}

// The process's pool is never torn down: exit does not wait for a parse left
// running, and nothing it uses goes from under it.
TEST(ParsePoolDeathTest, ExitWithAParseRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto grammar = std::make_unique<LinkGrammar>();
            const LinkGrammar::Scope scope(*grammar);
            std::vector<Token> tokens;
            grammar->ParseLinked(kSlowPiece, Whole(kSlowPiece), kSlowBounds, Clock::now(), tokens);
            const bool leftBehind = grammar->LastStop() == LinkGrammar::Stop::kLeftBehind;
            grammar.reset();
            std::exit(leftBehind && ParsePool::Shared().Workers() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
