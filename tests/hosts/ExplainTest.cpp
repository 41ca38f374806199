// The explanation of each reply agrees with what the inspection API shows for
// the same tick: the path's arithmetic, the loser, the drawn texts, the index
// changes, the words said to have matched, and the rows the diff gives for
// the reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>
#include <kova/KovaEngine.h>

#include "ConversationReplay.h"
#include "ExplainText.h"
#include "ReplyPlaces.h"
#include "TraceSnapshot.h"

using namespace kova;

namespace {

std::vector<std::string> ReadScript(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The row a "file:line" place names.
std::string Row(const ExplainInterface& explain, const std::string& place) {
    const size_t colon = place.rfind(':');
    if (colon == std::string::npos) return "";
    return explain.SourceLine(place.substr(0, colon), std::stoi(place.substr(colon + 1)));
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(Explain, AgreesWithTheInspectionApiTickByTick) {
    KovaEngine engine;
    const ExplainInterface explain(engine);
    ReplayOptions options;
    options.script = ReadScript(KOVA_HOLDING_FIRM_SCRIPT);
    options.seeded = true;
    options.seed = 4;
    std::string previousReply;
    bool previousOutput = false;
    std::vector<std::string> waiting;
    const kova::trace::ReplyPlaces places(engine, "");
    kova::trace::Trace trace;
    int explained = 0, losers = 0, draws = 0, changes = 0, words = 0, silencesExplained = 0;
    options.onTick = [&](int tick, const DataInterface& data, const char* reply) {
        SCOPED_TRACE("tick " + std::to_string(tick) + ": " + reply + "\n" +
                     kova::explain::ExplainLastIteration(data, explain));
        // This tick's input: the echo of the last output, else the oldest line
        // the player typed that is still waiting.
        const size_t line = static_cast<size_t>(tick - 1);
        if (line < options.script.size() && !options.script[line].empty()) waiting.push_back(options.script[line]);
        std::string input;
        if (previousOutput) {
            input = Lower(previousReply);
        } else if (!waiting.empty()) {
            input = Lower(waiting.front());
            waiting.erase(waiting.begin());
        }
        previousReply = reply;
        previousOutput = data.OutputAvailable();
        // The line the words came from is the one this tick read.
        EXPECT_EQ(explain.HeardLine().empty(), input.empty()) << explain.HeardLine() << " / " << input;
        if (!*reply) {
            // A silent tick is explained too, down to what moved.
            const std::string text = kova::explain::ExplainLastIteration(data, explain);
            if (!kova::explain::WhatMoved(data, explain).empty()) {
                ++silencesExplained;
                EXPECT_NE(text.find("what moved"), std::string::npos) << text;
            }
            return;  // a path can also end in a generator whose phrases only act
        }
        ASSERT_GT(explain.PathLength(), 0);
        ++explained;
        for (int i = 0; i < explain.PathLength(); ++i) {
            const ExplainInterface::Step s = explain.PathAt(i);
            if (s.generator) {
                // Each item names the row it was written in.
                EXPECT_NE(Row(explain, explain.StateSource(s.space, s.state))
                              .find("\"" + std::string(data.StateName(s.space, s.state)) + "\":"),
                          std::string::npos)
                    << explain.StateSource(s.space, s.state);
                EXPECT_NE(Row(explain, explain.EstimatorSource(s.gate)).find(data.EstimatorName(s.gate)),
                          std::string::npos)
                    << explain.EstimatorSource(s.gate);
                EXPECT_EQ(std::string(s.label),
                          std::string(data.SpaceName(s.space)) + ":" + data.StateName(s.space, s.state));
                EXPECT_EQ(Row(explain, explain.GeneratorSource(s.number)).find("  " + std::string(s.label) + " "), 0u)
                    << explain.GeneratorSource(s.number);
                EXPECT_FLOAT_EQ(s.belief, data.StateBelief(s.space, s.state));
                EXPECT_FLOAT_EQ(s.gateValue, data.EstimatorValue(s.gate));
                EXPECT_FLOAT_EQ(static_cast<float>(s.activation), s.belief * s.gateValue);
                EXPECT_GT(s.activation, 0.0);
            } else if (*s.runnerUp) {
                ++losers;
                if (std::string(s.rule) == "highest") {
                    EXPECT_LE(s.runnerUpActivation, s.activation);
                }
                EXPECT_FALSE(s.runnerUpEarlier);  // an earlier active child would have won
                ASSERT_LT(i + 1, explain.PathLength());
                EXPECT_EQ(explain.PathAt(i + 1).depth, s.depth + 1);
                EXPECT_NE(std::string(explain.PathAt(i + 1).label), s.runnerUp);
            }
        }
        // The diff works out the same rows from the tick's traced values.
        std::string expected;
        for (int i = 0; i < explain.PathLength(); ++i) {
            const ExplainInterface::Step s = explain.PathAt(i);
            const ExplainInterface::GeneratorFacts f = explain.GeneratorAt(s.number);
            if (!s.generator || (f.rules[1] < 0 && f.rules[2] < 0)) continue;
            expected += (expected.empty() ? "" : ", ") + explain.GeneratorSource(s.number);
            for (const int rule : {f.rules[1], f.rules[2]})
                if (rule >= 0) expected += ", " + explain.RuleSource(rule);
        }
        if (trace.catalogue.estimators.empty()) trace.catalogue = kova::trace::CatalogueOf(data);
        EXPECT_EQ(places(trace, kova::trace::TickOf(data, tick, "", reply, data.OutputEmote())),
                  expected.empty() ? "" : "  [" + expected + "]");

        // What the utterance's draws appended is in the reply.
        bool inUtterance = false;
        for (int i = 0; i < explain.DrawCount(); ++i) {
            const ExplainInterface::Draw d = explain.DrawAt(i);
            EXPECT_EQ(Row(explain, explain.RuleSource(d.rule)).rfind(std::string(explain.RuleName(d.rule)) + " = ", 0),
                      0u)
                << explain.RuleSource(d.rule);
            if (d.kind == ExplainInterface::Draw::Phrase)
                inUtterance = std::string(d.role) == "utterance";
            else if (inUtterance && d.kind == ExplainInterface::Draw::Choice && *d.text) {
                ++draws;
                // Parts are joined by single spaces, normalised once the utterance is whole.
                std::string text;
                for (const char* p = d.text; *p; ++p)
                    if (*p != ' ' || (!text.empty() && text.back() != ' ')) text += *p;
                if (!text.empty() && text.back() == ' ') text.pop_back();
                EXPECT_NE(std::string(reply).find(text), std::string::npos) << text;
            }
        }
        // The last change of an index is what the index holds now.
        for (int i = 0; i < explain.ChangeCount(); ++i) {
            const ExplainInterface::Change c = explain.ChangeAt(i);
            if (c.forcedState) continue;
            bool last = true;
            for (int j = i + 1; j < explain.ChangeCount(); ++j) last = last && explain.ChangeAt(j).index != c.index;
            if (!last) continue;
            ++changes;
            EXPECT_STREQ(c.after, data.IndexNode(c.index));
            EXPECT_STRNE(c.before, c.after);
            if (*c.after) {
                EXPECT_NE(
                    Row(explain, explain.NodeSource(c.after)).find("\"" + std::string(c.after) + "\" (estimator "),
                    std::string::npos)
                    << c.after << " at " << explain.NodeSource(c.after);
            }
        }
        for (const kova::explain::Move& m : kova::explain::WhatMoved(data, explain)) {
            EXPECT_EQ(Row(explain, explain.SpaceSource(m.space))
                          .rfind("space \"" + std::string(data.SpaceName(m.space)) + "\"", 0),
                      0u)
                << explain.SpaceSource(m.space);
            EXPECT_NE(m.from, m.to);
            EXPECT_GE(data.StateBelief(m.space, m.to), data.StateBelief(m.space, m.from));
            for (const kova::explain::Move::Word& w : m.words) {
                EXPECT_TRUE(explain.IsWordPattern(w.estimator));
                // Words are credited only to an estimator they raised.
                EXPECT_GT(data.EstimatorValue(w.named), 0.0f) << data.EstimatorName(w.named) << ": " << w.words;
                size_t start = 0;
                for (size_t end; start < w.words.size(); start = end + 1) {
                    end = std::min(w.words.find(' ', start), w.words.size());
                    std::string word = Lower(w.words.substr(start, end - start));
                    if (word.size() > 1 && word[0] == '-') word.erase(0, 1);  // a contraction's piece
                    ++words;
                    EXPECT_NE(input.find(word), std::string::npos) << word << " not in: " << input;
                }
            }
        }
    };
    const ReplayResult r = ReplayConversation(engine, options);
    EXPECT_EQ(r.outcome, ReplayResult::Success);
    // The conversation exercises every part of the explanation.
    EXPECT_GT(explained, 5);
    EXPECT_GT(losers, 0);
    EXPECT_GT(draws, 5);
    EXPECT_GT(changes, 0);
    EXPECT_GT(words, 5);
    EXPECT_GT(silencesExplained, 5);
}

TEST(Explain, ShowsTextAsAWriterReadsIt) {
    const struct {
        const char* raw;
        const char* tidy;
    } texts[] = {{" why won't you  tell me what happened", "why won't you tell me what happened"},
                 {"", ""},
                 {"   ", ""},
                 {"so, ", "so,"}};
    for (const auto& t : texts) EXPECT_EQ(kova::explain::Tidy(t.raw), t.tidy) << t.raw;
    // A contraction's piece as typed; a hyphen the player typed stays.
    EXPECT_EQ(kova::explain::WordsAsTyped("-s me"), "'s me");
    EXPECT_EQ(kova::explain::WordsAsTyped("it -s - ok"), "it 's - ok");
    EXPECT_EQ(kova::explain::LineAsTyped("it 's not you , it 's me"), "it's not you, it's me");
    EXPECT_EQ(kova::explain::LineAsTyped("what -s going on ?"), "what's going on?");
    EXPECT_EQ(kova::explain::LineAsTyped("a , b"), "a, b");
}

// A rule is named by its id, as traces give it, and by the name a writer
// finds in phrases.txt; an id without a rule (a reserved one) by the id alone.
TEST(Explain, NamesRulesByIdAndName) {
    KovaEngine engine;
    const ExplainInterface explain(engine);
    const int rule = explain.RuleNamed("what-were-you-saying");
    ASSERT_GE(rule, 0);
    const std::string id = "rule " + std::to_string(rule);
    EXPECT_EQ(kova::explain::RuleName(explain, rule), id + " (what-were-you-saying)");
    EXPECT_EQ(kova::explain::AlternativeName(explain, rule, 0, 3), id + " (what-were-you-saying): alternative 1 of 3");
    int unnamed = 0;
    while (*explain.RuleName(unnamed)) ++unnamed;
    EXPECT_EQ(kova::explain::RuleName(explain, unnamed), "rule " + std::to_string(unnamed));
}

}  // namespace
