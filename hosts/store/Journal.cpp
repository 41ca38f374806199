/*
 * Callers leave records and lease releases in containers guarded by one mutex, and a single writer
 * thread swaps them out and makes the slow store calls with that mutex free. A newer record for a
 * token replaces the one still pending, so a round writes just the latest state. Each round waits
 * for work, commits what it took, gives leases back, then renews leases and sweeps old
 * conversations when those are due. A batch the store refuses returns to the pending map and is
 * tried again after the retry interval.
 */
#include "Journal.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace store {

using std::chrono::steady_clock;

// The thread is the last member, so it starts once the mutex, the maps and the flags that Run
// reads are built. It must stay last in the class.
Journal::Journal(Store& store, std::string owner, const JournalOptions& options, JournalHooks hooks)
    : store(store), owner(std::move(owner)), options(options), hooks(std::move(hooks)), thread([this] { Run(); }) {}

Journal::~Journal() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void Journal::Save(ConversationRecord record, Done done) {
    // While the store fails, a conversation does not wait for it: the record
    // waits here, and is written once the store is back.
    const bool waitless = failing;
    bool wakeWriter = false;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ++handedIn;
        Pending& slot = pending[record.token];
        // An unwritten record for the same token is replaced, but its callbacks stay in the slot:
        // they are answered together with the newer record.
        slot.record = std::move(record);
        if (done && !waitless) slot.done.push_back(std::move(done));
        // Between commits the thread comes back for what is pending by itself.
        wakeWriter = asleep;
        asleep = false;
    }
    if (wakeWriter) wake.notify_one();
    // Moved from above only when it waits, called here only when it does not.
    // NOLINTNEXTLINE(bugprone-use-after-move)
    if (done && waitless) done(false);  // cppcheck-suppress accessMoved
}

void Journal::Release(const std::string& token) {
    {
        // A record already swapped into a batch is no longer found here. Its release then goes to
        // the list, which Run works through after the batch.
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = pending.find(token);
        if (found != pending.end())
            found->second.release = true;
        else
            releases.push_back(token);
        asleep = false;
    }
    wake.notify_one();
}

void Journal::Flush() {
    std::unique_lock<std::mutex> lock(mutex);
    // Just what was handed in before this call is waited for, so steady new records do not move
    // the goal.
    const std::uint64_t target = handedIn;
    asleep = false;
    wake.notify_one();
    idle.wait(lock, [&] { return tried >= target || stopping; });
}

void Journal::Commit(std::map<std::string, Pending>& batch) {
    std::vector<const ConversationRecord*> records;
    records.reserve(batch.size());
    for (const auto& entry : batch) records.push_back(&entry.second.record);
    std::vector<std::string> lost;
    bool written = false;
    try {
        store.Save(records, owner, lost);
        written = true;
    } catch (const StoreError& error) {
        if (hooks.error) hooks.error();
        if (!failing && hooks.log)
            hooks.log("store_error",
                      std::string("conversations go on in memory until the store is back: ") + error.what());
        failing = true;
    }
    if (written) {
        if (failing && hooks.log) hooks.log("store_back", "written=" + std::to_string(batch.size()));
        failing = false;
        if (hooks.committed) hooks.committed(batch.size());
        for (const std::string& token : lost)
            if (hooks.lost) hooks.lost(token);
    }
    for (auto& [token, entry] : batch) {
        // Callbacks run without the mutex, so they may call Save or Release. Clearing them
        // afterwards means that a record kept for another attempt does not answer its conversation
        // twice.
        for (const Done& done : entry.done) done(written);
        entry.done.clear();
        if (written && entry.release) {
            try {
                store.ReleaseLease(token, owner);
            } catch (const StoreError&) {
                // It expires by itself.
            }
        }
    }
    if (written) {
        batch.clear();
        return;
    }
    // Kept for the next attempt, unless a newer record came in meanwhile.
    const std::lock_guard<std::mutex> lock(mutex);
    for (auto& [token, entry] : batch) {
        const auto [at, inserted] = pending.try_emplace(token, std::move(entry));
        if (!inserted) at->second.release = at->second.release || entry.release;
    }
    batch.clear();
}

