#include "Conversation.h"

#include <algorithm>
#include <cstdio>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include <kova/DataInterface.h>
#include <kova/GameInfo.h>
#include <kova/KovaEngine.h>

#include "Hub.h"
#include "Text.h"

namespace web {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

constexpr std::size_t kNameLimit = 32;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// What the chat window builds behind its splash: the engine, its inspection
// API and a connected chat link.
struct Mind {
    explicit Mind(unsigned int seed) : engine(KovaEngineDef{true, seed}), data(engine) { link.Connect(); }
    ~Mind() { link.Disconnect(); }
    Mind(const Mind&) = delete;
    Mind& operator=(const Mind&) = delete;
    Mind(Mind&&) = delete;
    Mind& operator=(Mind&&) = delete;
    KovaEngine engine;
    DataInterface data;
    ChatLink link;
};

Conversation::Conversation(Hub& hub, std::string token, std::string address, std::uint64_t id, unsigned int seed)
    : hub(hub),
      token(std::move(token)),
      address(std::move(address)),
      id(id),
      seed(seed),
      strand(asio::make_strand(hub.turns)),
      timer(strand),
      lastActivity(Clock::now()) {}

Conversation::~Conversation() = default;

void Conversation::Start() {
    hub.log.Event("opened",
                  "conversation=" + std::to_string(id) + " address=" + address + " seed=" + std::to_string(seed));
    asio::post(hub.builders, [self = shared_from_this()] {
        auto built = std::make_unique<Mind>(self->seed);
        asio::post(self->strand, [self, built = std::move(built)]() mutable { self->OnBuilt(std::move(built)); });
    });
}

void Conversation::OnBuilt(std::unique_ptr<Mind> built) {
    if (phase != Phase::Loading) return;  // ended while it was being built
    mind = std::move(built);
    phase = Phase::Ready;
    Push({{"type", "ready"}});
}

void Conversation::Attach(std::shared_ptr<Peer> page) {
    asio::post(strand, [self = shared_from_this(), page = std::move(page)] {
        if (self->peer && self->peer != page) {
            self->peer->Send(json{{"type", "replaced"}}.dump());
            self->peer->Close();
        }
        self->peer = page;
        self->lastActivity = Clock::now();
        self->peer->Send(self->Snapshot().dump());
        if (self->forgotten) self->peer->Close();
    });
}

void Conversation::Detach(const Peer* page) {
    asio::post(strand, [self = shared_from_this(), page] {
        if (self->peer.get() != page) return;
        self->peer.reset();
        self->lastActivity = Clock::now();
    });
}

void Conversation::Receive(const Peer* from, json message) {
    asio::post(strand, [self = shared_from_this(), from, message = std::move(message)] {
        if (self->peer.get() != from) return;
        self->lastActivity = Clock::now();
        const auto type = message.find("type");
        if (type == message.end() || !type->is_string()) return;
        const std::string& kind = type->get_ref<const std::string&>();
        if (kind == "play")
            self->OnPlay(message);
        else if (kind == "line")
            self->OnLine(message);
        else if (kind == "pause")
            self->OnPause();
        else if (kind == "quit" && self->phase != Phase::Ended)
            self->Finish(Outcome::Quit);
    });
}

void Conversation::OnPlay(const json& message) {
    if (phase != Phase::Ready) return;
    const auto name = [&](const char* key, const std::string& fallback) {
        const auto field = message.find(key);
        if (field == message.end() || !field->is_string()) return fallback;
        const std::string clean = CleanName(field->get_ref<const std::string&>(), kNameLimit);
        return clean.empty() ? fallback : clean;
    };
    myName = name("me", myName);
    partnerName = name("partner", partnerName);
    phase = Phase::Playing;
    Push({{"type", "playing"}, {"me", myName}, {"partner", partnerName}});
    Append(Who::System, "IM connection established.");
    period = ChatPacing::kStartMs;
    Schedule(Clock::now() + std::chrono::milliseconds(ChatPacing::kStartMs));
}

// A send brings the next tick forward as the window's Send does, but a page
// gets at most one turn per kSendMs however fast it sends: lines that come
// quicker wait, in order, for the ticks that follow.
void Conversation::OnLine(const json& message) {
    if (phase != Phase::Playing && phase != Phase::Paused) return;
    const auto text = message.find("text");
    if (text == message.end() || !text->is_string()) return;
    if (lines.Size() >= hub.limits.lineQueue) {
        hub.metrics.Refused(Refusal::Flood);
        Push({{"type", "notice"}, {"text", "Too fast: that line was not sent."}});
        return;
    }
    lines.Push(LineForEngine(text->get_ref<const std::string&>()).c_str());
    phase = Phase::Playing;
    period = ChatPacing::kSendMs;
    const Clock::time_point now = Clock::now();
    const Clock::time_point earliest = lastTick + std::chrono::milliseconds(ChatPacing::kSendMs);
    if (now >= earliest)
        Tick(now);
    else
        Schedule(earliest);
}

void Conversation::OnPause() {
    if (phase != Phase::Playing && phase != Phase::Paused) return;
    phase = Phase::Paused;
    ++timerGeneration;
    timer.cancel();
    Append(Who::System, "Paused. Send a string to unpause...");
}

void Conversation::Schedule(Clock::time_point at) {
    const std::uint64_t generation = ++timerGeneration;
    timer.expires_at(at);
    timer.async_wait([self = shared_from_this(), generation, at](const boost::system::error_code& error) {
        if (error || generation != self->timerGeneration) return;
        self->hub.metrics.tickLateness.Observe(Seconds(Clock::now() - at));
        self->Tick(at);
    });
}

void Conversation::Tick(Clock::time_point due) {
    if (!mind || phase != Phase::Playing) return;
    ++timerGeneration;
    lastTick = Clock::now();
    lines.Feed(mind->link, turnState);
    const Clock::time_point start = Clock::now();
    const ChatTurnResult turn = RunChatTurn(mind->engine, mind->data, mind->link, turnState);
    hub.metrics.turnLatency.Observe(Seconds(Clock::now() - start));
    ++hub.metrics.turns;
    ++ticks;
    if (turn.ending != ChatTurnResult::None) {
        Append(Who::System, "Connection closed.");
        Finish(turn.ending == ChatTurnResult::Success ? Outcome::Success : Outcome::Failure);
        return;
    }
    if (turn.shownReply[0]) {
        typing = false;
        Append(Who::Partner, FromEngine(turn.shownReply), FromEngine(turn.shownEmote), due);
    }
    if (turn.playerLine[0]) Append(Who::Player, FromEngine(turn.playerLine));
    if (turn.iterated) {
        const Timer* iteration = mind->data.GetIterationTimer();
        char status[64];
        std::snprintf(status, sizeof status, "Last iteration took %7.5f sec", iteration ? iteration->Seconds() : 0.0);
        Push({{"type", "status"}, {"text", status}});
    }
    period = ChatPacing::NextPeriod(period, turnState.reply);
    const bool waiting = turnState.reply[0] != 0;
    if (waiting != typing) {
        typing = waiting;
        Push({{"type", "typing"}, {"on", typing}});
    }
    Schedule(lastTick + std::chrono::milliseconds(period));
}

void Conversation::Append(Who who, std::string text, std::string emote, Clock::time_point due) {
    static constexpr const char* kWho[] = {"system", "player", "partner"};
    json line = {{"type", "line"}, {"who", kWho[static_cast<int>(who)]}, {"text", text}};
    if (who == Who::Partner) line["emote"] = emote;
    transcript.push_back({who, std::move(text), std::move(emote)});
    Push(line, due);
}

void Conversation::Finish(Outcome result) {
    ++timerGeneration;
    timer.cancel();
    const bool live = phase != Phase::Ended;
    phase = Phase::Ended;
    typing = false;
    lines.Clear();
    if (!live) return;
    outcome = OutcomeName(result);
    mind.reset();
    if (holdsSlot) {
        holdsSlot = false;
        hub.ReleaseSlot(address);
    }
    hub.metrics.Ended(result);
    hub.log.Event("ended",
                  "conversation=" + std::to_string(id) + " outcome=" + outcome + " ticks=" + std::to_string(ticks));
    Push({{"type", "ended"}, {"outcome", outcome}});
    lastActivity = Clock::now();
}

void Conversation::Forget() {
    if (forgotten) return;
    forgotten = true;
    hub.Forget(token);
    if (peer) {
        peer->Close();
        peer.reset();
    }
}

// A conversation nobody has looked at for the idle time ends; an ended one
// is kept that long for a reload to show, then forgotten. A page that stays
// open on a running game keeps it: the game ends by itself.
void Conversation::CheckIdle(Clock::time_point now) {
    asio::post(strand, [self = shared_from_this(), now] {
        if (now - self->lastActivity < self->hub.limits.idleTimeout) return;
        if (self->phase == Phase::Ended) {
            self->Forget();
        } else if (!self->peer || self->phase != Phase::Playing) {
            self->Finish(Outcome::Timeout);
            if (!self->peer) self->Forget();
        }
    });
}

void Conversation::Shutdown() {
    asio::post(strand, [self = shared_from_this()] {
        if (self->phase != Phase::Ended) self->Finish(Outcome::Shutdown);
        self->Forget();
    });
}

void Conversation::Push(const json& message, Clock::time_point due) {
    if (peer) peer->Send(message.dump(), due);
}

const char* Conversation::PhaseName() const {
    switch (phase) {
        case Phase::Loading:
            return "loading";
        case Phase::Ready:
            return "ready";
        case Phase::Playing:
            return "playing";
        case Phase::Paused:
            return "paused";
        default:
            return "ended";
    }
}

json Conversation::Snapshot() const {
    static constexpr const char* kWho[] = {"system", "player", "partner"};
    json shown = json::array();
    for (const Entry& entry : transcript) {
        json line = {{"who", kWho[static_cast<int>(entry.who)]}, {"text", entry.text}};
        if (entry.who == Who::Partner) line["emote"] = entry.emote;
        shown.push_back(std::move(line));
    }
    json snapshot = {{"type", "state"},        {"phase", PhaseName()}, {"me", myName},
                     {"partner", partnerName}, {"typing", typing},     {"transcript", shown}};
    if (!outcome.empty()) snapshot["outcome"] = outcome;
    return snapshot;
}

}  // namespace web
