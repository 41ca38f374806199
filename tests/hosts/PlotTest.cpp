// The belief picture: a band per chosen space, a stacked area per state that
// ever holds belief, the conversation's lines escaped on the time axis.
#include <gtest/gtest.h>

#include <string>

#include "SvgPlot.h"

namespace kt = kova::trace;

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

kt::Trace ThreeTicks() {
    kt::Trace t;
    t.catalogue.spaces = {{"mood", {"calm", "upset", "never"}}, {"clock", {"a", "b"}}, {"topic", {"none", "work"}}};
    const float beliefs[3][3][3] = {
        {{1, 0, 0}, {1, 0}, {1, 0}}, {{0.5f, 0.5f, 0}, {0, 1}, {1, 0}}, {{0, 1, 0}, {1, 0}, {0, 1}}};
    const char* players[3] = {"hi <you> & me", "", "bye"};
    const char* replies[3] = {"", "what?", ""};
    for (int i = 0; i < 3; ++i) {
        kt::Tick tick;
        tick.tick = i + 1;
        tick.player = players[i];
        tick.reply = replies[i];
        tick.beliefs = {{beliefs[i][0][0], beliefs[i][0][1], beliefs[i][0][2]},
                        {beliefs[i][1][0], beliefs[i][1][1]},
                        {beliefs[i][2][0], beliefs[i][2][1]}};
        t.ticks.push_back(tick);
    }
    return t;
}

TEST(Plot, DrawsTheChosenSpacesAsStackedStates) {
    const kt::Trace t = ThreeTicks();
    const std::string svg = kt::PlotSvg(t, kt::SpacesNamed(t.catalogue, {"mood", "topic"}));
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_EQ(Count(svg, "<g>"), 2u);
    EXPECT_EQ(Count(svg, "<title>mood:calm</title>"), 1u);
    EXPECT_EQ(Count(svg, "<title>mood:upset</title>"), 1u);
    EXPECT_EQ(Count(svg, "mood:never"), 0u);  // no belief ever: no area
    EXPECT_EQ(Count(svg, "clock:"), 0u);
    EXPECT_EQ(Count(svg, "<polygon"), 4u);
    EXPECT_NE(svg.find("player: hi &lt;you&gt; &amp; me"), std::string::npos);
    EXPECT_NE(svg.find("Orvel: what?"), std::string::npos);
    EXPECT_EQ(svg.find("<you>"), std::string::npos);
}

// The player's line and the reply of one tick, and those of crowded ticks,
// must not print over each other on the time axis.
TEST(Plot, KeepsTheLabelsOfTheTimeAxisApart) {
    kt::Trace t;
    t.catalogue.spaces = {{"mood", {"calm"}}};
    for (int i = 0; i < 120; ++i) {
        kt::Tick tick;
        tick.tick = i + 1;
        tick.player = "line " + std::to_string(i);
        tick.reply = i % 3 ? "" : "reply " + std::to_string(i);
        tick.beliefs = {{1}};
        t.ticks.push_back(tick);
    }
    const std::string svg = kt::PlotSvg(t, {0});
    std::vector<double> xs;
    for (size_t at = svg.find(") rotate(60)"); at != std::string::npos; at = svg.find(") rotate(60)", at + 1)) {
        const size_t open = svg.rfind("translate(", at) + 10;
        xs.push_back(std::stod(svg.substr(open, svg.find(',', open) - open)));
    }
    ASSERT_EQ(xs.size(), 160u);
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i] - xs[i - 1], 7.0) << "label " << i;
}

TEST(Plot, ChoosesSpacesThatTellTheStory) {
    kt::Trace t = ThreeTicks();
    // "clock" changes on two of three ticks: it keeps time and is left out.
    EXPECT_EQ(kt::LivelySpaces(t, 6), (std::vector<int>{0, 2}));
    EXPECT_EQ(kt::LivelySpaces(t, 1), (std::vector<int>{0}));  // two states reached beat one
    try {
        kt::SpacesNamed(t.catalogue, {"mood", "moood"});
        ADD_FAILURE() << "accepted an unknown space";
    } catch (const kt::TraceError& e) {
        EXPECT_NE(std::string(e.what()).find("no space is named 'moood'; the spaces are: mood, clock, topic"),
                  std::string::npos);
    }
}

}  // namespace
