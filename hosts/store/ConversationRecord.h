// What is kept of a conversation so that any process can take it up again:
// its seed, its names and every tick in order, each with the line the chat
// link was handed at it. The engine is rebuilt from this by replay, so the
// record holds nothing of the mind itself.
#ifndef STORE_CONVERSATIONRECORD_H
#define STORE_CONVERSATIONRECORD_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct Event {
    enum Kind : char {
        Play = 'P',     // the player pressed Play: the names are set and ticks begin
        Line = 'L',     // one tick that carried `text` (engine bytes) to the link
        Silent = 'S',   // `count` ticks in a row that carried nothing
        Pause = 'Z',    // the player paused
        Resume = 'R',   // and went on without a line
        Crossed = 'C',  // the reply the next tick shows crossed a line of the player's
        Late = 'T',     // a line that reached the conversation just after it ended
    };
    Kind kind = Silent;
    std::string text;   // Line: as the link was handed it
    std::string shown;  // Line, Late: as the page shows it (UTF-8)
    long long id = -1;  // Line, Late: the page's number for it
    int count = 1;
    bool operator==(const Event&) const = default;
};

// A line sent and not yet heard.
struct WaitingLine {
    std::string text;  // engine bytes
    std::string shown;
    long long id = -1;
    bool operator==(const WaitingLine&) const = default;
};

struct ConversationRecord {
    std::string token;
    std::uint32_t seed = 0;
    std::string me = "Alice";  // UTF-8, as the page shows them
    std::string partner = "Bob";
    std::string role = "boyfriend";
    // What the character's content was when it was played (see
    // ContentIdentity): replayed on other content, the mind would differ.
    // Empty in records older than it.
    std::string content;
    std::vector<Event> events;
    std::vector<WaitingLine> waiting;  // lines sent but not yet handed to the link
    std::string outcome;               // "" while the conversation can go on
    std::string ending;                // what the ending page says, as JSON; "" for none
    std::int64_t playedMs = 0;         // time spent playing, pauses left out
    std::int64_t created = 0;          // seconds since the epoch (for the sweep only)
    std::int64_t updated = 0;
    int ticks = 0;

    // One tick; `input` "" for a silent one, else the line with its page form.
    void AddTick(std::string_view input, std::string_view shown = {}, long long id = -1);
    void AddEvent(Event::Kind kind, std::string_view shown = {}, long long id = -1);
    // One entry per tick, "" for a silent one: the chat window's replay script.
    std::vector<std::string> Script() const;
    bool operator==(const ConversationRecord&) const = default;
};

// The events and the waiting lines as text (printable ASCII, one event per
// line), and back. Decode throws std::runtime_error on anything malformed.
std::string EncodeEvents(const std::vector<Event>& events);
std::vector<Event> DecodeEvents(std::string_view text);
std::string EncodeLines(const std::vector<WaitingLine>& lines);
std::vector<WaitingLine> DecodeLines(std::string_view text);

}  // namespace store

#endif
