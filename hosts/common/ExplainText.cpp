/*
 * Explains the engine's last iteration as indented text, read through the data and explain
 * interfaces without changing anything. ExplainLastIteration goes through the recorded path, the
 * phrase draws and the changes in that order, then adds what WhatMoved finds by comparing each
 * space's beliefs before and after. For a move with known evidence, MatchedWords walks down the
 * estimator's operands to the word patterns that matched. The text helpers turn parsed words back
 * into readable lines, and places in the content files are added where they are known.
 */
#include "ExplainText.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>

using namespace kova;

namespace kova::explain {
namespace {

// The result is cut at 511 characters, so text of open length is better joined outside. The values
// go through C varargs: strings must be passed as c_str(), never as std::string.
std::string Format(const char* format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// The strict comparison keeps the lowest index on a tie: beliefs 0.4, 0.4, 0.2 give state 0. Both
// the previous and the current beliefs are judged this way, so a lasting tie is not taken for a
// move.
int MostLikely(const DataInterface& data, int s, bool previous) {
    int best = 0;
    for (int k = 1; k < data.StateCount(s); ++k) {
        const float b = previous ? data.StateBeliefPrevious(s, k) : data.StateBelief(s, k);
        const float top = previous ? data.StateBeliefPrevious(s, best) : data.StateBelief(s, best);
        if (b > top) best = k;
    }
    return best;
}

std::string EstimatorLabel(const DataInterface& data, int i) {
    return data.EstimatorKey(i);  // an inner term by its formula and place, as the trace names it
}

// Made a std::string so that the characters are compared and not the pointers.
bool Named(const DataInterface& data, int i) { return std::string(data.EstimatorName(i)) != "< anon >"; }

// Word patterns under estimator i that matched, each with the nearest named
// estimator above it (i itself when named).
void MatchedWords(const DataInterface& data, const ExplainInterface& explain, int i, int named, int depth,
                  std::set<int>& seen, std::vector<Move::Word>& out) {
    // An estimator is visited once for each walk, even when several terms share it, and is
    // credited to the path that reaches it first. The depth limit ends very deep formulas.
    if (depth > 12 || !seen.insert(i).second) return;
    // Words under a term at 0 raised nothing on their way up.
    if (data.EstimatorValue(i) <= 0.0f) return;
    // Named is passed by value, so this holds for the operands below and not for the siblings of
    // i.
    if (Named(data, i)) named = i;
    if (explain.IsWordPattern(i)) {
        const std::string words = explain.MatchedWords(i);
        if (words.empty()) return;
        // Different patterns can match the same words; under one named estimator they are listed
        // once.
        for (const Move::Word& w : out)
            if (w.named == named && w.words == words) return;
        out.push_back({i, named, words});
        return;
    }
    for (int n = 0; n < explain.OperandCount(i); ++n)
        MatchedWords(data, explain, explain.Operand(i, n), named, depth + 1, seen, out);
}

}  // namespace

// Leading and repeated spaces are dropped as they come, so at most one can be left at the end: "
// a  b " gives "a b". Tabs and line feeds are kept.
std::string Tidy(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string WordsAsTyped(const std::string& words) {
    // The parser splits a contraction into pieces that start with a hyphen
    // ("it's" gives "it" and "-s"); the player typed an apostrophe.
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        // Only a hyphen that opens a word and has something right after it counts. "well-known"
        // and a hyphen standing alone stay as they are.
        const bool pieceStart =
            (i == 0 || words[i - 1] == ' ') && words[i] == '-' && i + 1 < words.size() && words[i + 1] != ' ';
        out += pieceStart ? '\'' : words[i];
    }
    return out;
}

std::string LineAsTyped(const std::string& words) {
    // Pieces of a contraction and punctuation join the word before them.
    const std::string typed = WordsAsTyped(words);
    std::string out;
    for (size_t i = 0; i < typed.size(); ++i) {
        // Past the end a space is assumed, which never glues, so a space at the very end is kept.
        const char next = i + 1 < typed.size() ? typed[i + 1] : ' ';
        // An apostrophe always joins the word before it, punctuation only when it stands alone. In
        // "it 's me ." the first and last spaces go, giving "it's me."; in "about .5" the space
        // stays.
        const bool glue = typed[i] == ' ' &&
                          (next == '\'' || next == ',' || next == '.' || next == '?' || next == '!') &&
                          (i + 2 >= typed.size() || typed[i + 2] == ' ' || next == '\'');
        if (!glue) out += typed[i];
    }
    return out;
}

std::vector<Move> WhatMoved(const DataInterface& data, const ExplainInterface& explain) {
    std::vector<Move> moves;
    for (int s = 0; s < data.SpaceCount(); ++s) {
        const int from = MostLikely(data, s, true);
        const int to = MostLikely(data, s, false);
        if (from == to) continue;
        Move m;
        m.space = s;
        m.from = from;
        m.to = to;
        // Both beliefs are of the new state, so the two numbers follow one state across the
        // iteration. The old state's belief is not kept.
        m.fromBelief = data.StateBeliefPrevious(s, to);
        m.toBelief = data.StateBelief(s, to);
        m.evidence = explain.EvidenceEstimator(s, to);
        // A negative index means no estimator supplies the evidence; the move is still reported,
        // without value or words.
        if (m.evidence >= 0) {
            m.evidenceValue = data.EstimatorValue(m.evidence);
            // A fresh set for each move, so that words behind two moves are listed under both.
            std::set<int> seen;
            // The evidence estimator starts as its own nearest name, so that words under it have a
            // label even when it is an inner term.
            MatchedWords(data, explain, m.evidence, m.evidence, 0, seen, m.words);
        }
        moves.push_back(std::move(m));
    }
    return moves;
}

std::string BuiltInContentPrefix() {
    std::error_code error;
    const std::filesystem::path folder(KOVA_BUILT_IN_CONTENT_DIR);
    // The overload with an error code does not throw, so a folder that is missing or cannot be
    // read just gives no prefix.
    if (!std::filesystem::is_directory(folder, error)) return "";
    const std::filesystem::path relative = std::filesystem::relative(folder, error);
    // A relative path that starts with ".." leaves the working folder, and the full one is used
    // instead. For /src/content, running in /src gives "content/" and running in /src/build gives
    // "/src/content/". The empty test must come before begin() is read.
    const bool under = !error && !relative.empty() && relative.begin()->string() != "..";
    return (under ? relative : folder).string() + "/";
}

std::string RuleName(const ExplainInterface& explain, int rule) {
    const std::string name = explain.RuleName(rule);
    return "rule " + std::to_string(rule) + (name.empty() ? "" : " (" + name + ")");
}

std::string AlternativeName(const ExplainInterface& explain, int rule, int alternative, int alternatives) {
    // Alternatives are counted from 0 inside and from 1 in the text: index 0 of 3 reads
    // "alternative 1 of 3".
    return RuleName(explain, rule) + Format(": alternative %d of %d", alternative + 1, alternatives);
}

std::string ExplainLastIteration(const DataInterface& data, const ExplainInterface& explain,
                                 const std::string& folder) {
    std::string out;
    // "  [folder/file:line, ...]" for the places known, "" for none.
    const auto at = [&folder](std::initializer_list<std::string> places) {
        std::string list;
        for (const std::string& p : places)
            if (!p.empty()) list.append(list.empty() ? "" : ", ").append(folder).append(p);
        return list.empty() ? list : "  [" + list + "]";
    };
    if (explain.PathLength() == 0) {
        out += "  nothing in the generator tree was active: he says nothing\n";
        // The generators whose state is the most likely are the ones that
        // would speak; their gates kept them quiet.
        std::string waiting;
        for (int g = 0; g < explain.GeneratorCount(); ++g) {
            const ExplainInterface::GeneratorFacts f = explain.GeneratorAt(g);
            // A negative space has no state to compare and must be ruled out before MostLikely is
            // called with it.
            if (f.space < 0 || MostLikely(data, f.space, false) != f.state) continue;
            const float belief = data.StateBelief(f.space, f.state);
            // Without belief in the state the gate is not what holds the generator back, so it is
            // left out.
            if (belief <= 0.0f) continue;
            const float gate = data.EstimatorValue(f.gate);
            waiting += Format("    %s: belief %.3f x %s %.3f = %.3f", explain.GeneratorLabel(g), belief,
                              EstimatorLabel(data, f.gate).c_str(), gate, belief * gate) +
                       at({explain.GeneratorSource(g)}) + "\n";
        }
        if (!waiting.empty()) out += "  in their states, held by their gates:\n" + waiting;
    } else {
        out += "  path:\n";
    }
    for (int i = 0; i < explain.PathLength(); ++i) {
        const ExplainInterface::Step s = explain.PathAt(i);
        // Two more spaces for each level of the tree: a step at depth 3 starts after 10.
        const std::string indent(static_cast<size_t>(4 + 2 * s.depth), ' ');
        // A generator's activation is shown as the product of its belief and its gate; the other
        // steps show the rule that chose among their children.
        if (s.generator) {
            out += indent +
                   Format("%s: belief %.3f x %s %.3f = %.3f", s.label, s.belief, EstimatorLabel(data, s.gate).c_str(),
                          s.gateValue, s.activation) +
                   at({explain.GeneratorSource(s.number), explain.StateSource(s.space, s.state),
                       explain.EstimatorSource(s.gate)}) +
                   "\n";
            continue;
        }
        out += indent + Format("%s (%s) %.3f", s.label, s.rule, s.activation);
        // An empty label means there was no runner-up. Under "first active" order decides and the
        // loser may have the higher activation, so it is called later in priority and not lower.
        if (*s.runnerUp)
            out += Format(", beat %s %.3f (%s)", s.runnerUp, s.runnerUpActivation,
                          std::string(s.rule) == "first active" ? "later in priority" : "lower");
        out += "\n";
    }
    if (explain.DrawCount() > 0) out += "  phrases:\n";
    for (int i = 0; i < explain.DrawCount(); ++i) {
        // The meaning of a draw's fields depends on its kind, so each case reads only those that
        // belong to it.
        const ExplainInterface::Draw d = explain.DrawAt(i);
        switch (d.kind) {
            case ExplainInterface::Draw::Phrase:
                // Names the role and the path step the phrase was drawn for; d.step is an index
                // into the path printed above. The choices and chances are indented further by
                // their depth.
                out += Format("    %s: %s for %s", d.role, RuleName(explain, d.rule).c_str(),
                              explain.PathAt(d.step).label) +
                       at({explain.RuleSource(d.rule)}) + "\n";
                break;
            case ExplainInterface::Draw::Choice:
                out += std::string(static_cast<size_t>(6 + 2 * d.depth), ' ') +
                       Format("%s -> \"%s\"", AlternativeName(explain, d.rule, d.alternative, d.alternatives).c_str(),
                              Tidy(d.text).c_str()) +
                       at({explain.RuleSource(d.rule)}) + "\n";
                break;
            case ExplainInterface::Draw::Chance:
                // For a chance, alternatives holds the percentage and alternative whether it was
                // taken: 30 and 0 read "30% chance not taken".
                out += std::string(static_cast<size_t>(6 + 2 * d.depth), ' ') +
                       Format("%s: %d%% chance %s -> \"%s\"", RuleName(explain, d.rule).c_str(), d.alternatives,
                              d.alternative ? "taken" : "not taken", Tidy(d.text).c_str()) +
                       at({explain.RuleSource(d.rule)}) + "\n";
                break;
        }
    }
    if (explain.ChangeCount() > 0) out += "  changes:\n";
    for (int i = 0; i < explain.ChangeCount(); ++i) {
        const ExplainInterface::Change c = explain.ChangeAt(i);
        // A forced state names a space and a state; any other change is an index going from one
        // node to another, with the place of the new node.
        if (c.forcedState)
            out += Format("    forced %s:%s\n", data.SpaceName(c.space), data.StateName(c.space, c.state));
        else
            out += Format("    index %s: \"%s\" -> \"%s\"", c.indexName, c.before, c.after) +
                   at({explain.NodeSource(c.after)}) + "\n";
    }
    if (explain.Truncated()) out += "  (more happened than the recorder keeps)\n";
    const std::vector<Move> moves = WhatMoved(data, explain);
    // The heard line may be empty, and then the heading does not quote it.
    const std::string heard = explain.HeardLine();
    if (!moves.empty())
        out += heard.empty() ? "  what moved:\n" : "  what moved, on hearing \"" + LineAsTyped(heard) + "\":\n";
    for (const Move& m : moves) {
        out += Format("    %s: %s -> %s (%.3f -> %.3f)", data.SpaceName(m.space), data.StateName(m.space, m.from),
                      data.StateName(m.space, m.to), m.fromBelief, m.toBelief);
        if (m.evidence >= 0)
            out += Format(", evidence from estimator '%s' = %.3f", EstimatorLabel(data, m.evidence).c_str(),
                          m.evidenceValue);
        // Without evidence an empty place is passed, so EstimatorSource is never asked about a
        // negative index.
        out +=
            at({explain.StateSource(m.space, m.to), m.evidence >= 0 ? explain.EstimatorSource(m.evidence) : ""}) + "\n";
        if (m.words.empty()) continue;
        out += "      words:";
        // Each group of words is followed by the named estimator it counted for, which tells a
        // writer where to look when the inner pattern has no name.
        for (const Move::Word& w : m.words)
            out += Format(" \"%s\" (%s)", WordsAsTyped(w.words).c_str(), EstimatorLabel(data, w.named).c_str());
        out += "\n";
    }
    return out;
}

}  // namespace kova::explain
