// The one thread that writes to a store. Conversations hand it their latest
// record and go on; it writes everything that came in since its last commit
// in one transaction, so that many players share each commit. When the
// store fails it keeps the records in memory, tells each conversation that
// its record is not durable yet, and tries again until the store is back.
#ifndef STORE_JOURNAL_H
#define STORE_JOURNAL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Store.h"

namespace store {

struct JournalOptions {
    std::chrono::milliseconds retry{1000};  // between attempts while the store fails
    std::chrono::seconds leaseTtl{10};      // how long a lease lasts unrenewed
    std::chrono::hours keep{24 * 7};        // conversations untouched this long are deleted
    std::chrono::minutes sweepEvery{60};    // how often they are looked for
    // A commit starts at most this soon after the one before: the records
    // that come in meanwhile share it. A commit costs most of a millisecond of
    // processor time on the server's cores whatever it carries (SQLite's
    // locks, its log pages and a disk flush), taken from the turns; this
    // costs a record at most as long in waiting.
    std::chrono::milliseconds commitEvery{20};
    // Added to this thread's nice value: its writes give way to the turns
    // when the cores are busy, and take more records in a commit then.
    int niceness = 10;
};

struct JournalHooks {
    std::function<void(std::string_view event, std::string_view fields)> log;
    std::function<void()> error;                         // one failed attempt
    std::function<void(std::size_t records)> committed;  // one commit
    std::function<void(const std::string& token)> lost;  // another process took it over
};

class Journal {
public:
    // Called once the record is written (true), or once writing it failed
    // (false: it is kept and written when the store is back).
    using Done = std::function<void(bool durable)>;

    Journal(Store& store, std::string owner, const JournalOptions& options, JournalHooks hooks);
    // Writes what is pending (one last attempt), then stops the thread.
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    void Save(ConversationRecord record, Done done);  // any thread
    // Gives the lease of `token` back once its pending record is written.
    void Release(const std::string& token);

    Store& GetStore() { return store; }
    const std::string& Owner() const { return owner; }
    const JournalOptions& Options() const { return options; }

    // Waits until every record handed in so far has been tried (tests, benches).
    void Flush();

private:
    struct Pending {
        ConversationRecord record;
        std::vector<Done> done;
        bool release = false;
        bool failedBefore = false;
    };

    void Run();
    void Commit(std::map<std::string, Pending>& batch);

    Store& store;
    const std::string owner;
    const JournalOptions options;
    const JournalHooks hooks;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::map<std::string, Pending> pending;
    std::vector<std::string> releases;
    std::uint64_t handedIn = 0;
    std::uint64_t tried = 0;
    std::atomic<bool> failing{false};
    bool stopping = false;
    bool asleep = false;  // waiting for records: the next one wakes it
    std::thread thread;
};

}  // namespace store

#endif
