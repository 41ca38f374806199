// Parser handles: each gives exactly the lists the parser gives alone, beside
// other handles, the default parser and other threads.
#include "ChatCorpus.h"
#include "EntryText.h"
#include "LinkParser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <thread>
#include <vector>

// When link-grammar fails one of its own checks on garbage, it loses track of
// a few hundred bytes it was building at that moment. Those are link-grammar's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:liblink-grammar.so";
}

namespace {

// The chat corpus and garbage on which link-grammar fails its own checks
// (each thread must leave through its own exit).
std::vector<std::string> Lines() {
    std::vector<std::string> lines(std::begin(kChatCorpus), std::end(kChatCorpus));
    for (const char* garbage : {"i hate you -)'!a,a", "-)'!a,a -)'!a,a", "caf\xE9 \xFF\xFE i\x01hate\tyou"})
        lines.emplace_back(garbage);
    return lines;
}

// The list of every line, parsed by one handle alone.
std::vector<std::string> SoloLists(const std::vector<std::string>& lines) {
    LinkParserHandle* handle = lp_open();
    std::vector<std::string> lists;
    for (const std::string& line : lines) lists.push_back(DescribeList(lp_parse(handle, line.c_str())));
    lp_close(handle);
    return lists;
}

TEST(LinkParserHandleTest, InterleavedHandlesKeepTheirOwnLists) {
    const std::vector<std::string> lines = Lines();
    const std::vector<std::string> solo = SoloLists(lines);
    ASSERT_EQ(solo[0], "hi/__");

    LinkParserHandle* first = lp_open();
    LinkParserHandle* second = lp_open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t j = lines.size() - 1 - i;
        const WordEntry* a = lp_parse(first, lines[i].c_str());
        const WordEntry* b = lp_parse(second, lines[j].c_str());
        // The first list is read after the second handle parsed.
        EXPECT_EQ(DescribeList(a), solo[i]) << "line: " << lines[i];
        EXPECT_EQ(DescribeList(b), solo[j]) << "line: " << lines[j];
    }
    lp_close(first);
    lp_close(second);
}

// Every parser holds the one dictionary: closing any of them in any order
// leaves the others parsing, and the last one out releases it for a reload.
TEST(LinkParserHandleTest, ParsersShareTheDictionaryInAnyOrder) {
    EXPECT_EQ(lp_parse(nullptr, "i hate you"), nullptr);
    lp_close(nullptr);

    setlocale(LC_ALL, "C");
    init();
    LinkParserHandle* handle = lp_open();
    deinit();
    EXPECT_EQ(DescribeList(lp_parse(handle, "i hate you")), "i/pa hate/vc you/pp");
    EXPECT_EQ(DescribeList(lp_parse(handle, nullptr)), "");

    init();
    lp_close(handle);
    setinput("it's over");
    process_word_entries(0, 1);
    EXPECT_EQ(DescribeList(get_word_entries()), "it/pa -s/vc over/__");
    deinit();

    // Nothing holds the dictionary now; a new handle loads it again.
    handle = lp_open();
    EXPECT_EQ(DescribeList(lp_parse(handle, "you're boring")), "you/pa -re/vc boring/vc");
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C") << "loading the dictionary left the locale changed";
    lp_close(handle);
}

// Each thread parses every line with its own handle, starting at its own
// place in the list, so different threads parse different lines at once.
TEST(LinkParserHandleTest, ThreadsGiveTheSoloLists) {
    const std::vector<std::string> lines = Lines();
    const std::vector<std::string> solo = SoloLists(lines);
    for (const size_t threadCount : {2u, 8u}) {
        std::vector<std::vector<std::string>> lists(threadCount);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                LinkParserHandle* handle = lp_open();
                lists[t].resize(lines.size());
                for (size_t k = 0; k < lines.size(); ++k) {
                    const size_t i = (k + t * lines.size() / threadCount) % lines.size();
                    lists[t][i] = DescribeList(lp_parse(handle, lines[i].c_str()));
                }
                lp_close(handle);
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (size_t t = 0; t < threadCount; ++t)
            for (size_t i = 0; i < lines.size(); ++i)
                ASSERT_EQ(lists[t][i], solo[i]) << threadCount << " threads, thread " << t << ", line: " << lines[i];
    }
}

}  // namespace
