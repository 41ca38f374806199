/*
 * Keeps a conversation's events in order and turns them, and the waiting lines, into text and
 * back. AddTick and AddEvent append to the record, and Script unrolls it into one entry per tick.
 * The encoders write one item per line with tabs between fields, which works because Escape leaves
 * no bare tab or newline inside a text. The decoders split on those same separators before they
 * unescape, and throw on the first malformed item.
 */
#include "ConversationRecord.h"

#include <charconv>
#include <stdexcept>

namespace store {

namespace {

// Engine text is single bytes: anything outside printable ASCII, and '%',
// is written as %HH so that the text fits any database's text column.
// The store's writer encodes every record it writes: runs of plain text go
// in whole.
void Escape(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Start of the plain run not yet copied. For "hi%" the run "hi" is copied at i = 2, "%25"
    // follows, and plain becomes 3, so the last append adds nothing.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f && byte != '%') continue;
        out.append(text, plain, i - plain);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
        plain = i + 1;
    }
    out.append(text, plain);
}

// Takes lower-case digits too, though Escape writes upper case. -1 marks any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape cut short by the end of the text counts as malformed, just like a bad digit.
        // "%E9" gives 14 * 16 + 9 = 233, the byte 0xE9.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) throw std::runtime_error("a malformed escape in a stored line");
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// A final newline starts no further line, so "a\nb\n" gives two calls and an empty text none. An
// empty line in the middle is passed on, and both decoders refuse it.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        each(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// A field of an event line: engine text, page text and a number, each
// escaped, separated by tabs (which Escape never leaves bare).
std::vector<std::string_view> Fields(std::string_view text) {
    // The views point into the caller's text and must not outlive it. There is always at least one
    // field, and a trailing tab adds an empty one, so callers can check for an exact count.
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = text.find('\t');
        fields.push_back(text.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        text.remove_prefix(tab + 1);
    }
}

long long Number(std::string_view text) {
    long long value = 0;
    // from_chars takes a minus sign, so the default id of -1 survives the round trip. Empty text,
    // an overflow or leftover characters as in "12x" all throw.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error("a malformed number in a stored conversation");
    return value;
}

void Line(std::string& out, std::string_view text, std::string_view shown, long long id) {
    Escape(out, text);
    out += '\t';
    Escape(out, shown);
    out += '\t';
    out += std::to_string(id);
}

}  // namespace

// Silent ticks in a row share one event: three of them give a single Silent with count 3. Any
// other event in between starts a new run, which keeps its place in the order. For an empty input,
// `shown` and `id` are not kept.
void ConversationRecord::AddTick(std::string_view input, std::string_view shown, long long id) {
    ++ticks;
    if (!input.empty()) {
        events.push_back({Event::Line, std::string(input), std::string(shown), id, 1});
    } else if (!events.empty() && events.back().kind == Event::Silent) {
        ++events.back().count;
    } else {
        events.push_back({Event::Silent, {}, {}, -1, 1});
    }
}

// Does not touch `ticks`, so Line and Silent events belong in AddTick; otherwise the count and the
// length of Script would part.
void ConversationRecord::AddEvent(Event::Kind kind, std::string_view shown, long long id) {
    events.push_back({kind, {}, std::string(shown), id, 1});
}

std::vector<std::string> ConversationRecord::Script() const {
    std::vector<std::string> script;
    // Only a size hint; the length of the result comes from the events. A line "hi" followed by a
    // Silent of count 2 gives "hi", "", "".
    script.reserve(static_cast<std::size_t>(ticks));
    for (const Event& event : events) {
        if (event.kind == Event::Line) script.push_back(event.text);
        if (event.kind == Event::Silent) script.insert(script.end(), static_cast<std::size_t>(event.count), {});
    }
    return script;
}

std::string EncodeEvents(const std::vector<Event>& events) {
    std::string out;
    std::size_t size = 0;
    // 24 covers the kind, two tabs, the newline and up to 20 characters of id. Escapes can outgrow
    // the estimate, and the string then simply grows.
    for (const Event& event : events) size += 24 + event.text.size() + event.shown.size();
    out.reserve(size);
    for (const Event& event : events) {
        // The enum's letters are the stored format, so changing one would make existing records
        // unreadable. Three silent ticks are written as "S3", a pause as just "Z".
        out += static_cast<char>(event.kind);
        if (event.kind == Event::Line || event.kind == Event::Late) Line(out, event.text, event.shown, event.id);
        if (event.kind == Event::Silent) out += std::to_string(event.count);
        out += '\n';
    }
    return out;
}

std::vector<Event> DecodeEvents(std::string_view text) {
    std::vector<Event> events;
    ForEachLine(text, [&](std::string_view line) {
        if (line.empty()) throw std::runtime_error("an empty event in a stored conversation");
        const std::string_view rest = line.substr(1);
        switch (line[0]) {
            case Event::Play:
            case Event::Pause:
            case Event::Resume:
            case Event::Crossed:
                if (!rest.empty()) throw std::runtime_error("a malformed event in a stored conversation");
                events.push_back({static_cast<Event::Kind>(line[0]), {}, {}, -1, 1});
                break;
            case Event::Line:
            case Event::Late: {
                const std::vector<std::string_view> fields = Fields(rest);
                // A Line must have text because a tick without any is stored as Silent. A Late may
                // lack it, as AddEvent sets none.
                if (fields.size() != 3 || (line[0] == Event::Line && fields[0].empty()))
                    throw std::runtime_error("a malformed line in a stored conversation");
                events.push_back({static_cast<Event::Kind>(line[0]), Unescape(fields[0]), Unescape(fields[1]),
                                  Number(fields[2]), 1});
                break;
            }
            case Event::Silent: {
                int count = 0;
                const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), count);
                // A run holds at least one tick, so zero and negative counts are refused along
                // with bad digits and overflow.
                if (error != std::errc() || end != rest.data() + rest.size() || count < 1)
                    throw std::runtime_error("a malformed count of silent ticks in a stored conversation");
                events.push_back({Event::Silent, {}, {}, -1, count});
                break;
            }
            default:
                throw std::runtime_error("an unknown event in a stored conversation");
        }
    });
    return events;
}

std::string EncodeLines(const std::vector<WaitingLine>& lines) {
    std::string out;
    for (const WaitingLine& line : lines) {
        // The same three fields as in an event line, but with no kind letter in front, so the two
        // formats cannot be decoded by each other's function.
        Line(out, line.text, line.shown, line.id);
        out += '\n';
    }
    return out;
}

std::vector<WaitingLine> DecodeLines(std::string_view text) {
    std::vector<WaitingLine> lines;
    ForEachLine(text, [&](std::string_view line) {
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() != 3) throw std::runtime_error("a malformed waiting line in a stored conversation");
        lines.push_back({Unescape(fields[0]), Unescape(fields[1]), Number(fields[2])});
    });
    return lines;
}

}  // namespace store
