#include "Hub.h"

#include <sys/random.h>

#include <stdexcept>
#include <vector>

namespace web {

unsigned int DrawSeed() {
    unsigned int seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed))
        throw std::runtime_error("the system's random source failed");
    return seed;
}

std::string DrawToken() {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        throw std::runtime_error("the system's random source failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

Hub::Hub(boost::asio::io_context& io, const Limits& limits, Log& log, std::size_t turnThreads,
         std::size_t builderThreads)
    : io(io),
      limits(limits),
      log(log),
      turns(turnThreads ? turnThreads : 1),
      builders(builderThreads ? builderThreads : 1) {}

Hub::~Hub() {
    builders.stop();
    builders.join();
    turns.join();  // every conversation has ended: nothing waits on a timer
}

Hub::Opened Hub::Open(const std::string& token, bool create, const std::string& address,
                      const std::shared_ptr<Peer>& peer, std::shared_ptr<Conversation>& conversation) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (closed) return Opened::Full;
        if (const auto found = conversations.find(token); found != conversations.end()) {
            conversation = found->second;
        } else {
            if (!create) return Opened::Expired;
            if (open >= limits.maxConversations) {
                metrics.Refused(Refusal::Full);
                log.Event("refused", "reason=full address=" + address);
                return Opened::Full;
            }
            std::size_t& mine = perAddress[address];
            if (mine >= limits.maxPerAddress) {
                metrics.Refused(Refusal::PerAddress);
                log.Event("refused", "reason=per_address address=" + address);
                return Opened::PerAddress;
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
    conversation->Attach(peer);
    return Opened::Attached;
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

void Hub::Sweep() {
    std::vector<std::shared_ptr<Conversation>> all;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        all.reserve(conversations.size());
        for (const auto& entry : conversations) all.push_back(entry.second);
    }
    const Clock::time_point now = Clock::now();
    for (const auto& conversation : all) conversation->CheckIdle(now);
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
