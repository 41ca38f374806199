#ifndef LINKPARSER_PARSEPOOL_H
#define LINKPARSER_PARSEPOOL_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>

namespace linkparser {

class ParseWorkspace;

// The threads that run linked parses for every parser of the process when a
// parse cannot run on its caller's thread (see LinkGrammar.h), so that the
// number of parse threads follows the processors rather than the parsers
// (a server holds one parser per conversation). Nothing inside link-grammar
// can be interrupted, but a caller can stop waiting: a job still running at
// its caller's deadline is left behind and runs to its end on its worker; a
// job still waiting for a worker then is withdrawn and never runs.
//
// Workers start when a job finds none idle, up to the cap, and end after
// `idleTime` without a job, so an idle process holds no parse thread. Each
// worker parses in a workspace of its own (options, watchdog, scratch, and a
// reference that keeps the shared dictionary loaded while it lives); a job
// touches nothing of its parser, so a parser may be destroyed while its job
// runs.
class ParsePool {
public:
    using Clock = std::chrono::steady_clock;

    // A task for a worker, owned jointly by its caller and the worker running
    // it, and run at most once.
    class Job {
    public:
        Job() = default;
        virtual ~Job() = default;
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

        virtual void Run(ParseWorkspace& workspace) = 0;

    private:
        friend class ParsePool;
        enum class State { kNew, kQueued, kRunning, kDone, kWithdrawn };
        State state_ = State::kNew;  // guarded by the pool's mutex
        std::condition_variable done_;
    };

    enum class Result {
        kDone,       // the job ran to its end by the deadline
        kLate,       // the job is still running; it goes on alone
        kWithdrawn,  // no worker was free by the deadline; the job will not run
        kNoThread    // no worker could be started; the job was not run
    };

    // Linked parses take all the processor they get, so more workers than
    // processors only help while some of them are busy with passes over
    // garbage (a tenth of a second or so each within the parser's count
    // bounds, see LineParser.h) and chat lines queue behind them: twice the
    // processors lets a full processor's worth of such parses run while chat
    // lines still find workers; beyond that the threads only share the same
    // processors, and waiting in the queue costs less than a thread.
    static size_t DefaultCap();
    static constexpr std::chrono::seconds kDefaultIdleTime{10};

    // The pool of the process. Never destroyed: a worker left running at exit
    // keeps what it uses, and exit never waits for a parse.
    static ParsePool& Shared();

    ParsePool(size_t cap, Clock::duration idleTime);
    // Withdraws nothing: waits until every worker has ended (a job left
    // behind ends within its backstop). For pools of tests; Shared() is never
    // destroyed.
    ~ParsePool();
    ParsePool(const ParsePool&) = delete;
    ParsePool& operator=(const ParsePool&) = delete;

    // Hands `job` (new) to a worker and waits for it until `deadline`.
    Result Run(const std::shared_ptr<Job>& job, Clock::time_point deadline);
    // Waits until `job`, left behind by Run, has ended; false if the deadline
    // came first.
    bool Wait(Job& job, Clock::time_point deadline);

    size_t Cap() const;
    size_t Workers() const;  // running now, busy or idle

private:
    struct State;
    struct Worker;
    static void Work(const std::shared_ptr<State>& state, std::unique_ptr<Worker> worker, std::shared_ptr<Job> job);
    bool Start(const std::shared_ptr<Job>& job);

    std::shared_ptr<State> state_;  // shared with the workers, which may outlive a Run
};

}  // namespace linkparser

#endif
