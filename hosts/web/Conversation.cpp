#include "Conversation.h"

#include <algorithm>
#include <cstdio>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include <Journal.h>
#include <kova/DataInterface.h>
#include <kova/GameInfo.h>
#include <kova/Kova.h>
#include <kova/KovaEngine.h>

#include "Hub.h"
#include "LinkParser.h"
#include "Log.h"
#include "Text.h"
#include "TraceSnapshot.h"

using namespace kova;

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
      lane(std::make_shared<Lane>(hub.quick, hub.turns, hub.lanes)),
      timer(hub.quick),
      lastActivity(Clock::now()) {
    record.token = this->token;
    record.seed = seed;
    record.content = hub.contentIdentity;
    record.created = store::UnixNow();
    NoteIdle();
}

Conversation::~Conversation() = default;

void Conversation::Start() {
    hub.log.Event("opened", "conversation=" + std::to_string(id) + " address=" + LogValue(address) +
                                " seed=" + std::to_string(seed));
    asio::post(hub.builders, [self = shared_from_this()] {
        auto built = std::make_unique<Mind>(self->seed, self->hub.limits.content);
        self->lane->Post([self, built = std::move(built)]() mutable { self->OnBuilt(std::move(built)); });
    });
}

void Conversation::OnBuilt(std::unique_ptr<Mind> built) {
    if (phase != Phase::Loading) return;  // ended while it was being built
    mind = std::move(built);
    summary = std::make_unique<ConversationSummary>(mind->data);
    phase = Phase::Ready;
    OpenTrace();
    // The page learns its token here, and only here: it is what reattaches.
    Save();
    Push({{"type", "ready"}, {"token", token}});
}

// A lease still held elsewhere is waited for a little longer than it lasts:
// the process that held it may have died without giving it back.
void Conversation::Resume(Clock::duration wait) {
    if (wait <= Clock::duration::zero()) {
        TryResume(0);
        return;
    }
    lane->Post([self = shared_from_this(), wait] {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
        self->Push({{"type", "notice"},
                    {"text", "Many conversations are coming back at once: yours goes on in about " +
                                 std::to_string(seconds) + (seconds == 1 ? " second." : " seconds.")}});
        self->timer.expires_after(wait);
        self->timer.async_wait([self](const boost::system::error_code& error) {
            if (!error)
                self->lane->Post([self] {
                    if (!self->forgotten) self->TryResume(0);
                });
        });
    });
}

void Conversation::TryResume(int attempt) {
    asio::post(hub.builders, [self = shared_from_this(), attempt] {
        store::Journal& journal = *self->hub.journal;
        std::optional<store::ConversationRecord> stored;
        bool leased = false;
        std::string failure;
        try {
            stored = journal.GetStore().Load(self->token);
            leased = !stored || !stored->outcome.empty() ||
                     journal.GetStore().TakeLease(self->token, journal.Owner(), journal.Options().leaseTtl);
        } catch (const store::StoreError& error) {
            ++self->hub.metrics.storeErrors;
            failure = error.what();
        }
        // Replayed on another character, the conversation would not be the
        // one the player had: it is left in the store as it was.
        if (stored && !stored->content.empty() && stored->content != self->hub.contentIdentity) {
            self->lane->Post([self, recorded = stored->content] {
                self->hub.log.Event("refused", "reason=content conversation=" + std::to_string(self->id) +
                                                   " recorded=" + recorded + " here=" + self->hub.contentIdentity);
                self->Push({{"type", "refused"}, {"reason", "content"}});
                self->Unload(nullptr);
            });
            return;
        }
        if (!failure.empty()) {
            self->lane->Post([self, failure] {
                self->hub.log.Event("store_error", "resume conversation=" + std::to_string(self->id) + " " + failure);
                self->Push({{"type", "notice"}, {"text", "The conversation cannot be loaded just now."}});
                self->Unload(nullptr);
            });
            return;
        }
        if (!leased) {
            const auto wait = std::chrono::milliseconds(250);
            const int attempts = static_cast<int>(journal.Options().leaseTtl / wait) + 8;
            self->lane->Post([self, attempt, attempts, wait] {
                if (self->forgotten) return;
                if (attempt + 1 >= attempts) {
                    self->hub.log.Event("refused", "reason=leased conversation=" + std::to_string(self->id));
                    self->Push({{"type", "refused"}, {"reason", "elsewhere"}});
                    self->Unload(nullptr);
                    return;
                }
                self->timer.expires_after(wait);
                self->timer.async_wait([self, attempt](const boost::system::error_code& error) {
                    if (!error) self->TryResume(attempt + 1);  // it only hands over to the builders
                });
            });
            return;
        }
        // A finished conversation is shown, not played: its transcript still
        // comes from a mind, built for the replay only.
        std::unique_ptr<Mind> built;
        if (stored) built = std::make_unique<Mind>(stored->seed, self->hub.limits.content);
        // The replay parses every line of the conversation again.
        self->lane->Post(
            [self, built = std::move(built), stored = std::move(stored)]() mutable {
                if (!stored) {
                    self->Push({{"type", "expired"}});
                    self->Unload(nullptr);
                    return;
                }
                self->OnResumed(std::move(built), *stored);
            },
            true);
    });
}

