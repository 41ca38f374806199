// Lines on which link-grammar spends far longer than on chat: the parser must
// stop linking them within its bounds and still give back every word.
#include "LineParser.h"
#include "LinkGrammar.h"
#include "SlowLines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:liblink-grammar.so";
}

namespace {

using linkparser::LineParser;
using linkparser::LinkGrammar;
using linkparser::Span;
using linkparser::Token;

// The text without spaces, apostrophes and hyphens (an apostrophe may come
// back as a hyphen).
std::string Kept(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\'' && c != '-') out += c;
    return out;
}

std::string Joined(const std::vector<WordEntry>& entries) {
    std::string out;
    for (const WordEntry& e : entries) out += std::string(e.text, strnlen(e.text, sizeof(e.text)));
    return out;
}

TEST(SlowLineTest, SlowPiecesAreCutAndKeepTheirWords) {
    LineParser parser;
    std::vector<WordEntry> entries;
    for (const std::string line : kSlowLines) {
        parser.Parse(line, entries);
        EXPECT_GT(parser.LastReport().piecesCut, 0) << "line: " << line;
        EXPECT_EQ(Kept(Joined(entries)), Kept(line)) << "line: " << line;
    }

    // A chat line is linked whole. A fresh parser: this one's next line may
    // wait for the parse the last slow line left behind.
    LineParser fresh;
    fresh.Parse("i'm breaking up with you", entries);
    EXPECT_EQ(fresh.LastReport().piecesCut, 0);
    EXPECT_EQ(fresh.LastReport().piecesWordsOnly, 0);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[5].roleCode, linkparser::kPrepositionObject);
}

const std::string kSlow = "I'm ivery 'btito 'm I'm I'mm t'i'm m I'm I'm 'm I'm I'mm t'i'm m";
const LinkGrammar::Bounds kSlowBounds{1000, [](int, int) { return 6; }};  // a tenth of a second or more on kSlow

Span Whole(const std::string& text) { return Span{0, static_cast<uint32_t>(text.size())}; }

// A linked parse with its deadline ahead runs on the caller's thread, and the
// watchdog cuts it there at the deadline; the parser's next parse goes on.
TEST(SlowLineTest, DeadlineCutsAParseOnTheCallersThread) {
    LinkGrammar grammar;
    const LinkGrammar::Scope scope(grammar);
    std::vector<Token> tokens;
    EXPECT_EQ(grammar.ParseLinked(kSlow, Whole(kSlow), kSlowBounds,
                                  LinkGrammar::Clock::now() + std::chrono::milliseconds(30), tokens),
              LinkGrammar::Outcome::kNoLinkage);
    EXPECT_EQ(grammar.LastStop(), LinkGrammar::Stop::kBackstop);
    EXPECT_TRUE(tokens.empty());

    const std::string chat = "I hate you";
    ASSERT_EQ(grammar.ParseLinked(chat, Whole(chat), kSlowBounds, LinkGrammar::Clock::now() + std::chrono::seconds(60),
                                  tokens),
              LinkGrammar::Outcome::kParsed);
    EXPECT_EQ(grammar.LastStop(), LinkGrammar::Stop::kNone);
    EXPECT_EQ(tokens.size(), 3u);
}

// With no deadline before its backstop, a linked parse on the caller's
// thread is cut by its processor time (here a thousandth of the backstop).
TEST(SlowLineTest, BackstopCutsAParseWithNoDeadline) {
    struct Divided {
        Divided() { linkparser::SetTimeLimitDivisor(1000); }
        ~Divided() { linkparser::SetTimeLimitDivisor(1); }
    } divided;
    LinkGrammar grammar;
    const LinkGrammar::Scope scope(grammar);
    std::vector<Token> tokens;
    EXPECT_EQ(grammar.ParseLinked(kSlow, Whole(kSlow), kSlowBounds, LinkGrammar::Clock::time_point::max(), tokens),
              LinkGrammar::Outcome::kNoLinkage);
    EXPECT_EQ(grammar.LastStop(), LinkGrammar::Stop::kBackstop);
    EXPECT_TRUE(tokens.empty());
}

// A linked parse whose deadline has passed goes to a worker, which the caller
// does not wait for: it goes on alone; the next one waits for it to end, and a
// grammar may be destroyed meanwhile.
TEST(SlowLineTest, ParseLeftBehindEndsAlone) {
    const std::string& slow = kSlow;
    const std::string chat = "I hate you";
    const LinkGrammar::Bounds& bounds = kSlowBounds;
    for (const bool destroyWhileRunning : {false, true}) {
        LinkGrammar grammar;
        const LinkGrammar::Scope scope(grammar);
        std::vector<Token> tokens;
        EXPECT_EQ(grammar.ParseLinked(slow, Span{0, static_cast<uint32_t>(slow.size())}, bounds,
                                      LinkGrammar::Clock::now(), tokens),
                  LinkGrammar::Outcome::kNoLinkage);
        EXPECT_EQ(grammar.LastStop(), LinkGrammar::Stop::kLeftBehind);
        EXPECT_TRUE(tokens.empty());
        if (destroyWhileRunning) continue;

        const auto later = LinkGrammar::Clock::now() + std::chrono::seconds(60);
        ASSERT_EQ(grammar.ParseLinked(chat, Span{0, static_cast<uint32_t>(chat.size())}, bounds, later, tokens),
                  LinkGrammar::Outcome::kParsed);
        EXPECT_EQ(grammar.LastStop(), LinkGrammar::Stop::kNone);
        ASSERT_EQ(tokens.size(), 3u);
        EXPECT_EQ(tokens[0].roleCode, linkparser::kSubject);
        EXPECT_EQ(tokens[2].roleCode, linkparser::kDirectObject);
    }
}

}  // namespace
