// Random conversations: the report depends on the seed alone, whatever the
// threads; a tiny corpus leaves known things unreached.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include <kova/Kova.h>

#include "ConversationReplay.h"
#include "Coverage.h"

using namespace kova;

namespace kc = kova::coverage;

namespace {

// A name that is not in the section fails the test and gives -1, so a misspelt item cannot pass
// for one that was never reached: -1 satisfies neither a check for above 0 nor one for exactly 0.
long CountOf(const kc::Section& s, const std::string& name) {
    const auto it = std::find_if(s.items.begin(), s.items.end(), [&](const kc::Item& i) { return i.name == name; });
    EXPECT_NE(it, s.items.end()) << "no item " << name << " among the " << s.what;
    return it == s.items.end() ? -1 : it->count;
}

// Items are paired by position and compared by count and by the conversation and tick that first
// reached them, so a difference in thread scheduling would show even where the totals agree.
void ExpectSameReport(const kc::Report& a, const kc::Report& b) {
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.success, b.success);
    EXPECT_EQ(a.failure, b.failure);
    for (auto section :
         {&kc::Report::generators, &kc::Report::alternatives, &kc::Report::states, &kc::Report::estimators}) {
        // The sizes must agree before the loop indexes both lists. A fatal failure here leaves
        // only this helper, and the calling test goes on.
        ASSERT_EQ((a.*section).items.size(), (b.*section).items.size());
        for (size_t i = 0; i < (a.*section).items.size(); ++i) {
            const kc::Item &x = (a.*section).items[i], &y = (b.*section).items[i];
            EXPECT_EQ(x.count, y.count) << x.name;
            EXPECT_EQ(x.conversation, y.conversation) << x.name;
            EXPECT_EQ(x.tick, y.tick) << x.name;
        }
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
    // The whole text of two four-thread runs must match, where ExpectSameReport compares chosen
    // fields only.
    EXPECT_EQ(kc::Json(kc::Run(Small(8, 4, 7))), kc::Json(four));
    const kc::Report other = kc::Run(Small(8, 4, 8));
    EXPECT_NE(other.ticks, one.ticks);  // the seed matters
    // One tick count for each conversation, not a total; the next check puts each of the 8 in one
    // of the three outcomes.
    EXPECT_EQ(one.ticks.size(), 8u);
    EXPECT_EQ(one.success + one.failure + one.unfinished, 8);
}

TEST(Coverage, TinyCorpusLeavesKnownThingsUnreached) {
    kc::Settings s;
    s.conversations = 4;
    s.threads = 2;
    s.lines = {"hello"};
    const kc::Report r = kc::Run(s);
    // The sections list unreached items too, with a count of 0, so these sizes belong to the
    // content and not to the run: adding a generator, state or estimator to it changes them.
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
    EXPECT_GT(CountOf(r.alternatives, "rule 14 (greet-back): alternative 1 of 2 \"oh ...\"") +
                  CountOf(r.alternatives,
                          "rule 14 (greet-back): alternative 2 of 2 \"(what's up|how are you|what's going on?)\""),
              0);
    // Zero is accepted here: the check is that the item is listed, since only a missing one gives
    // -1.
    EXPECT_GE(CountOf(r.alternatives, "rule 14 (greet-back): alternative 2 of 3 \"how are you\""), 0);
    EXPECT_LT(r.generators.Reached(), 130);
    // Every item names the row it was written in.
    for (const kc::Section* section : {&r.generators, &r.alternatives, &r.states})
        for (const kc::Item& i : section->items) EXPECT_NE(i.source.find(".txt:"), std::string::npos) << i.name;
    // An unknown name gives an empty string, which then fails the prefix checks below.
    const auto source = [&](const kc::Section& section, const std::string& name) {
        for (const kc::Item& i : section.items)
            if (i.name == name) return i.source;
        return std::string();
    };
    EXPECT_EQ(source(r.alternatives, "rule 14 (greet-back): alternative 1 of 2 \"oh ...\"").rfind("phrases.txt:", 0),
              0u);
    EXPECT_EQ(source(r.generators, "greeting:p-greeted").rfind("generators.txt:", 0), 0u);
    EXPECT_NE(source(r.generators, "greeting:p-greeted"), source(r.generators, "greeting:a-should-greet"));
    const std::string summary = kc::Summary(r, 2);
    // The expected row is taken from the report itself, so moving the generator within its file
    // does not break this check.
    EXPECT_NE(summary.find("never: gotta-go:begin  [" + source(r.generators, "gotta-go:begin") + "]"),
              std::string::npos)
        << summary;
}

// Every unreached generator, state and alternative is in exactly one root
// cause, and a cause names what held its items back.
TEST(Coverage, GroupsWhatWasNeverReachedByRootCause) {
    const kc::Report r = kc::Run(Small(6, 3, 3));
    // The kind goes in front because a generator and a state can share a name, as gotta-go:begin
    // does.
    std::vector<std::string> unreached;
    for (const kc::Item& i : r.generators.items)
        if (!i.count) unreached.push_back("generator " + i.name);
    for (const kc::Item& i : r.states.items)
        if (!i.count) unreached.push_back("state " + i.name);
    for (const kc::Item& i : r.alternatives.items)
        if (!i.count) unreached.push_back("alternative " + i.name);
    // Without this, two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(unreached.empty());
    std::vector<std::string> grouped;
    // Causes may also hold estimators, which the list above leaves out, so they are skipped.
    // Duplicates are kept: an item placed under two causes makes this list longer than the other
    // and fails the comparison.
    for (const kc::Cause& c : r.causes)
        for (const std::string& item : c.items)
            if (item.rfind("estimator ", 0) != 0) grouped.push_back(item);
    std::sort(unreached.begin(), unreached.end());
    std::sort(grouped.begin(), grouped.end());
    EXPECT_EQ(grouped, unreached);
    // Nobody leaves in these conversations: gotta-go:begin's generator is held
    // by its state, or deeper by the state's evidence.
    const auto held = std::find_if(r.causes.begin(), r.causes.end(), [](const kc::Cause& c) {
        return std::find(c.items.begin(), c.items.end(), "generator gotta-go:begin") != c.items.end();
    });
    ASSERT_NE(held, r.causes.end());
    EXPECT_TRUE(held->what == "state gotta-go:begin was never the most likely" ||
                (held->what.rfind("estimator ", 0) == 0 && held->what.find(" never rose") != std::string::npos))
        << held->what;
    // The state has to be in the same cause as its generator, whichever of the two explanations
    // was given.
    EXPECT_NE(std::find(held->items.begin(), held->items.end(), "state gotta-go:begin"), held->items.end());
    // Causes come largest first; equal sizes may follow each other.
    for (size_t i = 1; i < r.causes.size(); ++i) EXPECT_GE(r.causes[i - 1].items.size(), r.causes[i].items.size());
}

// The conversation named as first reaching an item, played again alone,
// reaches it at the tick named.
TEST(Coverage, NamesTheConversationThatFirstReachedEachItem) {
    const kc::Settings settings = Small(6, 3, 3);
    const kc::Report r = kc::Run(settings);
    // Conversations count from 0. Taking one above 0 means that a replay which merely played the
    // first conversation again would not do.
    const auto fired = std::find_if(r.generators.items.begin(), r.generators.items.end(),
                                    [](const kc::Item& i) { return i.count > 0 && i.conversation > 0; });
    ASSERT_NE(fired, r.generators.items.end());
    // Reached items have a conversation from 0 and a tick from 1; unreached ones must lack at
    // least one of these.
    for (const kc::Item& i : r.generators.items) EXPECT_EQ(i.count > 0, i.conversation >= 0 && i.tick > 0) << i.name;
    EXPECT_EQ(kc::ReplayCommand(r, fired->conversation),
              "sundertalk-coverage --seed 3 --replay " + std::to_string(fired->conversation));

    // The settings must be those of the run above, as the conversation is rebuilt from them and
    // its number.
    const kc::Replayed c = kc::ConversationOf(settings, fired->conversation);
    KovaEngine engine(c.Engine());
    const ExplainInterface explain(engine);
    ChatLink link;
    ReplayOptions options = c.Options();
    // Ticks start at 1, so 0 stands for not reached yet, and the loop below stops looking once it
    // is set. That keeps the earliest tick, the one the report names.
    int first = 0;
    options.onTick = [&](int tick, const DataInterface&, const char*) {
        for (int i = 0; i < explain.PathLength() && !first; ++i)
            if (explain.PathAt(i).generator && fired->name == explain.PathAt(i).label) first = tick;
    };
    // The engine passed in is the one explain was built on; the callback reads its path after each
    // tick.
    ReplayConversation(engine, link, options);
    EXPECT_EQ(first, fired->tick) << fired->name;
}

TEST(Coverage, RejectsAnEmptyCorpus) {
    // Default settings hold no lines, and Run refuses them by throwing.
    kc::Settings s;
    EXPECT_THROW(kc::Run(s), std::invalid_argument);
    // Blank lines and those starting with # are dropped, a lone # included, and the rest keep
    // their order.
    EXPECT_EQ(kc::CorpusLines({"# a note", "", "hi", "#", "bye"}), (std::vector<std::string>{"hi", "bye"}));
}

}  // namespace