// Plays the stored ticks through the same steps as the live ones, so that
// the mind, the transcript and the pacing come out as they were.
void Conversation::OnResumed(std::unique_ptr<Mind> built, const store::ConversationRecord& stored) {
    if (phase != Phase::Loading || forgotten) return;
    replaying = true;
    seed = stored.seed;
    record = {};
    record.token = token;
    record.seed = stored.seed;
    record.content = hub.contentIdentity;
    record.created = stored.created;
    myName = stored.me;
    partnerName = stored.partner;
    partnerRole = stored.role;
    played = std::chrono::milliseconds(stored.playedMs);
    mind = std::move(built);
    summary = std::make_unique<ConversationSummary>(mind->data);
    phase = Phase::Ready;
    OpenTrace();
    const Clock::time_point now = Clock::now();
    playingSince = now;
    bool crossed = false;
    for (const store::Event& event : stored.events) {
        if (phase == Phase::Ended && event.kind != store::Event::Late) break;
        switch (event.kind) {
            case store::Event::Play:
                BeginPlay();
                break;
            case store::Event::Pause:
                OnPause();
                break;
            case store::Event::Resume:
                OnResume();
                break;
            case store::Event::Crossed:
                crossed = true;
                break;
            case store::Event::Line:
                kova::StoreText(turnState.input, event.text.c_str());
                input = Sent{event.shown, event.id, now};
                phase = Phase::Playing;
                Step(now, crossed);
                crossed = false;
                break;
            case store::Event::Silent:
                for (int i = 0; i < event.count && phase != Phase::Ended; ++i) {
                    phase = Phase::Playing;
                    Step(now, crossed);
                    crossed = false;
                }
                break;
            case store::Event::Late:
                AddLate(event.shown, event.id);
                break;
        }
    }
    if (!stored.outcome.empty()) {
        if (phase != Phase::Ended) Finish(Outcome::Quit);  // quit or timed out: no tick shows it
        outcome = stored.outcome;
        if (!stored.ending.empty()) ending = json::parse(stored.ending, nullptr, false);
    }
    replaying = false;
    ++hub.metrics.conversationsResumed;
    if (phase == Phase::Ended) {
        if (hub.journal) hub.journal->Release(token);
    } else {
        for (const store::WaitingLine& line : stored.waiting) {
            lines.Push(line.text.c_str());
            waiting.push_back({line.shown, line.id, now});
        }
        // A line sent while paused goes on, as it did when it was sent.
        if (phase == Phase::Paused && !lines.Empty()) phase = Phase::Playing;
        record.waiting = stored.waiting;
        record.updated = stored.updated;
    }
    if (record.ticks != stored.ticks)
        hub.log.Event("store_error", "conversation=" + std::to_string(id) + " replayed " +
                                         std::to_string(record.ticks) + " of " + std::to_string(stored.ticks) +
                                         " stored ticks");
    hub.log.Event("resumed", "conversation=" + std::to_string(id) + " address=" + address + " seed=" +
                                 std::to_string(seed) + " ticks=" + std::to_string(ticks) + " phase=" + PhaseName());
    lastActivity = Clock::now();
    lastTick = lastActivity;
    playingSince = lastActivity;
    SendSnapshot();
    if (phase == Phase::Playing) Schedule(lastTick + Scaled(lines.Empty() ? period : ChatPacing::kSendMs));
}

