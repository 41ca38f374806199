#include "Conversation.h"

#include <algorithm>
#include <cstdio>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include <kova/DataInterface.h>
#include <kova/GameInfo.h>
#include <kova/KovaEngine.h>

#include "Hub.h"
#include "Log.h"
#include "Text.h"

namespace web {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

constexpr std::size_t kNameLimit = 32;
// How long after the ending a line still on its way is taken into the transcript.
constexpr int kLateLineMs = 3000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// What the chat window builds behind its splash: the engine, its inspection
// API and a connected chat link.
struct Mind {
    Mind(unsigned int seed, const std::string& content)
        : engine(KovaEngineDef{true, seed, content.c_str()}), data(engine) {
        link.Connect();
    }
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
    hub.log.Event("opened", "conversation=" + std::to_string(id) + " address=" + LogValue(address) +
                                " seed=" + std::to_string(seed));
    asio::post(hub.builders, [self = shared_from_this()] {
        auto built = std::make_unique<Mind>(self->seed, self->hub.limits.content);
        asio::post(self->strand, [self, built = std::move(built)]() mutable { self->OnBuilt(std::move(built)); });
    });
}

void Conversation::OnBuilt(std::unique_ptr<Mind> built) {
    if (phase != Phase::Loading) return;  // ended while it was being built
    mind = std::move(built);
    summary = std::make_unique<ConversationSummary>(mind->data);
    phase = Phase::Ready;
    // The page learns its token here, and only here: it is what reattaches.
    Push({{"type", "ready"}, {"token", token}});
}

void Conversation::Attach(std::shared_ptr<Peer> page) {
    asio::post(strand, [self = shared_from_this(), page = std::move(page)] {
        if (self->peer && self->peer != page) {
            self->peer->Send(json{{"type", "replaced"}}.dump());
            self->peer->Close();
        }
        self->peer = page;
        self->lastActivity = Clock::now();
        if (!self->countsForAddress && self->holdsSlot) {
            self->countsForAddress = true;
            self->hub.ClaimAddress(self->address);
        }
        self->peer->Send(self->Snapshot().dump());
        if (self->forgotten) self->peer->Close();
    });
}

void Conversation::Detach(const Peer* page) {
    asio::post(strand, [self = shared_from_this(), page] {
        if (self->peer.get() != page) return;
        self->peer.reset();
        self->lastActivity = self->detachedAt = Clock::now();
        // Only a live conversation waits for its page to come back.
        if (self->phase == Phase::Ended) self->Forget();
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
        else if (kind == "resume")
            self->OnResume();
        else if (kind == "quit" && self->phase != Phase::Ended)
            self->Finish(Outcome::Quit);
    });
}

Clock::duration Conversation::Scaled(int ms) const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms) /
                                                       hub.limits.timeScale);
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
    partnerRole = name("partnerRole", partnerRole) == "girlfriend" ? "girlfriend" : "boyfriend";
    phase = Phase::Playing;
    playingSince = Clock::now();
    Push({{"type", "playing"}, {"me", myName}, {"partner", partnerName}, {"partnerRole", partnerRole}});
    Append({Who::System, "IM connection established.", {}});
    period = ChatPacing::kStartMs;
    Schedule(Clock::now() + Scaled(ChatPacing::kStartMs));
}

void Conversation::Refuse(const std::string& why) {
    hub.metrics.Refused(Refusal::Flood);
    Push({{"type", "notice"}, {"text", why}});
}

