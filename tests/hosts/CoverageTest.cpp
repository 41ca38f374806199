// Random conversations: the report depends on the seed alone, whatever the
// threads; a tiny corpus leaves known things unreached.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Coverage.h"

namespace kc = kova::coverage;

namespace {

long CountOf(const kc::Section& s, const std::string& name) {
    const auto it = std::find_if(s.items.begin(), s.items.end(), [&](const kc::Item& i) { return i.name == name; });
    EXPECT_NE(it, s.items.end()) << "no item " << name << " among the " << s.what;
    return it == s.items.end() ? -1 : it->count;
}

void ExpectSameReport(const kc::Report& a, const kc::Report& b) {
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.success, b.success);
    EXPECT_EQ(a.failure, b.failure);
    for (auto section :
         {&kc::Report::generators, &kc::Report::alternatives, &kc::Report::states, &kc::Report::estimators}) {
        ASSERT_EQ((a.*section).items.size(), (b.*section).items.size());
        for (size_t i = 0; i < (a.*section).items.size(); ++i)
            EXPECT_EQ((a.*section).items[i].count, (b.*section).items[i].count) << (a.*section).items[i].name;
    }
}

kc::Settings Small(int conversations, int threads, unsigned seed) {
    kc::Settings s;
    s.conversations = conversations;
    s.threads = threads;
    s.seed = seed;
    s.lines = {"hi",           "we need to talk", "i want to break up", "you never go out",
               "yes i'm sure", "you idiot",       "i'm sorry",          "what?",
               "bye"};
    return s;
}

TEST(Coverage, SameSeedSameReportOnAnyNumberOfThreads) {
    const kc::Report one = kc::Run(Small(8, 1, 7));
    const kc::Report four = kc::Run(Small(8, 4, 7));
    ExpectSameReport(one, four);
    EXPECT_EQ(kc::Json(kc::Run(Small(8, 4, 7))), kc::Json(four));
    const kc::Report other = kc::Run(Small(8, 4, 8));
    EXPECT_NE(other.ticks, one.ticks);  // the seed matters
    EXPECT_EQ(one.ticks.size(), 8u);
    EXPECT_EQ(one.success + one.failure + one.unfinished, 8);
}

TEST(Coverage, TinyCorpusLeavesKnownThingsUnreached) {
    kc::Settings s;
    s.conversations = 4;
    s.threads = 2;
    s.lines = {"hello"};
    const kc::Report r = kc::Run(s);
    EXPECT_EQ(r.generators.items.size(), 130u);
    EXPECT_EQ(r.states.items.size(), 436u);
    EXPECT_EQ(r.estimators.items.size(), 958u);
    // Greeted, he greets back; never insulted, he never reacts to insults.
    EXPECT_GT(CountOf(r.generators, "greeting:p-greeted"), 0);
    EXPECT_EQ(CountOf(r.generators, "insult-o-meter:insult"), 0);
    EXPECT_EQ(CountOf(r.generators, "player-dumps:got-dumped"), 0);
    EXPECT_EQ(CountOf(r.states, "player-dumps:got-dumped"), 0);
    EXPECT_GT(CountOf(r.estimators, "2 true"), 0);
    EXPECT_EQ(CountOf(r.estimators, "23 not-bad"), 0);
    // The greeting's first choice: "oh" and a greeting, or a question; named
    // as explain names a draw, with the words written.
    EXPECT_GT(CountOf(r.alternatives, "rule 14: alternative 1 of 2 \"oh ...\"") +
                  CountOf(r.alternatives, "rule 14: alternative 2 of 2 \"[...]\""),
              0);
    EXPECT_GE(CountOf(r.alternatives, "rule 14: alternative 2 of 3 \"how are you\""), 0);
    EXPECT_LT(r.generators.Reached(), 130);
    const std::string summary = kc::Summary(r, 2);
    EXPECT_NE(summary.find("never: gotta-go:begin"), std::string::npos) << summary;
}

TEST(Coverage, RejectsAnEmptyCorpus) {
    kc::Settings s;
    EXPECT_THROW(kc::Run(s), std::invalid_argument);
    EXPECT_EQ(kc::CorpusLines({"# a note", "", "hi", "#", "bye"}), (std::vector<std::string>{"hi", "bye"}));
}

}  // namespace