void Conversation::Lose() {
    lane->Post([self = shared_from_this()] {
        if (self->forgotten) return;
        self->hub.log.Event("lost", "conversation=" + std::to_string(self->id) + " reason=taken_over");
        self->Push({{"type", "replaced"}});
        self->Unload(nullptr);
    });
}

// Lets go of a conversation without ending it: the store keeps it for a
// later page, here or in another process.
void Conversation::Unload(const char* notice) {
    ++timerGeneration;
    timer.cancel();
    if (notice) Push({{"type", "notice"}, {"text", notice}});
    if (phase != Phase::Ended && phase != Phase::Loading) Save();
    summary.reset();
    mind.reset();
    trace.reset();
    phase = Phase::Ended;
    if (holdsSlot) {
        holdsSlot = false;
        hub.ReleaseSlot(address, countsForAddress);
        countsForAddress = false;
    }
    if (hub.journal) hub.journal->Release(token);
    if (peer) {
        // Whatever waits for its write is shown now: the page goes away.
        for (Held& message : held) peer->Send(std::move(message.message), message.due);
        held.clear();
    }
    Forget();
}

// The record goes to the store; until it is written, whatever the page would
// see of it waits (a player's line is never shown before it is durable).
void Conversation::Save() {
    if (!hub.journal || replaying) return;
    record.me = myName;
    record.partner = partnerName;
    record.role = partnerRole;
    record.outcome = outcome;
    record.ending = ending.is_null() ? std::string() : ending.dump();
    const Clock::duration playing = phase == Phase::Playing ? Clock::now() - playingSince : Clock::duration{};
    record.playedMs = std::chrono::duration_cast<std::chrono::milliseconds>(played + playing).count();
    record.updated = store::UnixNow();
    record.waiting.clear();
    const auto keep = [&](const Sent& sent, const char* text) {
        record.waiting.push_back({text, sent.shown, sent.id});
    };
    // The line in the turn state is on its way into the current tick, which
    // records it; the others wait in the queue, in the same order as `waiting`.
    for (std::size_t i = 0; i < lines.Size() && i < waiting.size(); ++i) keep(waiting[i], lines.At(i));
    const std::uint64_t save = ++saves;
    for (Held& message : held)
        if (message.save == 0) message.save = save;
    hub.journal->Save(
        record, [self = shared_from_this(), save](bool) { self->lane->Post([self, save] { self->Release(save); }); });
}

void Conversation::Release(std::uint64_t save) {
    durableSave = std::max(durableSave, save);
    std::size_t shown = 0;
    while (shown < held.size() && held[shown].save != 0 && held[shown].save <= durableSave) ++shown;
    if (shown == 0) return;
    // What a tick said goes to the page in one hand-over, as without a store.
    if (peer) {
        std::vector<Peer::Message> messages;
        messages.reserve(shown);
        for (std::size_t i = 0; i < shown; ++i) messages.push_back({std::move(held[i].message), held[i].due});
        peer->SendAll(std::move(messages));
    }
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(shown));
}

void Conversation::Attach(std::shared_ptr<Peer> page) {
    lane->Post([self = shared_from_this(), page = std::move(page)] {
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
        self->NoteIdle();
        self->SendSnapshot();
        if (self->forgotten) self->peer->Close();
    });
}

void Conversation::Detach(const Peer* page) {
    lane->Post([self = shared_from_this(), page] {
        if (self->peer.get() != page) return;
        self->peer.reset();
        self->lastActivity = self->detachedAt = Clock::now();
        self->NoteIdle();  // the grace for the address starts
        // Only a live conversation waits for its page to come back.
        if (self->phase == Phase::Ended) self->Forget();
    });
}