void Journal::Run() {
    pthread_setname_np(pthread_self(), "store-writer");  // so that top -H and the load benchmark tell it apart
    if (options.niceness > 0) {
        const auto self = static_cast<id_t>(gettid());
        // A nice value of -1 is legal and looks like an error return, so errno has to be cleared
        // first to tell them apart.
        errno = 0;
        const int base = getpriority(PRIO_PROCESS, self);
        // A priority it cannot lower leaves it as fast as before.
        if (errno == 0) (void)setpriority(PRIO_PROCESS, self, base + options.niceness);
    }
    // Three renewals fit into one lease: with 10 seconds the division gives 3, so one failed
    // renewal does not yet let the leases lapse.
    auto nextRenewal = steady_clock::now() + options.leaseTtl / 3;
    auto nextSweep = steady_clock::now();
    auto nextAttempt = steady_clock::now();
    auto nextCommit = steady_clock::now();
    std::map<std::string, Pending> batch;
    for (;;) {
        std::vector<std::string> released;
        bool last = false;
        std::uint64_t handed = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            const auto until = std::min(nextRenewal, nextSweep);
            const auto ready = [&] {
                return stopping ||
                       ((!pending.empty() || !releases.empty()) && (!failing || steady_clock::now() >= nextAttempt));
            };
            asleep = !ready();
            wake.wait_until(lock, failing ? std::min(until, nextAttempt) : until, ready);
            asleep = false;
            // What comes in until the next commit may start goes with it.
            if (!stopping && !failing && steady_clock::now() < nextCommit)
                wake.wait_until(lock, nextCommit, [&] { return stopping; });
            last = stopping;
            if (!failing || last || steady_clock::now() >= nextAttempt) {
                // Commit leaves the batch empty, so the swap hands an empty map to the callers and
                // takes theirs without copying records under the mutex.
                batch.swap(pending);
                released.swap(releases);
            }
            handed = handedIn;
        }
        if (!batch.empty()) {
            // Counted from the start of a commit. With 20 ms, a record arriving 5 ms after that
            // start waits 15 ms more and shares its commit with those that follow; one arriving
            // after 50 ms is written at once.
            nextCommit = steady_clock::now() + options.commitEvery;
            Commit(batch);
            if (failing) nextAttempt = steady_clock::now() + options.retry;
        }
        for (const std::string& token : released) {
            try {
                store.ReleaseLease(token, owner);
            } catch (const StoreError&) {
            }
        }
        const auto now = steady_clock::now();
        if (now >= nextRenewal) {
            nextRenewal = now + options.leaseTtl / 3;
            try {
                store.RenewLeases(owner, options.leaseTtl);
            } catch (const StoreError&) {
                // Counted with the writes; a lease that lapses is taken again.
                if (hooks.error) hooks.error();
            }
        }
        if (now >= nextSweep) {
            nextSweep = now + options.sweepEvery;
            // The default of 168 hours gives a limit 604800 seconds before now.
            const auto before = UnixNow() - std::chrono::duration_cast<std::chrono::seconds>(options.keep).count();
            try {
                const std::size_t deleted = store.DeleteOlderThan(before);
                if (deleted && hooks.log) hooks.log("store_sweep", "deleted=" + std::to_string(deleted));
            } catch (const StoreError& error) {
                if (hooks.error) hooks.error();
                if (hooks.log) hooks.log("store_error", std::string("sweep: ") + error.what());
            }
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // While the store fails, records count as tried although they are still pending, or
            // Flush would hang until it came back.
            if (pending.empty() || failing) tried = std::max(tried, handed);
        }
        idle.notify_all();
        if (last) {
            std::size_t unwritten = 0;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                unwritten = pending.size();
            }
            if (unwritten && hooks.log)
                hooks.log("store_error",
                          "not written, the store failing at the stop: conversations=" + std::to_string(unwritten));
            return;
        }
    }
}

}  // namespace store
