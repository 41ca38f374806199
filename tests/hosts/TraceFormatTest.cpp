// The trace format: texts round-trip byte for byte, the first format still
// reads, and a trace written from a live engine reads back as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include <kova/DataInterface.h>
#include <kova/KovaEngine.h>

#include "ConversationReplay.h"
#include "TraceFile.h"
#include "TraceSnapshot.h"

using namespace kova;

namespace kt = kova::trace;

namespace {

kt::Trace OneTickTrace(const std::string& text) {
    kt::Trace t;
    t.catalogue.estimators = {"e0", text};
    t.catalogue.indices = {"i0"};
    t.catalogue.spaces = {{"s", {"a", text}}};
    kt::Tick tick;
    tick.tick = 3;
    tick.player = text;
    tick.reply = text;
    tick.emote = "says";
    tick.estimators = {0.1f, 1.0f / 3.0f};
    tick.words = {{1, text}};
    tick.indices = {text};
    tick.beliefs = {{0.25f, 0.75f}};
    t.ticks.push_back(tick);
    return t;
}

kt::Trace ThroughText(const kt::Trace& t) {
    std::string text = kt::CatalogueLine(t.catalogue);
    for (const kt::Tick& tick : t.ticks) text += kt::TickLine(tick);
    std::istringstream in(text);
    return kt::ReadTrace(in, "written");
}

TEST(TraceText, EveryByteStringRoundTripsExactly) {
    // clang-format off
    const struct {
        const char* name;
        std::string text;
        bool valid;   // written as a JSON string, else as hex
    } cases[] = {
        {"ascii", "hello \"you\"\\ there\t!", true},
        {"accents", "caf\xc3\xa9 na\xc3\xafve", true},
        {"emoji", "ok \xf0\x9f\x98\x80 \xe2\x9d\xa4", true},
        {"control", std::string("a\x01" "b\x7f", 4), true},
        {"lone byte", "caf\xe9", false},
        {"cut sequence", "\xf0\x9f\x98", false},
        {"overlong slash", "\xc0\xaf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"nul inside", std::string("a\0b", 3), true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kt::IsValidUtf8(c.text), c.valid);
        const kt::Trace t = OneTickTrace(c.text);
        const std::string line = kt::TickLine(t.ticks[0]);
        EXPECT_EQ(line.find("{\"hex\":") != std::string::npos, !c.valid) << line;
        const kt::Trace back = ThroughText(t);
        EXPECT_EQ(back.version, kt::kVersion);
        EXPECT_EQ(back.catalogue.estimators[1], c.text);
        EXPECT_EQ(back.catalogue.spaces[0].states[1], c.text);
        ASSERT_EQ(back.ticks.size(), 1u);
        EXPECT_EQ(back.ticks[0].player, c.text);
        EXPECT_EQ(back.ticks[0].words.at(1), c.text);
        EXPECT_EQ(back.ticks[0].indices[0], c.text);
        EXPECT_TRUE(kt::Compare(t, back, 0.0).Matches());  // numbers exact too
        EXPECT_EQ(back.ticks[0].estimators[1], 1.0f / 3.0f);
    }
}

// Lines the parser handled by its time backstop are written only where there
// were any, so that every other trace stays as it was, and read back.
TEST(TraceText, ParserBackstopsOnlyWhereThereWereAny) {
    kt::Trace t = OneTickTrace("x");
    EXPECT_EQ(kt::TickLine(t.ticks[0]).find("parser_backstops"), std::string::npos);
    EXPECT_EQ(ThroughText(t).ticks[0].parserBackstops, 0);
    t.ticks[0].parserBackstops = 2;
    EXPECT_NE(kt::TickLine(t.ticks[0]).find("\"parser_backstops\":2"), std::string::npos);
    EXPECT_EQ(ThroughText(t).ticks[0].parserBackstops, 2);
}

// The first format wrote each byte above 0x7e as the code point of its value.
TEST(TraceText, FirstFormatReadsBackAsBytes) {
    std::istringstream in(
        "{\"catalogue\":{\"estimators\":[],\"indices\":[],\"spaces\":[]}}\n"
        "{\"tick\":1,\"player\":\"caf\\u00c3\\u00a9\",\"reply\":\"\",\"emote\":\"\",\"estimators\":[],"
        "\"words\":{},\"indices\":[],\"beliefs\":[]}\n");
    const kt::Trace t = kt::ReadTrace(in, "v0");
    EXPECT_EQ(t.version, 0);
    EXPECT_EQ(t.ticks.at(0).player, "caf\xc3\xa9");
}

TEST(TraceText, RejectsWhatItsVersionDoesNotAllow) {
    // clang-format off
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"{\"version\":9,\"catalogue\":{\"estimators\":[],\"indices\":[],\"spaces\":[]}}\n", "newer than this reader"},
        {"{\"version\":1,\"catalogue\":{\"estimators\":[{\"hex\":\"6\"}],\"indices\":[],\"spaces\":[]}}\n",
         "neither a text nor"},
        {"{\"version\":1,\"catalogue\":{\"estimators\":[{\"hex\":\"zz\"}],\"indices\":[],\"spaces\":[]}}\n",
         "bad hex digit"},
        // The first format knew no hex objects.
        {"{\"catalogue\":{\"estimators\":[{\"hex\":\"41\"}],\"indices\":[],\"spaces\":[]}}\n", "is not a text"},
        // Traces are compared by name, so a current one names every estimator once.
        {"{\"version\":2,\"catalogue\":{\"estimators\":[\"a\",\"b\",\"a\"],\"indices\":[],\"spaces\":[]}}\n",
         ":1: estimator \"a\" is named twice"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        try {
            kt::ReadTrace(in, "t.jsonl");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const kt::TraceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A replay's trace holds, tick by tick, what the inspection API showed, and a
// player's accented line comes back as typed.
TEST(TraceText, ReplayTraceHoldsWhatTheEngineShowed) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ReplayOptions options;
    options.script = {"hello", "", "caf\xc3\xa9 au lait, \xff?", "we need to talk"};
    options.seeded = true;
    options.seed = 5;
    options.trace = file;
    std::vector<kt::Tick> seen;
    options.onTick = [&](int tick, const DataInterface& data, const char* reply) {
        seen.push_back(kt::TickOf(data, tick, "", reply, ""));
    };
    const ReplayResult r = ReplayConversation(options);
    EXPECT_EQ(r.traceError, "");
    std::string text;
    std::rewind(file);
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    std::istringstream in(text);
    const kt::Trace t = kt::ReadTrace(in, "replayed");
    ASSERT_EQ(t.ticks.size(), seen.size());
    EXPECT_EQ(t.ticks[2].player, options.script[2]);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(t.ticks[i].estimators, seen[i].estimators);
        EXPECT_EQ(t.ticks[i].beliefs, seen[i].beliefs);
        EXPECT_EQ(t.ticks[i].reply, seen[i].reply);
        EXPECT_EQ(t.ticks[i].words, seen[i].words);
    }
}

}  // namespace

namespace {

// The diff's table: one row per feature, the largest difference first, with
// where it first differs and how often.
TEST(TraceDiff, ByFeatureListsLargestFirst) {
    kt::Trace a = OneTickTrace("x");
    a.ticks.push_back(a.ticks[0]);
    a.ticks[1].tick = 4;
    kt::Trace b = a;
    b.ticks[0].estimators[0] += 0.125f;  // small, at the first tick
    b.ticks[1].estimators[0] += 0.25f;   // the same feature again, larger
    b.ticks[1].beliefs[0][1] = 0.0f;     // largest, at the second tick only
    b.ticks[1].reply = "changed";
    const kt::Comparison diff = kt::Compare(a, b, 1e-6);
    EXPECT_EQ(diff.changedReplies, std::vector<int>{4});
    const std::vector<kt::FeatureDifference> features = kt::ByFeature(diff);
    ASSERT_EQ(features.size(), 3u);
    EXPECT_EQ(features[0].feature, "reply");  // texts weigh 1
    EXPECT_EQ(features[1].feature, "belief s/x");
    EXPECT_FLOAT_EQ(static_cast<float>(features[1].largest), 0.75f);
    EXPECT_EQ(features[1].firstTick, 4);
    EXPECT_EQ(features[2].feature, "estimator e0");
    EXPECT_EQ(features[2].firstTick, 3);
    EXPECT_EQ(features[2].ticks, 2);
    EXPECT_FLOAT_EQ(static_cast<float>(features[2].largest), 0.25f);
}

// Everything is compared by name: one estimator added, another renamed, and
// the rest still compared, including the player's line; a word credited to
// an estimator at 0 is no difference.
TEST(TraceDiff, ComparesByNameWhatBothCatalogueshold) {
    kt::Trace a = OneTickTrace("x");
    a.catalogue.estimators = {"e0", "e1", "old-name"};
    a.ticks[0].estimators = {0.5f, 0.0f, 1.0f};
    a.ticks[0].words = {{1, "stale"}};
    kt::Trace b = a;
    b.catalogue.estimators = {"added", "e0", "e1", "new-name"};
    b.ticks[0].estimators = {1.0f, 0.75f, 0.0f, 1.0f};
    b.ticks[0].words = {{2, "other"}};
    b.ticks[0].player = "caf\xe8";
    a.ticks[0].player = "caf\xe9";
    const kt::Comparison diff = kt::Compare(a, b, 1e-6);
    EXPECT_TRUE(diff.structureDiffers);
    EXPECT_EQ(diff.onlyInA, std::vector<std::string>{"estimator old-name"});
    EXPECT_EQ(diff.onlyInB, (std::vector<std::string>{"estimator added", "estimator new-name"}));
    EXPECT_EQ(diff.changedPlayerLines, std::vector<int>{3});
    std::vector<std::string> features;
    for (const kt::Difference& d : diff.differences) features.push_back(d.feature);
    EXPECT_EQ(features, (std::vector<std::string>{"player", "estimator e0"}));
    EXPECT_EQ(diff.differences[1].b, "0.75");

    // The first versions name every inner term alike: those pair by position.
    kt::Trace old = a;
    old.version = 1;
    old.catalogue.estimators = {"e0", kt::kAnonymous, kt::kAnonymous};
    kt::Trace changed = old;
    changed.ticks[0].estimators[2] = 0.5f;
    const kt::Comparison byPosition = kt::Compare(old, changed, 1e-6);
    EXPECT_FALSE(byPosition.structureDiffers);
    ASSERT_EQ(byPosition.differences.size(), 1u);
    EXPECT_EQ(byPosition.differences[0].feature, "estimator 2 < anon >");
}

}  // namespace
