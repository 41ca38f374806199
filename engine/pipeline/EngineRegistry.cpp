/*
 * Keeps one process-wide list pairing each generator with the thread that registered it, so
 * reseeding reaches only the calling thread's own. One mutex guards every use of the list. The
 * entries are bare pointers, so a generator must be unregistered before it dies.
 */
#include "pipeline/EngineRegistry.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Random.h"

namespace kova {

namespace {

struct Entry {
    Random* random;
    std::thread::id thread;
};

// Only the list of live engines is process-wide; their state is their own.
std::mutex registryMutex;
std::vector<Entry>& Registry() {
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

void RegisterRandom(Random& random) {
    const std::lock_guard<std::mutex> lock(registryMutex);
    Registry().push_back({&random, std::this_thread::get_id()});
}

void UnregisterRandom(Random& random) {
    const std::lock_guard<std::mutex> lock(registryMutex);
    std::vector<Entry>& entries = Registry();
    // Matches by address alone, so a generator can be unregistered from another thread.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.random == &random; }),
                  entries.end());
}

void SeedThreadRandoms(unsigned int seed) {
    const std::lock_guard<std::mutex> lock(registryMutex);
    const std::thread::id self = std::this_thread::get_id();
    for (const Entry& e : Registry())
        if (e.thread == self) e.random->Seed(seed);
}

}  // namespace kova
