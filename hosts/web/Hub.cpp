#include "Hub.h"

#include <pthread.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <vector>

#include <boost/asio/post.hpp>

#include "ContentIdentity.h"
#include "Text.h"

using namespace kova;

namespace web {

unsigned int DrawSeed() {
    unsigned int seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed))
        throw std::runtime_error("the system's random source failed");
    return seed;
}

std::string DrawToken() {
    std::array<unsigned char, 16> bytes{};
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("the system's random source failed");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    token.reserve(2 * bytes.size());
    for (const unsigned char byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 15];
    }
    return token;
}

namespace {

// Names every thread of `pool` (of `threads`), at most 15 characters: one task
// per thread, each held until all are taken.
void NameThreads(boost::asio::thread_pool& pool, std::size_t threads, const char* name) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable all;
        std::size_t arrived = 0;
    };
    const auto gate = std::make_shared<Gate>();
    for (std::size_t i = 0; i < threads; ++i)
        boost::asio::post(pool, [gate, threads, name] {
            pthread_setname_np(pthread_self(), name);
            std::unique_lock<std::mutex> lock(gate->mutex);
            if (++gate->arrived == threads) gate->all.notify_all();
            gate->all.wait(lock, [&] { return gate->arrived == threads; });
        });
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->all.wait(lock, [&] { return gate->arrived == threads; });
}

// A silent tick is a few microseconds: a quarter of the turn threads keep up
// with every conversation's, and fewer threads are woken for them.
std::size_t QuickThreads(std::size_t turnThreads) { return std::max<std::size_t>(1, turnThreads / 4); }

}  // namespace

std::size_t Hub::TokenHash::operator()(const std::string& token) const { return std::hash<std::string>{}(key + token); }

bool Hub::TokenEqual::operator()(const std::string& a, const std::string& b) const { return ConstantTimeEqual(a, b); }

Hub::Hub(boost::asio::io_context& io, const Limits& limits, Log& log, std::size_t turnThreads,
         std::size_t builderThreads, store::Store* store, const store::JournalOptions& journalOptions,
         const std::string& owner)
    : io(io),
      limits(limits),
      contentIdentity(kova::tool::ContentIdentity(limits.content)),
      log(log),
      quick(QuickThreads(turnThreads)),
      turns(turnThreads ? turnThreads : 1),
      builders(builderThreads ? builderThreads : 1),
      conversations(0, TokenHash{DrawToken()}) {
    // Named, so that top -H and the load benchmark tell turns from builds.
    NameThreads(turns, turnThreads ? turnThreads : 1, "web-turn");
    NameThreads(quick, QuickThreads(turnThreads), "web-quick");
    NameThreads(builders, builderThreads ? builderThreads : 1, "web-build");
    if (!store) return;
    store::JournalHooks hooks;
    hooks.log = [this](std::string_view event, std::string_view fields) { this->log.Event(event, fields); };
    hooks.error = [this] { ++metrics.storeErrors; };
    hooks.committed = [this](std::size_t records) {
        ++metrics.storeCommits;
        metrics.storeRecords += records;
    };
    hooks.lost = [this](const std::string& token) { Lost(token); };
    journal = std::make_unique<store::Journal>(*store, owner, journalOptions, std::move(hooks));
}

Hub::~Hub() {
    builders.stop();
    builders.join();
    // Every conversation has ended: nothing waits on a timer. A lane moves
    // between the two pools, so neither is joined while one has work. Not
    // waited for again once a pool is joined: the journal's last saves still
    // post to their lanes, whose drains a joined pool never runs (it lets go
    // of them when it is destroyed), and a wait for those would never end.
    lanes.WaitIdle();
    quick.join();
    turns.join();
    journal.reset();  // writes what the last turns left
}

