/*
 * Builds the text of a comparison of two traces, piece by piece, in one string that every helper
 * appends to. DiffReport drives it: a match ends the report after one line, otherwise it goes from
 * structure and names to the first divergence, the changed lines and a table of features. The
 * comparison arrives already made; the traces themselves are read again only for tick texts and
 * catalogue names. Player's lines, replies and compared values pass through Printable on the way,
 * so a stray control byte in them cannot disturb the layout.
 */
#include "DiffReport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace kova::trace {

// A text as a terminal can show it: bytes that are not UTF-8 and control
// characters as \xNN, so that lines differing only in them show the difference.
std::string Printable(const std::string& text) {
    // Judged once for the whole text: a single invalid sequence makes every byte from 0x80 up
    // print as an escape, so a lone 0xe9 shows as \xe9.
    const bool utf8 = IsValidUtf8(text);
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || (!utf8 && c >= 0x80)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// Tries a stack buffer first and formats a second time only for longer text, so nothing is cut.
// The attribute has the compiler check the arguments from the third on against the format.
[[gnu::format(printf, 2, 3)]] void Append(std::string& out, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A negative result is a formatting error; the report goes on without this piece.
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
        return;
    }
    // One byte more than the text, because vsnprintf also writes a terminator, which pop_back
    // removes below. A text of 1023 characters still fits the buffer; one of 1024 comes here.
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again.
    va_start(args, format);
    std::vsnprintf(longer.data(), longer.size(), format, args);
    va_end(args);
    longer.pop_back();
    out += longer;
}

// A value of the table: "" stands out where nothing would not.
std::string Value(const std::string& text) { return text.empty() ? "\"\"" : Printable(text); }

std::string ReplyText(const Tick& tick) {
    std::string text = tick.reply.empty() ? "(no reply)" : Printable(tick.reply);
    if (!tick.emote.empty()) text += " (" + Printable(tick.emote) + ")";
    return text;
}

// The result points into the trace's own ticks and is null when no tick has that number, which
// callers must check.
const Tick* TickNumbered(const Trace& trace, int tick) {
    for (const Tick& t : trace.ticks)
        if (t.tick == tick) return &t;
    return nullptr;
}

// Each tick's line of A, then of B, aligned under each other.
void ChangedLines(std::string& out, const Trace& a, const Trace& b, const std::vector<int>& ticks, const char* title,
                  std::string (*line)(const Tick&), const PlacesOfReply& places = {}) {
    if (ticks.empty()) return;
    Append(out, "\n%s (%zu):\n", title, ticks.size());
    for (const int tick : ticks) {
        const Tick* x = TickNumbered(a, tick);
        const Tick* y = TickNumbered(b, tick);
        if (!x || !y) continue;
        // The label before A takes 13 columns with a four-digit tick, the same as the blanks
        // before B, so the two texts line up.
        Append(out, "  tick %4d  A: %s%s\n", tick, line(*x).c_str(), places ? places(a, *x).c_str() : "");
        Append(out, "             B: %s%s\n", line(*y).c_str(), places ? places(b, *y).c_str() : "");
    }
}

std::string PlayerText(const Tick& tick) { return tick.player.empty() ? "(silent)" : Printable(tick.player); }

void Names(std::string& out, const char* title, const std::vector<std::string>& names, size_t top) {
    if (names.empty()) return;
    Append(out, "  %s (%zu):\n", title, names.size());
    // A top of 0 means no limit. With 12 names and a top of 5, five are listed and the next line
    // says 7 more.
    for (size_t i = 0; i < names.size() && (top == 0 || i < top); ++i) Append(out, "    %s\n", names[i].c_str());
    if (top != 0 && names.size() > top) Append(out, "    ... and %zu more (--top 0 lists all)\n", names.size() - top);
}

}  // namespace

std::string DiffReport(const Trace& a, const Trace& b, const Comparison& diff, size_t top,
                       const PlacesOfReply& places) {
    std::string out;
    if (diff.Matches()) {
        Append(out, "The traces match: %zu ticks.\n", a.ticks.size());
        return out;
    }
    if (diff.structureDiffers) Append(out, "Structure: %s.\n", diff.structure.c_str());
    Names(out, "only in A", diff.onlyInA, top);
    Names(out, "only in B", diff.onlyInB, top);
    // Both traces are checked, so the note can appear once for each.
    for (const auto& [name, trace] : {std::pair("A", &a), std::pair("B", &b)}) {
        const std::vector<std::string>& names = trace->catalogue.estimators;
        if (!diff.onlyInA.empty() && std::find(names.begin(), names.end(), kAnonymous) != names.end())
            Append(out,
                   "  (%s is of trace version %d, whose inner terms have no names of their own: record it\n"
                   "  again, or rewrite it in version %d with sundertalk-trace-upgrade)\n",
                   name, trace->version, kVersion);
    }
    // The pointer may be null, as it need not hold that traces with different structure also have
    // a differing value.
    if (const Difference* first = diff.First())
        Append(out, "First divergence at tick %d: %s (%s vs %s).\n", first->tick, first->feature.c_str(),
               Value(first->a).c_str(), Value(first->b).c_str());
    ChangedLines(out, a, b, diff.changedPlayerLines, "Changed player's lines", PlayerText);
    ChangedLines(out, a, b, diff.changedReplies, "Changed replies", ReplyText, places);
    const std::vector<FeatureDifference> features = ByFeature(diff);
    if (features.empty()) return out;
    const size_t shown = top == 0 ? features.size() : std::min(top, features.size());
    // Columns as wide as what they show: nothing is cut.
    size_t featureWidth = 7, aWidth = 1, bWidth = 1;
    // The values are kept as they will be printed, escapes and quotes included, so that the widths
    // measure the final text and the second loop need not build them again.
    std::vector<std::string> as, bs;
    for (size_t i = 0; i < shown; ++i) {
        as.push_back(Value(features[i].a));
        bs.push_back(Value(features[i].b));
        featureWidth = std::max(featureWidth, features[i].feature.size());
        aWidth = std::max(aWidth, as.back().size());
        bWidth = std::max(bWidth, bs.back().size());
    }
    // The * width in a printf format takes an int, not a size_t.
    const int fw = static_cast<int>(featureWidth), aw = static_cast<int>(aWidth);
    Append(out, "\nFeatures that differ (%zu), largest first:\n", features.size());
    Append(out, "  %-*s %6s %6s %10s  %-*s  %s\n", fw, "feature", "first", "ticks", "largest", aw, "A", "B");
    for (size_t i = 0; i < shown; ++i) {
        const FeatureDifference& f = features[i];
        // The widths here must stay the same as in the heading line above, or the columns shift.
        Append(out, "  %-*s %6d %6d %10.6g  %-*s  %s\n", fw, f.feature.c_str(), f.firstTick, f.ticks, f.largest, aw,
               as[i].c_str(), bs[i].c_str());
    }
    if (shown < features.size()) Append(out, "  ... and %zu more (--top 0 lists all)\n", features.size() - shown);
    return out;
}

}  // namespace kova::trace
