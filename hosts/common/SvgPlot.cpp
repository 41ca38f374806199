/*
 * Turns a trace into one SVG string and picks the belief spaces worth drawing. A space is handled
 * as its position in the catalogue, which is also its position in a tick's beliefs. SpacesNamed
 * finds such positions from names, LivelySpaces from how the most likely state moves, and PlotSvg
 * accepts either result. Nothing is kept between calls. Beliefs are indexed by catalogue position
 * without a check, so the trace must be as consistent as ReadTrace leaves it.
 */
#include "SvgPlot.h"

#include <algorithm>
#include <cstdio>

#include "Markup.h"

namespace kova::trace {
namespace {

// A qualitative palette that stays apart on white.
constexpr const char* kColours[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f", "#edc948",
                                    "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac", "#1f77b4", "#8c564b"};
// States beyond the palette start it again: with 12 colours, state 12 is drawn like state 0.
constexpr int kColourCount = static_cast<int>(sizeof kColours / sizeof kColours[0]);

constexpr double kLeft = 260, kRight = 170, kTop = 40, kBand = 100, kGap = 22, kPlotWidth = 1000;
constexpr double kLabelHeight = 190;

std::string Escaped(const std::string& text) { return kova::tool::MarkupEscaped(text, "\t", 0); }

// The limit n counts bytes, not characters. The ellipsis itself takes three bytes, so with n = 24
// a longer text keeps at most 23 bytes and the result can reach 26. n must be at least 1, because
// n - 1 would wrap around at 0.
std::string Cut(const std::string& text, size_t n) {
    if (text.size() <= n) return text;
    // text[end] is the first byte to be dropped; backing up until it starts a character keeps the
    // part before it whole.
    size_t end = n - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;  // whole characters
    return text.substr(0, end) + "\xe2\x80\xa6";
}

std::string Number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// The first maximum wins, so a tie goes to the lower state: {0.4, 0.4, 0.2} gives 0.
int MostLikely(const std::vector<float>& beliefs) {
    return static_cast<int>(std::max_element(beliefs.begin(), beliefs.end()) - beliefs.begin());
}

}  // namespace

// Positions come back in the order of names, repeats included, and PlotSvg draws its bands in that
// order. The search runs to the end of the catalogue, so if two spaces share a name the last one
// is taken.
std::vector<int> SpacesNamed(const Catalogue& catalogue, const std::vector<std::string>& names) {
    std::vector<int> spaces;
    for (const std::string& name : names) {
        int found = -1;
        for (size_t s = 0; s < catalogue.spaces.size(); ++s)
            if (catalogue.spaces[s].name == name) found = static_cast<int>(s);
        if (found < 0) {
            std::string known;
            for (const SpaceNames& s : catalogue.spaces) known += (known.empty() ? "" : ", ") + s.name;
            throw TraceError("no space is named '" + name + "'; the spaces are: " + known);
        }
        spaces.push_back(found);
    }
    return spaces;
}

// Ranks spaces by how many different states were most likely at some tick, and only then by the
// number of changes. A space going A, B, C (3 states, 2 changes) comes before one going A, B, A, B
// (2 states, 3 changes). Spaces that never change are left out, so the result can be shorter than
// count.
std::vector<int> LivelySpaces(const Trace& trace, size_t count) {
    struct Score {
        int states;  // distinct most likely states
        int changes;
        int space;
    };
    std::vector<Score> scores;
    const size_t n = trace.ticks.size();
    for (size_t s = 0; s < trace.catalogue.spaces.size(); ++s) {
        std::vector<bool> seen(trace.catalogue.spaces[s].states.size());
        int changes = 0;
        for (size_t t = 0; t < n; ++t) {
            const int k = MostLikely(trace.ticks[t].beliefs[s]);
            seen[static_cast<size_t>(k)] = true;
            changes += t > 0 && k != MostLikely(trace.ticks[t - 1].beliefs[s]);
        }
        // A space that changes on most ticks keeps time rather than telling
        // the story of the conversation.
        if (changes == 0 || static_cast<size_t>(changes) * 3 > n) continue;
        // Only spaces that changed, and on at most a third of the ticks, get here: of 30 ticks, 10
        // changes pass and 11 do not.
        scores.push_back({static_cast<int>(std::count(seen.begin(), seen.end(), true)), changes, static_cast<int>(s)});
    }
    // Stable, so spaces equal on both counts stay in catalogue order and the cut at count picks
    // the same ones each run.
    std::stable_sort(scores.begin(), scores.end(), [](const Score& a, const Score& b) {
        return a.states != b.states ? a.states > b.states : a.changes > b.changes;
    });
    std::vector<int> spaces;
    for (size_t i = 0; i < scores.size() && i < count; ++i) spaces.push_back(scores[i].space);
    std::sort(spaces.begin(), spaces.end());
    return spaces;
}

// Draws one band for each entry of spaces, in the given order. The entries index the catalogue and
// the beliefs directly, so they must be valid for this trace. A trace without ticks still gives a
// complete picture, with empty bands.
std::string PlotSvg(const Trace& trace, const std::vector<int>& spaces) {
    const size_t n = trace.ticks.size();
    const double height = kTop + static_cast<double>(spaces.size()) * (kBand + kGap) + kLabelHeight;
    const double width = kLeft + kPlotWidth + kRight;
    // Tick t (from 0) spans [x(t), x(t + 1)); the areas step at each tick.
    const auto x = [&](double t) { return kLeft + (n ? t * kPlotWidth / static_cast<double>(n) : 0.0); };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "\" height=\"" +
                      Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " + Number(height) +
                      "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + Number(kLeft) + "\" y=\"22\" font-size=\"14\">Beliefs over " + std::to_string(n) +
           " ticks</text>\n";

    // The lines of the conversation, as faint rules through every band.
    const double bandsBottom = kTop + static_cast<double>(spaces.size()) * (kBand + kGap) - kGap;
    for (size_t t = 0; t < n; ++t) {
        const Tick& tick = trace.ticks[t];
        const double mid = (x(static_cast<double>(t)) + x(static_cast<double>(t + 1))) / 2;
        if (!tick.player.empty())
            svg += "<line x1=\"" + Number(mid) + "\" y1=\"" + Number(kTop) + "\" x2=\"" + Number(mid) + "\" y2=\"" +
                   Number(bandsBottom) + "\" stroke=\"#4e79a7\" stroke-opacity=\"0.35\" stroke-dasharray=\"3,3\"/>\n";
    }

    for (size_t b = 0; b < spaces.size(); ++b) {
        const int s = spaces[b];
        const SpaceNames& space = trace.catalogue.spaces[static_cast<size_t>(s)];
        const double top = kTop + static_cast<double>(b) * (kBand + kGap);
        // SVG's y grows downwards, so a belief of 1 lies on the band's top edge and 0 on its
        // bottom edge, 100 units lower.
        const auto y = [&](double v) { return top + kBand * (1.0 - v); };
        svg += "<g>\n<text x=\"" + Number(kLeft - 8) + "\" y=\"" + Number(top + kBand / 2) +
               "\" text-anchor=\"end\" font-weight=\"bold\">" + Escaped(space.name) + "</text>\n";
        svg += "<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(top) + "\" width=\"" + Number(kPlotWidth) +
               "\" height=\"" + Number(kBand) + "\" fill=\"#f4f4f4\"/>\n";
        const size_t states = space.states.size();
        // Upper edge of the states stacked so far, by tick. Beliefs of 0.5, 0.3 and 0.2 cover 0 to
        // 0.5, 0.5 to 0.8 and 0.8 to 1.
        std::vector<double> below(n, 0.0);
        int legend = 0;
        for (size_t k = 0; k < states; ++k) {
            std::vector<double> above(n);
            float peak = 0.0f;
            for (size_t t = 0; t < n; ++t) {
                const float v = trace.ticks[t].beliefs[static_cast<size_t>(s)][k];
                peak = std::max(peak, v);
                // Float rounding can push the sum slightly over 1; the cap keeps the area inside
                // its band.
                above[t] = std::min(1.0, below[t] + static_cast<double>(v));
            }
            if (peak > 0.0f && n > 0) {
                const char* colour = kColours[k % kColourCount];
                std::string points;
                // The outline follows the upper edge from left to right, two points a tick for the
                // step, and then the lower edge back.
                for (size_t t = 0; t < n; ++t)
                    points += Number(x(static_cast<double>(t))) + "," + Number(y(above[t])) + " " +
                              Number(x(static_cast<double>(t + 1))) + "," + Number(y(above[t])) + " ";
                for (size_t t = n; t-- > 0;)
                    points += Number(x(static_cast<double>(t + 1))) + "," + Number(y(below[t])) + " " +
                              Number(x(static_cast<double>(t))) + "," + Number(y(below[t])) + " ";
                svg += "<polygon fill=\"" + std::string(colour) + "\" points=\"" + points + "\"><title>" +
                       Escaped(space.name + ":" + space.states[k]) + "</title></polygon>\n";
                // A legend entry for the states that matter in this conversation.
                if (peak >= 0.2f && legend < 8) {
                    // Entries are 12 units apart, so the eighth and last sits at top + 94, still
                    // within the band.
                    const double ly = top + 10 + 12.0 * legend++;
                    svg += "<rect x=\"" + Number(kLeft + kPlotWidth + 10) + "\" y=\"" + Number(ly - 8) +
                           "\" width=\"10\" height=\"10\" fill=\"" + colour + "\"/>";
                    svg += "<text x=\"" + Number(kLeft + kPlotWidth + 24) + "\" y=\"" + Number(ly + 1) + "\">" +
                           Escaped(Cut(space.states[k], 24)) + "</text>\n";
                }
            }
            below = above;
        }
        svg += "<text x=\"" + Number(kLeft - 4) + "\" y=\"" + Number(top + 9) +
               "\" text-anchor=\"end\" fill=\"#777\">1</text>";
        svg += "<text x=\"" + Number(kLeft - 4) + "\" y=\"" + Number(top + kBand) +
               "\" text-anchor=\"end\" fill=\"#777\">0</text>\n</g>\n";
    }

    // The time axis: tick numbers, then each line of the conversation.
    const double axis = bandsBottom + 6;
    svg += "<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(axis) + "\" x2=\"" + Number(kLeft + kPlotWidth) +
           "\" y2=\"" + Number(axis) + "\" stroke=\"#333\"/>\n";
    const size_t step = n > 60 ? 10 : 5;
    for (size_t t = 0; t < n; ++t) {
        const int number = trace.ticks[t].tick;
        if (number % static_cast<int>(step) != 0) continue;
        const double mid = (x(static_cast<double>(t)) + x(static_cast<double>(t + 1))) / 2;
        svg += "<text x=\"" + Number(mid) + "\" y=\"" + Number(axis + 12) + "\" text-anchor=\"middle\" fill=\"#555\">" +
               std::to_string(number) + "</text>\n";
    }
    svg += "<text x=\"" + Number(kLeft - 8) + "\" y=\"" + Number(axis + 12) +
           "\" text-anchor=\"end\" fill=\"#555\">tick</text>\n";
    // The lines of the conversation as slanted labels under their ticks. Two
    // labels closer than a line of text would print over each other, so each
    // is moved right of the one before as far as needed, with a leader from
    // its tick when it moved.
    struct Label {
        double tickX;
        std::string text;
        const char* colour;
    };
    std::vector<Label> labels;
    for (size_t t = 0; t < n; ++t) {
        const Tick& tick = trace.ticks[t];
        const double mid = (x(static_cast<double>(t)) + x(static_cast<double>(t + 1))) / 2;
        if (!tick.player.empty()) labels.push_back({mid, "player: " + tick.player, "#2a5783"});
        if (!tick.reply.empty()) labels.push_back({mid, "Orvel: " + tick.reply, "#c05a00"});
    }
    // The labels are turned by 60 degrees, so 12 units along the axis leave 12 * sin 60, about
    // 10.4, between neighbouring lines.
    constexpr double kLabelSpacing = 12;  // across the slant: more than the 9-pixel font
    // Many labels have to move closer: 1150 units hold 96 labels at 12 apart, while 116 labels get
    // 1150 / 115 = 10. The size test keeps a single label from dividing by zero.
    const double room = kPlotWidth + kRight - 20;
    const double spacing =
        labels.size() > 1 ? std::min(kLabelSpacing, room / static_cast<double>(labels.size() - 1)) : kLabelSpacing;
    double previous = -1e9;
    for (const Label& l : labels) {
        // Labels are in tick order, so one pass is enough. A player line and a reply of one tick
        // share tickX: at 272.5 the first stays and the second goes to 284.5, with a leader.
        const double at = std::max(l.tickX, previous + spacing);
        previous = at;
        const double ly = axis + 20;
        if (at - l.tickX > 0.5)
            svg += "<line x1=\"" + Number(l.tickX) + "\" y1=\"" + Number(axis + 2) + "\" x2=\"" + Number(at) +
                   "\" y2=\"" + Number(ly - 4) + "\" stroke=\"#bbb\"/>\n";
        // The title holds the full text, which viewers can show as a tooltip. Cutting comes before
        // escaping, so that no escape sequence is split.
        svg += "<text transform=\"translate(" + Number(at) + "," + Number(ly) + ") rotate(60)\" fill=\"" + l.colour +
               "\" font-size=\"9\"><title>" + Escaped(l.text) + "</title>" + Escaped(Cut(l.text, 30)) + "</text>\n";
    }
    svg += "<text x=\"" + Number(kLeft - 8) + "\" y=\"" + Number(axis + 30) +
           "\" text-anchor=\"end\" fill=\"#2a5783\">player</text>\n";
    svg += "<text x=\"" + Number(kLeft - 8) + "\" y=\"" + Number(axis + 44) +
           "\" text-anchor=\"end\" fill=\"#c05a00\">Orvel</text>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace kova::trace
