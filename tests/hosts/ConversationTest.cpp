// Whole conversations through the chat window's turn protocol, with fixed seeds.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <kova/DataInterface.h>

#include "ConversationReplay.h"

using namespace kova;

namespace {

constexpr int kAgentSpeaks = 6;
constexpr int kPlayerSpeaks = 10;

std::vector<std::string> ReadScript(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> CharacterLines(const ReplayResult& r) {
    std::vector<std::string> lines;
    for (const TranscriptLine& line : r.lines)
        if (!line.player) lines.push_back(line.text);
    if (!r.unshownReply.empty()) lines.push_back(r.unshownReply);
    return lines;
}

// Whether any line contains any of the phrases.
bool AnySays(const std::vector<std::string>& lines, std::initializer_list<const char*> phrases) {
    for (const std::string& line : lines)
        for (const char* phrase : phrases)
            if (line.find(phrase) != std::string::npos) return true;
    return false;
}

const std::initializer_list<const char*> kWhatDidYouSay = {"what was it you said", "what were you saying",
                                                           "what was that you said"};

std::string Transcript(const ReplayResult& r) {
    std::string text;
    for (const TranscriptLine& line : r.lines) text += (line.player ? "  player: " : "  Orvel: ") + line.text + "\n";
    return text + "  outcome: " + OutcomeName(r.outcome) + " after " + std::to_string(r.ticks) + " ticks\n";
}

// Left alone, the character greets, asks what the player wanted to say,
// comments on the silence and finally gives up: the game is lost.
TEST(WholeConversation, SilentPlayerEndsInFailure) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        ReplayOptions options;
        options.seeded = true;
        options.seed = seed;
        options.silentTicksAfter = 500;
        const ReplayResult r = ReplayConversation(options);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + Transcript(r));
        ASSERT_EQ(r.outcome, ReplayResult::Failure);
        EXPECT_LT(r.ticks, 60);
        const std::vector<std::string> said = CharacterLines(r);
        ASSERT_FALSE(said.empty());
        EXPECT_TRUE(said.front().rfind("hi", 0) == 0 || said.front().rfind("hello", 0) == 0) << said.front();
        EXPECT_TRUE(AnySays(said, kWhatDidYouSay));
        EXPECT_TRUE(AnySays(said, {"hate me", "loathe me", "despise me"}));
        EXPECT_EQ(said.back(), "whatever. don't talk to me.");
    }
}

// A player who greets, says there is something to talk about, ends the
// relationship and holds firm through the character's questions, guesses and
// guilting wins: he resigns himself to it.
TEST(WholeConversation, HoldingFirmEndsInSuccess) {
    const std::vector<std::string> script = ReadScript(KOVA_HOLDING_FIRM_SCRIPT);
    ASSERT_FALSE(script.empty());
    for (unsigned seed = 1; seed <= 6; ++seed) {
        ReplayOptions options;
        options.script = script;
        options.seeded = true;
        options.seed = seed;
        options.silentTicksAfter = 20;
        const ReplayResult r = ReplayConversation(options);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + Transcript(r));
        ASSERT_EQ(r.outcome, ReplayResult::Success);
        EXPECT_LE(static_cast<size_t>(r.ticks), script.size() + 5);
        const std::vector<std::string> said = CharacterLines(r);
        EXPECT_TRUE(AnySays(said, kWhatDidYouSay));
        EXPECT_TRUE(AnySays(said, {"mind"}));  // he asks whether the player's mind is made up
        EXPECT_TRUE(AnySays(said, {"thought you", "how can you", "deserve"}));  // guilt
        EXPECT_EQ(said.back(), "please???");
    }
}

// As in the chat window, the lines typed before the end and never read are
// still shown: the one the ending tick carried and those waiting behind it, up
// to the script's next silent tick.
TEST(WholeConversation, LinesWaitingAtTheEndAreShown) {
    ReplayOptions options;
    options.script = ReadScript(KOVA_HOLDING_FIRM_SCRIPT);
    options.seeded = true;
    options.seed = 4;
    options.silentTicksAfter = 20;
    const ReplayResult played = ReplayConversation(options);
    ASSERT_EQ(played.outcome, ReplayResult::Success);
    // The tick that finds the game over runs no iteration.
    options.script.resize(static_cast<size_t>(played.ticks));
    for (const char* late : {"late one", "late two", "late three", "", "never typed"}) options.script.push_back(late);
    const ReplayResult r = ReplayConversation(options);
    SCOPED_TRACE(Transcript(r));
    EXPECT_EQ(r.outcome, played.outcome);
    EXPECT_EQ(r.ticks, played.ticks);
    std::vector<std::string> last;
    for (const TranscriptLine& line : r.lines)
        if (line.player) last.push_back(line.text);
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(last.end() - 3, last.end()),
              (std::vector<std::string>{"late one", "late two", "late three"}));
}

TEST(WholeConversation, SameSeedReplaysTheSameConversation) {
    ReplayOptions options;
    options.script = ReadScript(KOVA_HOLDING_FIRM_SCRIPT);
    options.seeded = true;
    options.seed = 11;
    const ReplayResult a = ReplayConversation(options);
    const ReplayResult b = ReplayConversation(options);
    EXPECT_EQ(Transcript(a), Transcript(b));
}

// The character's own line comes back as the next input; a line the player
// typed meanwhile waits behind it.
TEST(WholeConversation, EchoComesBeforeThePlayersLine) {
    ReplayOptions options;
    options.script = ReadScript(KOVA_HOLDING_FIRM_SCRIPT);
    options.seeded = true;
    options.seed = 4;
    bool previousOutput = false;  // an emote alone is echoed too
    bool playerLineWaiting = false;
    int echoes = 0, delayedLines = 0;
    options.onTick = [&](int tick, const DataInterface& data, const char* reply) {
        const size_t line = static_cast<size_t>(tick - 1);
        const bool typed = line < options.script.size() && !options.script[line].empty();
        if (typed && previousOutput) ++delayedLines;
        playerLineWaiting = playerLineWaiting || typed;
        SCOPED_TRACE("tick " + std::to_string(tick));
        if (previousOutput) {
            ++echoes;
            EXPECT_EQ(data.EstimatorValue(kAgentSpeaks), 1.0f);
            EXPECT_EQ(data.EstimatorValue(kPlayerSpeaks), 0.0f);
        } else if (playerLineWaiting) {
            EXPECT_EQ(data.EstimatorValue(kPlayerSpeaks), 1.0f);
            EXPECT_EQ(data.EstimatorValue(kAgentSpeaks), 0.0f);
            playerLineWaiting = false;
        } else {
            EXPECT_EQ(data.EstimatorValue(kPlayerSpeaks), 0.0f);
            EXPECT_EQ(data.EstimatorValue(kAgentSpeaks), 0.0f);
        }
        previousOutput = data.OutputAvailable();
        (void)reply;
    };
    ReplayConversation(options);
    EXPECT_GT(echoes, 5);
    EXPECT_GT(delayedLines, 0);
}

}  // namespace