void Conversation::Receive(const Peer* from, json message) {
    lane->Post([self = shared_from_this(), from, message = std::move(message)] {
        if (self->peer.get() != from) return;
        self->lastActivity = Clock::now();
        self->NoteIdle();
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
    holding = hub.journal != nullptr;
    BeginPlay();
    holding = false;
    Save();
    Schedule(Clock::now() + Scaled(ChatPacing::kStartMs));
}

void Conversation::BeginPlay() {
    record.AddEvent(store::Event::Play);
    phase = Phase::Playing;
    playingSince = Clock::now();
    Push({{"type", "playing"}, {"me", myName}, {"partner", partnerName}, {"partnerRole", partnerRole}});
    Append({Who::System, "IM connection established.", {}});
    period = ChatPacing::kStartMs;
}

// A line that crossed the ending on its way was still said: it goes in
// before the connection closed, though he never reads it.
void Conversation::AddLate(const std::string& shown, long long lineId) {
    record.AddEvent(store::Event::Late, shown, lineId);
    transcript.insert(transcript.end() - 1, Entry{Who::Player, shown, {}, lineId});
    json line = {{"type", "line"}, {"who", "player"}, {"text", shown}, {"late", true}};
    if (lineId >= 0) line["id"] = lineId;
    Push(line);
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
        holding = hub.journal != nullptr;
        AddLate(shown, number);
        holding = false;
        Save();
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
    Save();  // a line sent is kept, though it waits for its tick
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
    record.AddEvent(store::Event::Pause);
    holding = hub.journal != nullptr && !replaying;
    TellTyping(false);  // nobody types while the chat is paused
    Push({{"type", "paused"}});
    Append({Who::System, "Paused. Send a string to unpause...", {}});
    holding = false;
    Save();
}

void Conversation::OnResume() {
    if (phase != Phase::Paused) return;
    record.AddEvent(store::Event::Resume);
    phase = Phase::Playing;
    playingSince = Clock::now();
    Push({{"type", "resumed"}});
    Save();
    if (!replaying) Schedule(Clock::now() + Scaled(period));
}

void Conversation::Schedule(Clock::time_point at) {
    const std::uint64_t generation = ++timerGeneration;
    timer.expires_at(at);
    timer.async_wait([self = shared_from_this(), generation, at](const boost::system::error_code& error) {
        if (error) return;
        self->lane->Post([self, generation, at] {
            if (generation == self->timerGeneration) self->TimedTick(at);
        });
    });
}

// Lateness is taken where the tick starts, on the pool that runs it.
void Conversation::TimedTick(Clock::time_point due) {
    const bool parses = Parses();
    if (parses && !lane->OnHeavy()) {
        lane->Hop([self = shared_from_this(), due] { self->TimedTick(due); });
        return;
    }
    const double late = Seconds(Clock::now() - due);
    hub.metrics.tickLateness.Observe(late);
    if (parses) hub.metrics.lineTickLateness.Observe(late);
    Tick(due);
}

// Whether the next tick may parse: a line of the player's on its way, one the
// link still holds (his own last reply is read back first, so a line can wait
// through an iteration), or that reply itself, which he hears as he said it.
bool Conversation::Parses() const {
    return !lines.Empty() || turnState.input[0] != 0 || turnState.reply[0] != 0 ||
           (mind && mind->link.HasWaitingLine());
}

void Conversation::TellTyping(bool on) {
    if (on == typing) return;
    typing = on;
    PushText(typing ? R"({"on":true,"type":"typing"})" : R"({"on":false,"type":"typing"})");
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
    if (Parses() && !lane->OnHeavy()) {
        // Next on this lane, so that nothing of the conversation's overtakes it.
        lane->Hop([self = shared_from_this(), due] { self->Tick(due); });
        return;
    }
    ++timerGeneration;
    lastTick = Clock::now();
    // A reply written before he read a line the player has already sent
    // crossed it: the page marks it so.
    const Sent* unread = input ? &*input : waiting.empty() ? nullptr : &waiting.front();
    const bool crossed = turnState.reply[0] && unread && unread->at > replyWritten;
    TakeLine();
    holding = hub.journal != nullptr;
    batching = true;
    Step(due, crossed);
    holding = false;
    Save();
    batching = false;
    SendOutbox();
    if (phase == Phase::Playing) Schedule(lastTick + Scaled(period));
}

// One tick with the line in turnState.input: what a live tick and a replayed
// one share, so that both leave the same mind and the same transcript.
void Conversation::Step(Clock::time_point due, bool crossed) {
    if (crossed) record.AddEvent(store::Event::Crossed);
    record.AddTick(turnState.input, input ? input->shown : std::string(), input ? input->id : -1);
    summary->BeforeTick(mind->link, turnState);
    const std::uint64_t backstops = trace ? lp_time_backstops() : 0;
    const Clock::time_point start = Clock::now();
    const ChatTurnResult turn = RunChatTurn(mind->engine, mind->data, mind->link, turnState);
    if (!replaying) {
        hub.metrics.turnLatency.Observe(Seconds(Clock::now() - start));
        ++hub.metrics.turns;
    }
    ++ticks;
    if (turn.ending != ChatTurnResult::None) {
        // What the player sent was said, even if he never read it.
        if (input) Append({Who::Player, std::move(input->shown), {}, input->id});
        input.reset();
        turnState.input[0] = 0;
        for (Sent& sent : waiting) {
            record.AddEvent(store::Event::Late, sent.shown, sent.id);  // replayed after the ending, as a late line
            Append({Who::Player, std::move(sent.shown), {}, sent.id});
        }
        waiting.clear();
        Append({Who::System, "Connection closed.", {}});
        Finish(turn.ending == ChatTurnResult::Success ? Outcome::Success : Outcome::Failure);
        return;
    }
    summary->AfterTick(mind->data, turn);
    if (trace && turn.iterated) {
        kova::trace::Tick traced =
            kova::trace::TickOf(mind->data, ticks, turn.playerLine, turnState.reply, turnState.emote);
        traced.parserBackstops = static_cast<int>(lp_time_backstops() - backstops);
        const std::string line = kova::trace::TickLine(traced);
        std::fwrite(line.data(), 1, line.size(), trace.get());
        std::fflush(trace.get());
    }
    if (turn.shownReply[0]) {
        TellTyping(false);
        Append({Who::Partner, FromEngine(turn.shownReply), FromEngine(turn.shownEmote), -1, crossed}, due);
    }
    if (turn.playerLine[0]) {
        const std::string shown = input ? std::move(input->shown) : FromEngine(turn.playerLine);
        Append({Who::Player, shown, {}, input ? input->id : -1});
        input.reset();
    }
    if (turn.iterated && !replaying) {
        if (turnState.reply[0]) replyWritten = lastTick;
        const Timer* iteration = mind->data.GetIterationTimer();
        char status[64];
        std::snprintf(status, sizeof status, "Last iteration took %7.5f sec", iteration ? iteration->Seconds() : 0.0);
        // Sent every tick: written directly, in the bytes the JSON library
        // writes for {"type": "status", "text": status} (nothing in it to escape).
        PushText(std::string(R"({"text":")") + status + R"(","type":"status"})");
    }
    period = ChatPacing::NextPeriod(period, turnState.reply);
    TellTyping(turnState.reply[0] != 0);
}

// Written afresh by whichever process drives the conversation now: a resumed
// one's holds the replayed ticks too, as an uninterrupted run's would.
void Conversation::OpenTrace() {
    if (hub.limits.traceDir.empty()) return;
    const std::string path = hub.limits.traceDir + "/" + token + ".trace";
    trace.reset(std::fopen(path.c_str(), "w"));
    if (!trace) {
        hub.log.Event("error", "cannot write the trace " + LogValue(path));
        return;
    }
    const std::string line = kova::trace::CatalogueLine(kova::trace::CatalogueOf(mind->data));
    std::fwrite(line.data(), 1, line.size(), trace.get());
    std::fflush(trace.get());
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
    trace.reset();
    if (holdsSlot) {
        holdsSlot = false;
        hub.ReleaseSlot(address, countsForAddress);
        countsForAddress = false;
    }
    if (replaying) return;
    Save();
    if (hub.journal) hub.journal->Release(token);
    hub.metrics.Ended(result);
    hub.log.Event("ended",
                  "conversation=" + std::to_string(id) + " outcome=" + outcome + " ticks=" + std::to_string(ticks));
    json message = {{"type", "ended"}, {"outcome", outcome}};
    if (!ending.is_null()) message["ending"] = ending;
    Push(message);
    lastActivity = Clock::now();
    NoteIdle();
    // An ended conversation is kept only while a page shows it.
    if (!peer) Forget();
}

void Conversation::SendOutbox() {
    if (outbox.empty()) return;
    if (peer) peer->SendAll(std::move(outbox));
    outbox.clear();
}

void Conversation::Forget() {
    if (forgotten) return;
    forgotten = true;
    hub.Forget(token);
    if (peer) {
        SendOutbox();  // what the tick said goes before the close
        peer->Close();
        peer.reset();
    }
}

// A conversation nobody has looked at for the idle time ends (and an ended
// one is forgotten at once). A page that stays open on a running game keeps
// it: the game ends by itself.
void Conversation::CheckIdle(Clock::time_point now) {
    lane->Post([self = shared_from_this(), now] {
        if (!self->peer && self->countsForAddress && self->holdsSlot &&
            (now - self->detachedAt) * self->hub.limits.timeScale >= self->hub.limits.detachedGrace) {
            self->countsForAddress = false;
            self->hub.ReleaseAddress(self->address);
        }
        self->NoteIdle();
        if (now - self->lastActivity < self->hub.limits.idleTimeout) return;
        if (self->phase == Phase::Ended)
            self->Forget();
        else if (!self->peer && self->hub.journal)
            self->Unload(nullptr);  // the store keeps it for the player's return
        else if (!self->peer || self->phase != Phase::Playing)
            self->Finish(Outcome::Timeout);
    });
}

void Conversation::Shutdown() {
    lane->Post([self = shared_from_this()] {
        if (self->hub.journal && self->phase != Phase::Ended) {
            self->Unload("The server is restarting; the conversation will go on.");
            return;
        }
        if (self->phase != Phase::Ended) self->Finish(Outcome::Shutdown);
        self->Forget();
    });
}

// A snapshot shows the transcript so far: it waits behind anything not yet
// durable, and then stands for it.
void Conversation::SendSnapshot() {
    if (!peer) return;
    if (held.empty())
        peer->Send(Snapshot().dump());
    else
        held.push_back({Snapshot().dump(), {}, saves});
}

void Conversation::Push(const json& message, Clock::time_point due) {
    if (replaying) return;
    PushText(message.dump(), due);
}

void Conversation::PushText(std::string message, Clock::time_point due) {
    if (replaying) return;
    if (holding || !held.empty()) {
        held.push_back({std::move(message), due, holding ? 0 : saves});
        return;
    }
    if (batching && peer)
        outbox.push_back({std::move(message), due});
    else if (peer)
        peer->Send(std::move(message), due);
}

// The earliest moment CheckIdle could act: the idle time from the last
// activity, or sooner the end of a detached page's grace for its address.
// Anything that brings that moment forward calls this (a page going away);
// a value too early only costs a check that finds nothing to do.
void Conversation::NoteIdle() {
    Clock::time_point at = lastActivity + hub.limits.idleTimeout;
    if (!peer && countsForAddress && holdsSlot) {
        // A millisecond early, so that the rounding of the scale never makes it late.
        const auto grace = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::nano>(hub.limits.detachedGrace) / hub.limits.timeScale);
        at = std::min(at, detachedAt + grace - std::chrono::milliseconds(1));
    }
    idleCheckAt.store(at.time_since_epoch().count(), std::memory_order_relaxed);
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