Hub::Opened Hub::Open(const std::string& token, bool create, const std::string& address,
                      const std::shared_ptr<Peer>& peer, std::shared_ptr<Conversation>& conversation, Retry* retry) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (closed) return Opened::Full;
        const auto found = conversations.find(token);
        if (!create && found != conversations.end()) {
            conversation = found->second;
        } else if (!create && !journal) {
            return Opened::Expired;
        } else if (!create) {
            // Perhaps a conversation of an earlier run, or of another process:
            // it takes a place while it is looked for, and gives it back if
            // it is not found or has ended. A restart brings every page back
            // at once, so resumes keep to the limits of new conversations,
            // waiting their turn for a build; a refused page is told to keep
            // its token and come back.
            if (retry) retry->later = true;
            if (open >= limits.maxConversations) {
                metrics.Refused(Refusal::Full);
                log.Event("refused", "reason=full resume=1 address=" + LogValue(address));
                return Opened::Full;
            }
            std::size_t& mine = perAddress[address];
            if (mine >= limits.maxPerAddress) {
                metrics.Refused(Refusal::PerAddress);
                log.Event("refused", "reason=per_address resume=1 address=" + LogValue(address));
                return Opened::PerAddress;
            }
            const auto wait = ReserveBuild(address, Clock::now(), limits.longestResumeWait);
            if (!wait) {
                if (mine == 0) perAddress.erase(address);
                metrics.Refused(Refusal::TooFast);
                log.Event("refused", "reason=too_fast resume=1 address=" + LogValue(address));
                return Opened::TooFast;
            }
            if (retry) retry->later = false;
            ++mine;
            ++open;
            ++metrics.openConversations;
            conversation = std::make_shared<Conversation>(*this, token, address, nextId++, 0);
            conversations.emplace(token, conversation);
            conversation->Attach(peer);
            conversation->Resume(*wait);
            return Opened::Resuming;
        } else {
            // Drawn by the server: already known only if the random source repeats itself.
            if (found != conversations.end()) return Opened::Full;
            if (open >= limits.maxConversations) {
                metrics.Refused(Refusal::Full);
                log.Event("refused", "reason=full address=" + LogValue(address));
                return Opened::Full;
            }
            std::size_t& mine = perAddress[address];
            if (mine >= limits.maxPerAddress) {
                metrics.Refused(Refusal::PerAddress);
                log.Event("refused", "reason=per_address address=" + LogValue(address));
                return Opened::PerAddress;
            }
            if (!TakeBuild(address, Clock::now())) {
                if (mine == 0) perAddress.erase(address);
                metrics.Refused(Refusal::TooFast);
                log.Event("refused", "reason=too_fast address=" + LogValue(address));
                return Opened::TooFast;
            }
            ++mine;
            ++open;
            ++metrics.openConversations;
            ++metrics.conversationsOpened;
            conversation = std::make_shared<Conversation>(*this, token, address, nextId++,
                                                          limits.fixedSeed ? *limits.fixedSeed : DrawSeed());
            conversations.emplace(token, conversation);
            conversation->Attach(peer);
            conversation->Start();
            return Opened::Created;
        }
    }
    // A phone that changed networks comes back from another address: allowed, and worth a line.
    if (conversation->Address() != address)
        log.Event("reattached", "conversation=" + std::to_string(conversation->Id()) + " address=" + LogValue(address) +
                                    " first=" + LogValue(conversation->Address()));
    conversation->Attach(peer);
    return Opened::Attached;
}

Hub::Bucket& Hub::Refilled(const std::string& address, Clock::time_point now) {
    const double burst = static_cast<double>(std::max<std::size_t>(1, limits.buildBurst));
    const auto [at, fresh] = builds.try_emplace(address, Bucket{burst, now});
    Bucket& bucket = at->second;
    if (!fresh) {
        const double refill = std::chrono::duration<double>(now - bucket.last).count() * limits.buildsPerSecond;
        bucket.tokens = std::min(burst, bucket.tokens + refill);
        bucket.last = now;
    }
    return bucket;
}

// Builds reserved by waiting resumes leave the bucket below zero, so that a
// new conversation waits behind them too.
bool Hub::TakeBuild(const std::string& address, Clock::time_point now) {
    Bucket& bucket = Refilled(address, now);
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

std::optional<Clock::duration> Hub::ReserveBuild(const std::string& address, Clock::time_point now,
                                                 Clock::duration longest) {
    Bucket& bucket = Refilled(address, now);
    const auto wait = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(0.0, 1 - bucket.tokens) / limits.buildsPerSecond));
    if (wait > longest) return std::nullopt;
    bucket.tokens -= 1;
    return wait;
}

void Hub::ReleaseSlot(const std::string& address, bool counted) {
    const std::lock_guard<std::mutex> lock(mutex);
    --open;
    --metrics.openConversations;
    if (!counted) return;
    if (const auto found = perAddress.find(address); found != perAddress.end() && --found->second == 0)
        perAddress.erase(found);
}

void Hub::ReleaseAddress(const std::string& address) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = perAddress.find(address); found != perAddress.end() && --found->second == 0)
        perAddress.erase(found);
}

void Hub::ClaimAddress(const std::string& address) {
    const std::lock_guard<std::mutex> lock(mutex);
    ++perAddress[address];
}

void Hub::Forget(const std::string& token) {
    const std::lock_guard<std::mutex> lock(mutex);
    conversations.erase(token);
}

void Hub::Lost(const std::string& token) {
    std::shared_ptr<Conversation> conversation;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = conversations.find(token);
        if (found == conversations.end()) return;
        conversation = found->second;
    }
    conversation->Lose();
}

// Only the conversations whose idle check may be due get one: with 20,000
// open, a post to each every second costs more than the checks.
void Hub::Sweep() {
    const Clock::time_point now = Clock::now();
    std::vector<std::shared_ptr<Conversation>> due;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : conversations)
            if (entry.second->IdleCheckDue(now)) due.push_back(entry.second);
    }
    {
        // A bucket that has filled up again is the same as none.
        const std::lock_guard<std::mutex> lock(mutex);
        const double burst = static_cast<double>(std::max<std::size_t>(1, limits.buildBurst));
        for (auto at = builds.begin(); at != builds.end();) {
            const double refill = std::chrono::duration<double>(now - at->second.last).count() * limits.buildsPerSecond;
            at = at->second.tokens + refill >= burst ? builds.erase(at) : std::next(at);
        }
    }
    for (const auto& conversation : due) conversation->CheckIdle(now);
}

void Hub::Shutdown() {
    std::vector<std::shared_ptr<Conversation>> all;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        for (const auto& entry : conversations) all.push_back(entry.second);
    }
    builders.stop();
    for (const auto& conversation : all) conversation->Shutdown();
}

}  // namespace web
