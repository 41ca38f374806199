// A line gives the same entries on any machine and under any load: parsed
// alone, on three times as many threads as there are processors, and with
// every time limit of the parser ten times shorter, as on a machine ten times
// slower.
#include "ChatCorpus.h"
#include "LineParser.h"
#include "ParseWatchdog.h"
#include "SlowLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:liblink-grammar.so";
}

namespace {

using linkparser::LineParser;

std::vector<std::string> Lines() {
    std::vector<std::string> lines(std::begin(kChatCorpus), std::end(kChatCorpus));
    lines.insert(lines.end(), std::begin(kSlowLines), std::end(kSlowLines));
    return lines;
}

// The text without spaces, apostrophes and hyphens (an apostrophe may come
// back as a hyphen).
std::string Kept(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\'' && c != '-') out += c;
    return out;
}

// Every field of every entry, and whether the line reached the backstop.
std::string Describe(LineParser& parser, const std::string& line) {
    std::vector<WordEntry> entries;
    parser.Parse(line, entries);
    std::string out = parser.LastReport().backstop ? "backstop:" : "";
    for (const WordEntry& e : entries)
        out += std::string(e.text, strnlen(e.text, sizeof e.text)) + '/' + std::to_string(e.classCode) + '/' +
               std::to_string(e.roleCode) + ' ';
    return out;
}

class TimeLimitsDivided {
public:
    explicit TimeLimitsDivided(int divisor) { linkparser::SetTimeLimitDivisor(divisor); }
    ~TimeLimitsDivided() { linkparser::SetTimeLimitDivisor(1); }
    TimeLimitsDivided(const TimeLimitsDivided&) = delete;
    TimeLimitsDivided& operator=(const TimeLimitsDivided&) = delete;
};

TEST(AnyMachineTest, LinesGiveTheSoloEntriesUnderLoadAndOnASlowMachine) {
    const std::vector<std::string> lines = Lines();
    std::vector<std::string> solo;
    {
        LineParser parser;
        for (const std::string& line : lines) solo.push_back(Describe(parser, line));
    }
    for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(solo[i].rfind("backstop:", 0), std::string::npos) << lines[i];

    // Each thread starts at its own place in the list, so different lines,
    // slow ones among them, parse at once.
    const size_t threadCount = 3 * std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::vector<std::string>> lists(threadCount, std::vector<std::string>(lines.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            LineParser parser;
            for (size_t k = 0; k < lines.size(); ++k) {
                const size_t i = (k + t * lines.size() / threadCount) % lines.size();
                lists[t][i] = Describe(parser, lines[i]);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < threadCount; ++t)
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lists[t][i], solo[i]) << threadCount << " threads, thread " << t << ", line: " << lines[i];

    const TimeLimitsDivided slower(10);
    LineParser parser;
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(Describe(parser, lines[i]), solo[i]) << "time limits divided by 10, line: " << lines[i];
}

// A line whose parse runs into a time limit is split into its words, each
// with its dictionary class and no role, the same way whatever had been
// parsed by then, and is counted. Here every limit is a few microseconds, so
// that every parse runs into one.
TEST(AnyMachineTest, ALineThatReachesTheBackstopIsSplitIntoWords) {
    const std::vector<std::string> lines = {"i'm breaking up with you, ok?", "you never listen to me. ever.",
                                            kSlowLines[1]};
    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 2; ++run) {
        const uint64_t before = LineParser::Backstops();
        std::vector<std::string> described;
        {
            const TimeLimitsDivided instant(1000 * 1000 * 1000);
            LineParser parser;
            std::vector<WordEntry> entries;
            for (const std::string& line : lines) {
                parser.Parse(line, entries);
                EXPECT_TRUE(parser.LastReport().backstop) << line;
                EXPECT_EQ(parser.LastReport().piecesWordsOnly, parser.LastReport().pieces);
                std::string joined;
                for (const WordEntry& e : entries) {
                    EXPECT_EQ(e.roleCode, 0) << e.text;
                    joined += e.text;
                }
                EXPECT_EQ(Kept(joined), Kept(line));
                described.push_back(Describe(parser, line));
            }
        }
        EXPECT_EQ(LineParser::Backstops() - before, 2 * lines.size());
        runs.push_back(described);
    }
    EXPECT_EQ(runs[0], runs[1]);
    const std::vector<std::string> expected = {"backstop:i/112/0 -m/118/0 breaking/118/0 "};
    EXPECT_EQ(runs[0][0].substr(0, expected[0].size()), expected[0]);
}

}  // namespace