// A send brings the next tick forward as the window's Send does, but a page
// gets at most one turn per kSendMs however fast it sends: lines that come
// quicker wait, in order, for the ticks that follow. Only a pace no typist
// keeps up is refused, and the notice says what to do.
void Conversation::OnLine(const json& message) {
    const auto text = message.find("text");
    if (text == message.end() || !text->is_string()) return;
    const std::string& typed = text->get_ref<const std::string&>();
    long long number = -1;
    if (const auto field = message.find("id"); field != message.end() && field->is_number_integer())
        number = field->get<long long>();
    if (phase == Phase::Ended) {
        // A line that crossed the ending on its way was still said: it goes
        // in before the connection closed, though he never reads it.
        const bool justEnded = !ending.is_null() && Clock::now() - endedAt < Scaled(kLateLineMs);
        if (!justEnded || transcript.empty() || CharacterCount(typed) > kLineLimit) return;
        const std::string shown = LineForPage(typed);
        if (shown.find_first_not_of(' ') == std::string::npos) return;
        transcript.insert(transcript.end() - 1, Entry{Who::Player, shown, {}, number});
        json line = {{"type", "line"}, {"who", "player"}, {"text", shown}, {"late", true}};
        if (number >= 0) line["id"] = number;
        Push(line);
        return;
    }
    if (phase != Phase::Playing && phase != Phase::Paused) return;
    const std::size_t length = CharacterCount(typed);
    if (length > kLineLimit) {
        Refuse("That line is " + std::to_string(length) + " characters long; at most " + std::to_string(kLineLimit) +
               " fit. Shorten it and send it again.");
        return;
    }
    const std::string line = LineForEngine(typed);
    if (line.find_first_not_of(' ') == std::string::npos) return;  // not a line, as in the window
    const Clock::time_point now = Clock::now();
    const double burst = static_cast<double>(hub.limits.lineBurst);
    lineTokens = lineTokensAt == Clock::time_point{}
                     ? burst
                     : std::min(burst, lineTokens + std::chrono::duration<double>(now - lineTokensAt).count() *
                                                        hub.limits.linesPerSecond * hub.limits.timeScale);
    lineTokensAt = now;
    if (lineTokens < 1.0 || lines.Size() >= hub.limits.lineQueue) {
        Refuse("Too fast: that line was not sent. Wait a moment, then send it again.");
        return;
    }
    lineTokens -= 1.0;
    lines.Push(line.c_str());
    waiting.push_back({LineForPage(typed), number, now});
    if (phase == Phase::Paused) {
        playingSince = now;
        Push({{"type", "resumed"}});
    }
    phase = Phase::Playing;
    period = ChatPacing::kSendMs;
    const Clock::time_point earliest = lastTick + Scaled(ChatPacing::kSendMs);
    if (now >= earliest)
        Tick(now);
    else
        Schedule(earliest);
}

void Conversation::OnPause() {
    if (phase != Phase::Playing && phase != Phase::Paused) return;
    if (phase == Phase::Playing) played += Clock::now() - playingSince;
    phase = Phase::Paused;
    ++timerGeneration;
    timer.cancel();
    TellTyping(false);  // nobody types while the chat is paused
    Push({{"type", "paused"}});
    Append({Who::System, "Paused. Send a string to unpause...", {}});
}

