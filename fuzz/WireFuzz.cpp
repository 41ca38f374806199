// The game-host link's wire: the input is what the game host sends, through
// one end of a socket pair, with a line of our own after it. Every line must
// become one record, exactly as a plain reading of the protocol gives it, and
// every reply must go out as exactly one well-formed speak line.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <kova/GameInfo.h>
#include <kova/NWNInterface.h>

#include "FuzzCheck.h"
#include "links/NWNWire.h"

using namespace kova;

namespace {

using Clock = std::chrono::steady_clock;

// Far fewer lines than the queue holds, so that nothing may be dropped;
// more lines would only slow the search.
constexpr size_t kMaxLines = 64;
constexpr size_t kMaxReplies = 8;
constexpr auto kPatience = std::chrono::seconds(10);
const std::string kLastLine = "speech#Fuzz#says#the end";

class WireLink final : public NWNInterface {
public:
    bool Adopt(int fd) { return wire->Start(*this, kova::UniqueFd(fd)); }
};

// One connection for the whole run: starting a thread costs more than a
// whole input. Every input ends with a whole line and leaves the queues
// empty, so none carries state into the next.
struct Session {
    Session() {
        int pair[2];
        FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0, "no socket pair");
        peer.Reset(pair[1]);
        FUZZ_CHECK(link.Adopt(pair[0]), "the link did not start: %s", link.FailureMessage().c_str());
    }
    kova::UniqueFd peer;
    WireLink link;
};

struct Event {
    bool speech = false, attack = false;
    std::string speaker, emote, utterance, attacker;
};

// The protocol read plainly: carriage returns and NULs carry nothing, a line
// keeps 255 characters, the event is a prefix, fields end at '#'.
Event Expect(std::string_view raw) {
    std::string line;
    for (const char c : raw)
        if (c != '\r' && c != 0 && line.size() < NWNInterface::kMaxLine) line += c;
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t hash = line.find('#', at);
        fields.push_back(line.substr(at, hash == std::string::npos ? std::string::npos : hash - at));
        if (hash == std::string::npos) break;
        at = hash + 1;
    }
    fields.resize(4);
    Event e;
    if (fields[0].rfind("speech", 0) == 0) {
        e.speech = true;
        e.speaker = fields[1];
        e.emote = fields[2];
        e.utterance = fields[3];
    } else if (fields[0].rfind("attacked-by", 0) == 0) {
        e.attack = true;
        e.attacker = fields[1];
    }
    return e;
}

void CheckRecord(const GameInfo& got, const Event& want, size_t index) {
    FUZZ_CHECK(got.hasSection3 == 0 && got.hasSection4 == 0, "record %zu: a reserved section is set", index);
    FUZZ_CHECK(bool(got.hasSpeech) == want.speech && bool(got.hasAttack) == want.attack,
               "record %zu: speech %d attack %d, expected %d %d", index, got.hasSpeech, got.hasAttack, want.speech,
               want.attack);
    const auto same = [&](const char(&field)[256], const std::string& text, const char* name) {
        FUZZ_CHECK(strnlen(field, sizeof field) < sizeof field, "record %zu: %s is not terminated", index, name);
        FUZZ_CHECK(text == field, "record %zu: %s is \"%s\", expected \"%s\"", index, name, field, text.c_str());
    };
    if (want.speech) {
        same(got.speaker, want.speaker, "speaker");
        same(got.emote, want.emote, "emote");
        same(got.utterance, want.utterance, "utterance");
    }
    if (want.attack) same(got.attacker, want.attacker, "attacker");
}

// What one speak field must become on the wire.
std::string OnTheWire(const char* field, bool last) {
    std::string text(field, strnlen(field, NWNInterface::kMaxLine));
    for (char& c : text)
        if (c == '\n' || c == '\r' || (!last && c == '#')) c = ' ';
    return text;
}

