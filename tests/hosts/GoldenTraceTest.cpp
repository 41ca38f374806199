// The regression net: conversations recorded before any refactoring must come
// out the same, tick by tick, in every estimator, word, index, belief and reply.
// A deliberate change of conversations is accepted with scripts/record-golden.sh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConversationReplay.h"
#include "TraceFile.h"

namespace kova::trace {

// How a failure shows a difference: the tick, the feature by name, both values.
void PrintTo(const Difference& d, std::ostream* os) {
    *os << "tick " << d.tick << ", " << d.feature << ": recorded " << d.a << ", now " << d.b;
}

}  // namespace kova::trace

namespace {

struct GoldenCase {
    std::string trace;   // in tests/golden
    std::string script;  // relative to the source tree's tests folder
    unsigned seed = 0;
    int silentAfter = 0;
};

// Numbers are written as the shortest text that reads back as the same
// float, so the replay must give the recorded file byte for byte.
constexpr double kTolerance = 1e-6;  // for the comparison tests below

// The table scripts/record-golden.sh records from.
std::vector<GoldenCase> ReadCases() {
    const std::string path = std::string(KOVA_TESTS_DIR) + "/golden/cases.txt";
    std::ifstream in(path);
    std::vector<GoldenCase> cases;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        GoldenCase c;
        if (!(fields >> c.trace >> c.script >> c.seed >> c.silentAfter))
            throw std::runtime_error(path + ": not \"trace script seed silent\": " + line);
        cases.push_back(c);
    }
    if (cases.empty()) throw std::runtime_error(path + ": no cases");
    return cases;
}

std::vector<std::string> ReadScript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Replayed(const GoldenCase& c) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    ReplayOptions options;
    options.script = ReadScript(std::string(KOVA_TESTS_DIR) + "/" + c.script);
    options.seeded = true;
    options.seed = c.seed;
    options.silentTicksAfter = c.silentAfter;
    options.trace = file;
    ReplayConversation(options);
    std::string text;
    std::rewind(file);
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
}

class GoldenTrace : public ::testing::TestWithParam<GoldenCase> {};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_P(GoldenTrace, ReplaysExactlyAsRecorded) {
    const GoldenCase& c = GetParam();
    const std::string recorded = FileText(std::string(KOVA_TESTS_DIR) + "/golden/" + c.trace);
    const std::string replayed = Replayed(c);
    if (recorded == replayed) return;
    std::istringstream recordedIn(recorded), replayedIn(replayed);
    const kova::trace::Trace golden = kova::trace::ReadTrace(recordedIn, c.trace);
    const kova::trace::Trace now = kova::trace::ReadTrace(replayedIn, "replayed");
    const kova::trace::Comparison diff = kova::trace::Compare(golden, now, 0.0);
    EXPECT_FALSE(diff.structureDiffers) << c.trace << ": " << diff.structure;
    EXPECT_THAT(diff.differences, ::testing::IsEmpty())
        << c.trace << ": " << diff.differences.size() << " differences; scripts/record-golden.sh shows them all";
    // Equal by every number and name, yet written differently: the format moved.
    if (diff.Matches()) ADD_FAILURE() << c.trace << ": the same conversation, written in another form";
}

INSTANTIATE_TEST_SUITE_P(Recorded, GoldenTrace, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             std::string name = info.param.trace;
                             name = name.substr(0, name.find('.'));
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// The comparison itself: a trace matches itself, and one changed number is
// found at its tick and feature, named as a failure shows it.
TEST(TraceCompare, FindsAOneFeatureChangeAtItsTick) {
    const kova::trace::Trace golden =
        kova::trace::ReadTraceFile(std::string(KOVA_TESTS_DIR) + "/golden/random-7.jsonl");
    ASSERT_TRUE(kova::trace::Compare(golden, golden, 0.0).Matches());
    kova::trace::Trace changed = golden;
    changed.ticks[5].beliefs[3][0] += 0.25f;
    const kova::trace::Comparison diff = kova::trace::Compare(golden, changed, kTolerance);
    ASSERT_EQ(diff.differences.size(), 1u);
    EXPECT_EQ(diff.First()->tick, golden.ticks[5].tick);
    EXPECT_EQ(diff.First()->feature.rfind("belief " + golden.catalogue.spaces[3].name + "/", 0), 0u);

    // An inner term goes by its formula's name and its place there.
    changed = golden;
    const auto you =
        std::find(golden.catalogue.estimators.begin(), golden.catalogue.estimators.end(), "you-xxx-insult/2");
    ASSERT_NE(you, golden.catalogue.estimators.end());
    changed.ticks[0].estimators[static_cast<size_t>(you - golden.catalogue.estimators.begin())] = 0.5f;
    const kova::trace::Comparison inner = kova::trace::Compare(golden, changed, kTolerance);
    ASSERT_EQ(inner.differences.size(), 1u);
    EXPECT_EQ(::testing::PrintToString(inner.differences[0]),
              "tick 1, estimator you-xxx-insult/2: recorded 0, now 0.5");
}

TEST(TraceRead, RejectsWhatIsNotATraceNamingTheLine) {
    // clang-format off
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "empty"},
        {"not json\n", ":1: not a JSON object"},
        {"{\"catalogue\":{\"estimators\":[],\"indices\":[],\"spaces\":[]}}\n{\"tick\":1}\n", ":2: no \"player\""},
        {"{\"catalogue\":{\"estimators\":[\"a\"],\"indices\":[],\"spaces\":[]}}\n"
         "{\"tick\":1,\"player\":\"\",\"reply\":\"\",\"emote\":\"\",\"estimators\":[],\"words\":{},"
         "\"indices\":[],\"beliefs\":[]}\n",
         ":2: the tick lists 0 estimators, the catalogue 1"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        try {
            kova::trace::ReadTrace(in, "t.jsonl");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const kova::trace::TraceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