void Conversation::OnResume() {
    if (phase != Phase::Paused) return;
    phase = Phase::Playing;
    playingSince = Clock::now();
    Push({{"type", "resumed"}});
    Schedule(Clock::now() + Scaled(period));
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

void Conversation::TellTyping(bool on) {
    if (on == typing) return;
    typing = on;
    Push({{"type", "typing"}, {"on", typing}});
}

// Moves the oldest sent line into the turn state, as the window does; the
// tick that finds the game over takes it whatever the link holds, so that
// the line sent last is the one that tick shows.
bool Conversation::TakeLine() {
    const bool over = mind->data.IsSuccess() || mind->data.IsFailure();
    const bool moved = over ? lines.TakeOldest(turnState) : lines.Feed(mind->link, turnState);
    if (moved && !waiting.empty()) {
        input = std::move(waiting.front());
        waiting.pop_front();
    }
    return moved;
}

void Conversation::Tick(Clock::time_point due) {
    if (!mind || phase != Phase::Playing) return;
    ++timerGeneration;
    lastTick = Clock::now();
    // A reply written before he read a line the player has already sent
    // crossed it: the page marks it so.
    const Sent* unread = input ? &*input : waiting.empty() ? nullptr : &waiting.front();
    const bool crossed = turnState.reply[0] && unread && unread->at > replyWritten;
    TakeLine();
    summary->BeforeTick(mind->link, turnState);
    const Clock::time_point start = Clock::now();
    const ChatTurnResult turn = RunChatTurn(mind->engine, mind->data, mind->link, turnState);
    hub.metrics.turnLatency.Observe(Seconds(Clock::now() - start));
    ++hub.metrics.turns;
    ++ticks;
    if (turn.ending != ChatTurnResult::None) {
        // What the player sent was said, even if he never read it.
        if (input) Append({Who::Player, std::move(input->shown), {}, input->id});
        input.reset();
        turnState.input[0] = 0;
        for (Sent& sent : waiting) Append({Who::Player, std::move(sent.shown), {}, sent.id});
        waiting.clear();
        Append({Who::System, "Connection closed.", {}});
        Finish(turn.ending == ChatTurnResult::Success ? Outcome::Success : Outcome::Failure);
        return;
    }
    summary->AfterTick(mind->data, turn);
    if (turn.shownReply[0]) {
        TellTyping(false);
        Append({Who::Partner, FromEngine(turn.shownReply), FromEngine(turn.shownEmote), -1, crossed}, due);
    }
    if (turn.playerLine[0]) {
        const std::string shown = input ? std::move(input->shown) : FromEngine(turn.playerLine);
        Append({Who::Player, shown, {}, input ? input->id : -1});
        input.reset();
    }
    if (turn.iterated) {
        if (turnState.reply[0]) replyWritten = lastTick;
        const Timer* iteration = mind->data.GetIterationTimer();
        char status[64];
        std::snprintf(status, sizeof status, "Last iteration took %7.5f sec", iteration ? iteration->Seconds() : 0.0);
        Push({{"type", "status"}, {"text", status}});
    }
    period = ChatPacing::NextPeriod(period, turnState.reply);
    TellTyping(turnState.reply[0] != 0);
    Schedule(lastTick + Scaled(period));
}

void Conversation::Append(Entry entry, Clock::time_point due) {
    static constexpr const char* kWho[] = {"system", "player", "partner"};
    json line = {{"type", "line"}, {"who", kWho[static_cast<int>(entry.who)]}, {"text", entry.text}};
    if (entry.who == Who::Partner) line["emote"] = entry.emote;
    if (entry.id >= 0) line["id"] = entry.id;
    if (entry.crossed) line["crossed"] = true;
    transcript.push_back(std::move(entry));
    Push(line, due);
}

void Conversation::Finish(Outcome result) {
    ++timerGeneration;
    timer.cancel();
    const bool live = phase != Phase::Ended;
    if (phase == Phase::Playing) played += Clock::now() - playingSince;
    phase = Phase::Ended;
    typing = false;
    lines.Clear();
    waiting.clear();
    input.reset();
    if (!live) return;
    outcome = OutcomeName(result);
    endedAt = Clock::now();
    if (summary && (result == Outcome::Success || result == Outcome::Failure)) {
        const ConversationSummary::Telling telling{
            ConversationSummary::PartnerFromRole(partnerRole),
            std::chrono::duration_cast<std::chrono::seconds>(played * hub.limits.timeScale).count()};
        const ConversationSummary::Text text =
            result == Outcome::Success ? summary->SuccessText(telling) : summary->FailureText(telling);
        ending = {{"tagline", text.tagline}, {"paragraphs", text.paragraphs}, {"summary", text.summary}};
    }
    summary.reset();
    mind.reset();
    if (holdsSlot) {
        holdsSlot = false;
        hub.ReleaseSlot(address, countsForAddress);
        countsForAddress = false;
    }
    hub.metrics.Ended(result);
    hub.log.Event("ended",
                  "conversation=" + std::to_string(id) + " outcome=" + outcome + " ticks=" + std::to_string(ticks));
    json message = {{"type", "ended"}, {"outcome", outcome}};
    if (!ending.is_null()) message["ending"] = ending;
    Push(message);
    lastActivity = Clock::now();
    // An ended conversation is kept only while a page shows it.
    if (!peer) Forget();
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

// A conversation nobody has looked at for the idle time ends (and an ended
// one is forgotten at once). A page that stays open on a running game keeps
// it: the game ends by itself.
void Conversation::CheckIdle(Clock::time_point now) {
    asio::post(strand, [self = shared_from_this(), now] {
        if (!self->peer && self->countsForAddress && self->holdsSlot &&
            (now - self->detachedAt) * self->hub.limits.timeScale >= self->hub.limits.detachedGrace) {
            self->countsForAddress = false;
            self->hub.ReleaseAddress(self->address);
        }
        if (now - self->lastActivity < self->hub.limits.idleTimeout) return;
        if (self->phase == Phase::Ended)
            self->Forget();
        else if (!self->peer || self->phase != Phase::Playing)
            self->Finish(Outcome::Timeout);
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

json Conversation::Waiting() const {
    json shown = json::array();
    const auto add = [&](const Sent& sent) {
        json line = {{"text", sent.shown}};
        if (sent.id >= 0) line["id"] = sent.id;
        shown.push_back(std::move(line));
    };
    if (input) add(*input);
    for (const Sent& sent : waiting) add(sent);
    return shown;
}

json Conversation::Snapshot() const {
    static constexpr const char* kWho[] = {"system", "player", "partner"};
    json shown = json::array();
    for (const Entry& entry : transcript) {
        json line = {{"who", kWho[static_cast<int>(entry.who)]}, {"text", entry.text}};
        if (entry.who == Who::Partner) line["emote"] = entry.emote;
        if (entry.id >= 0) line["id"] = entry.id;
        if (entry.crossed) line["crossed"] = true;
        shown.push_back(std::move(line));
    }
    json snapshot = {{"type", "state"},        {"phase", PhaseName()},       {"me", myName},
                     {"partner", partnerName}, {"partnerRole", partnerRole}, {"typing", typing},
                     {"transcript", shown},    {"waiting", Waiting()},       {"token", token}};
    if (!outcome.empty()) snapshot["outcome"] = outcome;
    if (!ending.is_null()) snapshot["ending"] = ending;
    return snapshot;
}

}  // namespace web