bool ReadLine(int fd, std::string& pending, std::string& line) {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        // libFuzzer's timer signal interrupts waits.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(left)) : 0;
        if (polled < 0 && errno == EINTR) continue;
        if (polled != 1) return false;
        char block[1024];
        const ssize_t n = recv(fd, block, sizeof block, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        pending.append(block, static_cast<size_t>(n));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = fuzz::Bytes(data, size);
    size_t feeds = 0, cut = 0;
    for (; cut < input.size() && feeds < kMaxLines; ++cut)
        if (input[cut] == '\n') ++feeds;
    input = input.substr(0, cut);

    // What the game host sends: the input, the end of its last line, our line.
    std::string stream(input);
    stream += "\n" + kLastLine + "\n";
    std::vector<Event> expected;
    for (size_t at = 0; at < stream.size();) {
        const size_t end = stream.find('\n', at);
        expected.push_back(Expect(std::string_view(stream).substr(at, end - at)));
        at = end + 1;
    }

    static Session session;
    WireLink& link = session.link;
    const int peer = session.peer.Get();
    const uint64_t droppedBefore = link.DroppedEvents();
    for (size_t at = 0; at < stream.size();) {
        const ssize_t sent = send(peer, stream.data() + at, stream.size() - at, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        FUZZ_CHECK(sent > 0, "the link stopped reading");
        at += static_cast<size_t>(sent);
    }

    std::vector<kova::OwnedGameInfo> records;
    const auto deadline = Clock::now() + kPatience;
    while (records.size() < expected.size() && Clock::now() < deadline) {
        GameInfo* info = nullptr;
        if (link.GetInfo(&info) == GameInterface::Ok)
            records.emplace_back(info);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    FUZZ_CHECK(records.size() == expected.size(), "%zu records for %zu lines", records.size(), expected.size());
    FUZZ_CHECK(link.DroppedEvents() == droppedBefore, "records dropped");
    for (size_t i = 0; i < records.size(); ++i) CheckRecord(*records[i], expected[i], i);

    // Replies from the records' fields and one from the raw input, which may
    // hold line feeds and '#'.
    std::vector<kova::OwnedGameInfo> replies;
    for (const auto& r : records) {
        if (!r->hasSpeech || replies.size() == kMaxReplies) continue;
        kova::OwnedGameInfo reply(kova::NewGameInfo());
        reply->hasSpeech = 1;
        kova::StoreText(reply->speaker, "Orvel");
        kova::StoreText(reply->emote, r->speaker);
        kova::StoreText(reply->utterance, r->utterance);
        replies.push_back(std::move(reply));
    }
    kova::OwnedGameInfo raw(kova::NewGameInfo());
    raw->hasSpeech = 1;
    const std::string text(input);
    kova::StoreText(raw->emote, text.c_str());
    kova::StoreText(raw->utterance, text.substr(text.size() / 2).c_str());
    replies.push_back(std::move(raw));

    std::string pending, line;
    for (const auto& reply : replies) {
        FUZZ_CHECK(link.PostInfo(reply.get()) == GameInterface::Ok, "a reply was not sent");
        FUZZ_CHECK(ReadLine(peer, pending, line), "no speak line for a reply");
        const std::string emote =
            std::strncmp(reply->emote, "says", sizeof reply->emote) == 0 ? "" : OnTheWire(reply->emote, false);
        const std::string want = "speak!#" + emote + "#" + OnTheWire(reply->utterance, true);
        FUZZ_CHECK(line == want, "sent \"%s\", expected \"%s\"", line.c_str(), want.c_str());
        GameInfo* echo = nullptr;
        FUZZ_CHECK(link.GetInfo(&echo) == GameInterface::Ok && echo && echo->hasSpeech, "no echo");
        kova::ReleaseGameInfo(echo);
    }

    GameInfo* left = nullptr;
    FUZZ_CHECK(link.GetInfo(&left) == GameInterface::NoInfo && pending.empty(), "the input left something behind");
    FUZZ_CHECK(link.IsListening(), "the connection ended: %s", link.FailureMessage().c_str());
    return 0;
}
