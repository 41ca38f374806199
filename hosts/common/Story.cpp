/*
 * Reads conversation tests from text, plays them on a seeded engine and reports where the
 * character did something else than expected. Parse turns lines into steps with their expectations
 * and refuses names the catalogue lacks. Run lays the steps out as a script of ticks, records each
 * tick in a callback during the replay, and checks the windows only afterwards, from those
 * records. Each failure also yields a replacement line, which Accepted merges into the story's
 * text, while JUnit writes the results as XML. Run relies on the names Parse has checked, so both
 * need the same character content.
 */
#include "Story.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

#include <kova/Kova.h>

#include "ConversationReplay.h"
#include "ExplainText.h"
#include "Markup.h"
#include "WhyNot.h"

using namespace kova;

namespace kova::story {
namespace {

// Works byte by byte; the cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The carriage return is stripped too, so lines of a file with Windows line ends read the same.
// Text of blanks alone gives "".
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Takes digits only, so no sign or blank passes. Seven digits are at most 9999999, which fits an
// int, so stoi cannot overflow. A number below min returns false but has already been stored in
// out.
bool Number(const std::string& text, int min, int& out) {
    if (text.empty() || text.size() > 7 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
    out = std::stoi(text);
    return out >= min;
}

// The values go through C variable arguments, so strings must be passed as c_str(). The result
// holds at most 511 characters and longer text is cut; the tick explanations are appended outside
// it.
std::string Format(const char* format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// What one tick did, kept for checking after the conversation.
struct TickRecord {
    // Copied out of the engine while the tick is current, because the checks run after the replay,
    // when the engine's own values have moved on.
    std::string reply;
    std::vector<std::string> fired;
    // A phrase draw and an alternative draw of the same rule are separate entries, so an
    // expectation without an alternative matches either.
    std::vector<std::pair<int, int>> draws;  // (rule, alternative or -1 for the rule's phrase)
    std::vector<int> mostLikely;             // per space
    std::vector<float> estimators;
    std::string explanation;
};

struct Played {
    // A tick number from 1 to ticks.size() is valid; callers clamp their windows to that before
    // they index.
    std::vector<TickRecord> ticks;  // tick t at t - 1
    std::string outcome = "unfinished";
    int endTick = 0;  // the tick the conversation ended at; 0 when it did not
};

// Turns one expectation line into an Expectation, or throws with the file and line. It keeps
// references to the two interfaces, so they must outlive it.
class Parser {
public:
    Parser(const std::string& file, const DataInterface& data, const ExplainInterface& explain)
        : file(file), data(data), explain(explain) {}

    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw StoryError(file + ":" + std::to_string(line) + ": " + what);
    }

    // Peels the line from the front: the window, then the negation, then the verb with its
    // operands. The order is fixed: "within 3: not fires X" is read, while "not within 3: fires X"
    // ends as an unknown verb.
    Expectation Read(std::string text, int line) {
        Expectation e;
        e.line = line;
        if (text.rfind("within ", 0) == 0) {
            // The first colon ends the window, though generator names hold colons too. In "within
            // 3: fires a:b" it is at index 8, so the number is the one character from index 7.
            // Without the window's colon the text up to the name's colon is no number and the line
            // is refused.
            const size_t colon = text.find(':');
            if (colon == std::string::npos || !Number(Trim(text.substr(7, colon - 7)), 1, e.within))
                Fail(line, "'within' needs a number of ticks and a colon: within 3: fires greeting:p-greeted");
            text = Trim(text.substr(colon + 1));
        }
        if (text.rfind("not ", 0) == 0) {
            e.negated = true;
            text = Trim(text.substr(4));
        }
        std::istringstream words(text);
        std::string verb;
        words >> verb;
        if (verb == "fires") {
            e.kind = Expectation::Fires;
            words >> e.name;
            if (kova::explain::GeneratorNamed(explain, e.name) < 0)
                Fail(line, "no generator is named '" + e.name + "' (generators are named space:state)");
        } else if (verb == "rule") {
            e.kind = Expectation::Rule;
            std::string rule, word, alternative;
            words >> rule >> word >> alternative;
            // Digits are taken as a rule's number before any name is looked up, so a rule whose
            // name is a short number cannot be reached by that name.
            if (!Number(rule, 0, e.rule)) {
                e.rule = explain.RuleNamed(rule.c_str());
                if (rule.empty()) Fail(line, "'rule' needs a rule's name or number: rule what-were-you-saying");
                if (e.rule < 0)
                    Fail(line, "no phrase rule is named '" + rule +
                                   "' (rules are named as in phrases.txt, or numbered as --explain prints them)");
            }
            if (!word.empty()) {
                if (word != "alternative" || !Number(alternative, 1, e.alternative))
                    Fail(line, "write 'rule NAME' for any alternative or 'rule NAME alternative K' (K from 1)");
                // Stories count alternatives from 1, the engine's draws from 0: "alternative 2" is
                // stored as 1. Without the word the field stays -1, which means any.
                --e.alternative;
            }
        } else if (verb == "says") {
            // Taken from the text and not from the word stream, which would lose the spacing
            // inside the quotes.
            const std::string rest = Trim(text.substr(4));
            if (rest == "nothing") {
                e.kind = Expectation::SaysNothing;
            } else {
                e.kind = Expectation::Says;
                // The size check keeps a lone quote from counting as both ends. Quotes further
                // inside are kept as part of the text.
                if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
                    Fail(line, "'says' needs a quoted text or 'nothing': says \"talk\"");
                e.name = rest.substr(1, rest.size() - 2);
            }
        } else if (verb == "state") {
            e.kind = Expectation::State;
            words >> e.name >> e.state;
            int space = -1;
            // Space and state are both resolved here, so that a misspelt name stops the reading
            // instead of being an expectation that can never hold.
            for (int s = 0; s < data.SpaceCount(); ++s)
                if (e.name == data.SpaceName(s)) space = s;
            if (space < 0) Fail(line, "no space is named '" + e.name + "'");
            bool found = false;
            for (int k = 0; k < data.StateCount(space); ++k) found = found || e.state == data.StateName(space, k);
            if (!found) Fail(line, "space '" + e.name + "' has no state '" + e.state + "'");
        } else if (verb == "estimator") {
            e.kind = Expectation::Estimator;
            std::string value;
            words >> e.name >> e.op >> value;
            if (kova::explain::EstimatorNamed(data, e.name) < 0) Fail(line, "no estimator is named '" + e.name + "'");
            if (e.op != ">" && e.op != "<" && e.op != ">=" && e.op != "<=")
                Fail(line, "compare an estimator with >, <, >= or <=: estimator agent-turn > 0.5");
            char* end = nullptr;
            e.value = std::strtof(value.c_str(), &end);
            // strtof stops at the first character it cannot use, so the whole word counts as a
            // number only when it stopped at the end: "0.5x" is refused.
            if (value.empty() || *end) Fail(line, "'" + value + "' is not a number");
        } else if (verb == "outcome") {
            e.kind = Expectation::Outcome;
            words >> e.state;
            if (e.state != "success" && e.state != "failure" && e.state != "unfinished")
                Fail(line, "the outcome is success, failure or unfinished");
        } else {
            Fail(line,
                 "'" + verb +
                     "' is neither a step ('> line', '>', 'silent N') nor an expectation (fires, rule, says, state, "
                     "estimator, outcome)");
        }
        // Leftover words are refused for each verb that reads from the stream. The two forms of
        // says have used up the whole line by themselves.
        std::string extra;
        if (e.kind != Expectation::Says && e.kind != Expectation::SaysNothing && (words >> extra))
            Fail(line, "unexpected '" + extra + "' at the end");
        return e;
    }

private:
    std::string file;
    const DataInterface& data;
    const ExplainInterface& explain;
};

// Tells whether e holds at one tick, without regard to its negation or window; Run handles both.
// The interface serves for names only, the values come from the record.
bool Holds(const Expectation& e, const TickRecord& t, int tick, const Played& p, const DataInterface& data) {
    switch (e.kind) {
        case Expectation::Fires:
            return std::find(t.fired.begin(), t.fired.end(), e.name) != t.fired.end();
        case Expectation::Rule:
            // A phrase draw carries -1, so it satisfies a rule without an alternative but never
            // one that asks for a particular alternative.
            for (const auto& [rule, alternative] : t.draws)
                if (rule == e.rule && (e.alternative < 0 || alternative == e.alternative)) return true;
            return false;
        case Expectation::Says:
            return Lower(t.reply).find(Lower(e.name)) != std::string::npos;
        case Expectation::SaysNothing:
            return t.reply.empty();
        case Expectation::State:
            for (int s = 0; s < data.SpaceCount(); ++s)
                if (e.name == data.SpaceName(s))
                    return e.state == data.StateName(s, t.mostLikely[static_cast<size_t>(s)]);
            return false;
        case Expectation::Estimator: {
            // The index is used unchecked because Read has refused unknown estimators; a catalogue
            // other than the one the story was parsed with would break this.
            const float v = t.estimators[static_cast<size_t>(kova::explain::EstimatorNamed(data, e.name))];
            return e.op == ">" ? v > e.value : e.op == "<" ? v < e.value : e.op == ">=" ? v >= e.value : v <= e.value;
        }
        case Expectation::Outcome:
            // An ending holds from its tick onwards: with success at tick 9, "outcome success" is
            // false at 8 and true at 9 and later, while "unfinished" is true up to 8.
            return e.state == "unfinished" ? p.endTick == 0 || tick < p.endTick
                                           : p.endTick > 0 && tick >= p.endTick && p.outcome == e.state;
    }
    return false;
}

std::string Describe(const Expectation& e, const ExplainInterface& explain) {
    std::string what;
    switch (e.kind) {
        case Expectation::Fires:
            what = "generator " + e.name + " fires";
            break;
        case Expectation::Rule:
            // Adds back the 1 that Read took off, so the message counts alternatives as the story
            // does.
            what = kova::explain::RuleName(explain, e.rule) +
                   (e.alternative < 0 ? " is drawn" : " draws alternative " + std::to_string(e.alternative + 1));
            break;
        case Expectation::Says:
            what = "the reply contains \"" + e.name + "\"";
            break;
        case Expectation::SaysNothing:
            what = "he says nothing";
            break;
        case Expectation::State:
            what = e.state + " is the most likely state of " + e.name;
            break;
        case Expectation::Estimator:
            what = "estimator " + e.name + " " + e.op + " " + Format("%g", static_cast<double>(e.value));
            break;
        case Expectation::Outcome:
            what = "the outcome is " + e.state;
            break;
    }
    return e.negated ? "not: " + what : what;
}

// What happened at tick: the reply and the state or value asked about.
std::string Happened(const Expectation& e, const TickRecord& t, const DataInterface& data) {
    std::string out = t.reply.empty() ? "he said nothing" : "he said \"" + t.reply + "\"";
    // Of several generators on the path only the last is named, the same one AcceptedText writes
    // for a fires line.
    if (!t.fired.empty()) out += " (" + t.fired.back() + ")";
    if (e.kind == Expectation::State)
        for (int s = 0; s < data.SpaceCount(); ++s)
            if (e.name == data.SpaceName(s))
                out += std::string("; ") + e.name + " was most likely " +
                       data.StateName(s, t.mostLikely[static_cast<size_t>(s)]);
    if (e.kind == Expectation::Estimator)
        out +=
            Format("; %s was %.3f", e.name.c_str(),
                   static_cast<double>(t.estimators[static_cast<size_t>(kova::explain::EstimatorNamed(data, e.name))]));
    return out;
}

// Puts indent before each line and ends each with a line break, also a last one that had none:
// "a\nb" becomes two full lines. A final line break in text adds no empty line.
std::string Indented(const std::string& text, const std::string& indent) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        out += indent + text.substr(start, end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The expectation as it would have held, from what happened in its window.
std::string AcceptedText(const Expectation& e, const Played& p, int first, int last, const DataInterface& data,
                         const ExplainInterface& explain) {
    // The window is written back, so the new line is checked over the same ticks as the old one.
    const std::string prefix = e.within > 0 ? "within " + std::to_string(e.within) + ": " : "";
    const auto tick = [&](int t) -> const TickRecord& { return p.ticks[static_cast<size_t>(t - 1)]; };
    // A negation that failed has no positive counterpart to write, so it stays in the file as a
    // comment, which Parse skips.
    if (e.negated) return "# accepted, no longer expected: " + e.text;
    switch (e.kind) {
        case Expectation::Fires:
        case Expectation::Says:
        case Expectation::SaysNothing:
        case Expectation::Rule:
            // Looks for the first tick that offers something to write. A fires or rule line
            // without a generator or phrase draw there falls back to the reply's text, and a
            // window with no usable tick becomes "says nothing".
            for (int t = first; t <= last; ++t) {
                if (tick(t).fired.empty() && tick(t).reply.empty()) continue;
                if (e.kind == Expectation::Fires && !tick(t).fired.empty())
                    return prefix + "fires " + tick(t).fired.back();
                if (e.kind == Expectation::Rule)
                    for (const auto& [rule, alternative] : tick(t).draws)
                        if (alternative < 0) {
                            // By its name, as the story's reader takes it; by its id when it has none.
                            const std::string name = explain.RuleName(rule);
                            return prefix + "rule " + (name.empty() ? std::to_string(rule) : name);
                        }
                if (!tick(t).reply.empty()) return prefix + "says \"" + tick(t).reply + "\"";
            }
            return prefix + "says nothing";
        case Expectation::State:
            for (int s = 0; s < data.SpaceCount(); ++s)
                if (e.name == data.SpaceName(s))
                    return prefix + "state " + e.name + " " +
                           data.StateName(s, tick(last).mostLikely[static_cast<size_t>(s)]);
            return e.text;
        case Expectation::Estimator: {
            const size_t i = static_cast<size_t>(kova::explain::EstimatorNamed(data, e.name));
            float low = tick(first).estimators[i], high = low;
            for (int t = first; t <= last; ++t) {
                low = std::min(low, tick(t).estimators[i]);
                high = std::max(high, tick(t).estimators[i]);
            }
            // The comparison is turned round with the bound that covers the whole window. If ">
            // 0.5" failed on 0.2 and 0.4, the line becomes "<= 0.4"; if "< 0.5" failed on 0.7 and
            // 0.6, it becomes ">= 0.6".
            const bool above = e.op[0] == '>';
            return prefix + "estimator " + e.name + (above ? " <= " : " >= ") +
                   Format("%g", static_cast<double>(above ? high : low));
        }
        case Expectation::Outcome:
            // The window is made to reach just to the ending: first tick 4 and an end at 9 give
            // "within 6", that is ticks 4 to 9.
            return p.endTick > 0 ? "within " + std::to_string(p.endTick - first + 1) + ": outcome " + p.outcome
                                 : "outcome unfinished";
    }
    return e.text;
}

// Line breaks and tabs survive, so the explanations keep their layout; other control characters,
// the carriage return among them, become a space.
std::string XmlEscaped(const std::string& text) { return kova::tool::MarkupEscaped(text, "\n\t", ' '); }

}  // namespace

Story Parse(const std::string& file, const std::vector<std::string>& lines, const DataInterface& data,
            const ExplainInterface& explain) {
    Story story;
    story.file = file;
    story.lines = lines;
    Parser parser(file, data, explain);
    // Each line is a blank or comment, a step, or an expectation that belongs to the step above
    // it. The first error throws, so a story is returned whole or not at all.
    for (size_t n = 0; n < lines.size(); ++n) {
        const int line = static_cast<int>(n) + 1;
        const std::string& raw = lines[n];
        const std::string text = Trim(raw);
        if (text.empty() || text[0] == '#') continue;
        if (text[0] == '>') {
            Step step;
            // A bare '>' leaves the input empty, which is one silent tick.
            step.input = Trim(text.substr(1));
            if (step.input.size() > 255) parser.Fail(line, "a line of the player is at most 255 bytes");
            step.line = line;
            story.steps.push_back(step);
            continue;
        }
        // The character after the word is tested so that a longer word starting with "silent" is
        // not taken for a step. "silent" alone keeps the default of one tick.
        if (text.rfind("silent", 0) == 0 && (text.size() == 6 || text[6] == ' ')) {
            Step step;
            step.line = line;
            const std::string count = Trim(text.substr(6));
            if (!count.empty() && !Number(count, 1, step.ticks))
                parser.Fail(line, "'silent' takes a number of ticks from 1: silent 5");
            story.steps.push_back(step);
            continue;
        }
        if (story.steps.empty())
            parser.Fail(line, "an expectation before the first step ('> line', '>' or 'silent N')");
        Expectation e = parser.Read(text, line);
        e.text = text;
        // Taken from the raw line, since text has already lost its leading blanks.
        e.indent = raw.substr(0, raw.find_first_not_of(" \t"));
        story.steps.back().expect.push_back(e);
    }
    if (story.steps.empty()) throw StoryError(file + ": no steps: a story needs at least one '> line' or 'silent N'");
    return story;
}

// Plays and checks one seed on an engine of its own, so runs share no engine state. The failures
// point into story, which must therefore outlive the result.
SeedResult Run(const Story& story, unsigned seed, const std::string& content) {
    const auto start = std::chrono::steady_clock::now();
    SeedResult result;
    result.seed = seed;
    KovaEngineDef def;
    def.seeded = true;
    def.seed = seed;
    def.content = content.empty() ? nullptr : content.c_str();
    KovaEngine engine(def);
    const ExplainInterface explain(engine);
    const DataInterface catalogue(engine);
    ChatLink link;

    // Each step's first tick, and how far the windows reach past the script.
    std::vector<int> firstTick;
    ReplayOptions options;
    int lastNeeded = 0;
    for (const Step& step : story.steps) {
        // Ticks count from 1. A line, "silent 3" and another line start at ticks 1, 2 and 5 and
        // make a script of five entries.
        firstTick.push_back(static_cast<int>(options.script.size()) + 1);
        // Only a step's first tick carries its input; the rest are silent.
        for (int t = 0; t < step.ticks; ++t) options.script.push_back(t == 0 ? step.input : "");
        // The farther of window and step counts. A step at tick 5 with "within 4" needs ticks up
        // to 8, so a script of five entries gets three silent ticks more.
        for (const Expectation& e : step.expect)
            lastNeeded = std::max(lastNeeded, firstTick.back() + std::max(e.within, step.ticks) - 1);
    }
    const int scripted = static_cast<int>(options.script.size());
    // Silent ticks after the script as far as a window reaches, no further:
    // left alone long enough he gives up, and that is no part of the story.
    options.silentTicksAfter = std::max(lastNeeded - scripted, 0);
    Played played;
    const std::string sources = content.empty() ? kova::explain::BuiltInContentPrefix() : content + "/";
    // Runs during the replay and captures locals by reference, all of which outlive the call to
    // ReplayConversation.
    options.onTick = [&](int tick, const DataInterface& data, const char* reply) {
        TickRecord t;
        t.reply = reply;
        for (int i = 0; i < explain.PathLength(); ++i)
            if (explain.PathAt(i).generator) t.fired.emplace_back(explain.PathAt(i).label);
        for (int i = 0; i < explain.DrawCount(); ++i) {
            const ExplainInterface::Draw d = explain.DrawAt(i);
            if (d.kind == ExplainInterface::Draw::Phrase) t.draws.emplace_back(d.rule, -1);
            if (d.kind == ExplainInterface::Draw::Choice) t.draws.emplace_back(d.rule, d.alternative);
        }
        for (int s = 0; s < data.SpaceCount(); ++s) {
            int best = 0;
            for (int k = 1; k < data.StateCount(s); ++k)
                if (data.StateBelief(s, k) > data.StateBelief(s, best)) best = k;
            t.mostLikely.push_back(best);
        }
        for (int i = 0; i < data.EstimatorCount(); ++i) t.estimators.push_back(data.EstimatorValue(i));
        t.explanation = kova::explain::ExplainLastIteration(data, explain, sources);
        played.ticks.resize(static_cast<size_t>(tick));
        played.ticks[static_cast<size_t>(tick - 1)] = std::move(t);
        // Only the first tick with an ending counts; later ticks change neither the tick nor the
        // outcome.
        if (played.endTick == 0 && (data.IsSuccess() || data.IsFailure())) {
            played.endTick = tick;
            played.outcome = data.IsSuccess() ? "success" : "failure";
        }
    };
    const ReplayResult replay = ReplayConversation(engine, link, options);
    // Covers an ending that the replay reports but the callback did not see in the engine's
    // success and failure flags.
    if (played.endTick == 0 && replay.outcome != ReplayResult::Unfinished) {
        played.endTick = replay.ticks;
        played.outcome = OutcomeName(replay.outcome);
    }
    const int ran = static_cast<int>(played.ticks.size());

    for (size_t s = 0; s < story.steps.size(); ++s) {
        const Step& step = story.steps[s];
        for (const Expectation& e : step.expect) {
            const int first = firstTick[s];
            // An explicit window replaces the step's length, even when shorter: at first tick 2,
            // "silent 4" gives ticks 2 to 5, and "within 2" under it only 2 and 3.
            int last = first + (e.within > 0 ? e.within : step.ticks) - 1;
            // An outcome without a window is the story's: by its last tick.
            if (e.kind == Expectation::Outcome && e.within == 0) last = std::max(last, ran);
            // Ticks that were never played have no record. When the conversation ended before the
            // window, the loop below does not run: a plain expectation then fails and a negated
            // one passes.
            const int checkedLast = std::min(last, ran);
            bool any = false;
            int at = 0;
            // Stops at the first tick that holds, so for a failed negation at is the tick to
            // blame.
            for (int t = first; t <= checkedLast && !any; ++t) {
                any = Holds(e, played.ticks[static_cast<size_t>(t - 1)], t, played, catalogue);
                at = t;
            }
            // Held and not negated, or negated and never held, is a pass.
            if (any != e.negated) continue;
            Failure f;
            f.expectation = &e;
            f.firstTick = first;
            f.lastTick = last;
            const std::string window = first == last ? "tick " + std::to_string(first)
                                                     : "ticks " + std::to_string(first) + "-" + std::to_string(last);
            f.message = Format("%s:%d: seed %u, %s: expected %s", story.file.c_str(), e.line, seed, window.c_str(),
                               Describe(e, explain).c_str());
            if (e.negated) f.message += Format(" (it held at tick %d)", at);
            f.message += "\n";
            if (first > ran) {
                f.message += Format("  the conversation ended (%s) at tick %d, before the window\n",
                                    played.outcome.c_str(), ran);
            } else if (e.kind == Expectation::Outcome) {
                f.message += played.endTick > 0
                                 ? Format("  instead: %s at tick %d\n", played.outcome.c_str(), played.endTick)
                                 : Format("  instead: unfinished after %d ticks\n", ran);
            } else {
                // At most three ticks explained: the window's first, or the one that held.
                int shown = 0;
                for (int t = e.negated ? at : first; t <= checkedLast && shown < 3; ++t, ++shown) {
                    const TickRecord& r = played.ticks[static_cast<size_t>(t - 1)];
                    f.message += Format("  at tick %d %s; why:\n", t, Happened(e, r, catalogue).c_str());
                    f.message += Indented(r.explanation, "  ");
                }
                // Counts the ticks played in the window: for one from 2 to 8 with three explained,
                // it says 4 more.
                if (checkedLast - first + 1 > shown)
                    f.message += Format("  (%d more ticks in the window)\n", checkedLast - first + 1 - shown);
            }
            // A window that was never reached offers nothing to rewrite from, so the line stays as
            // written.
            result.accepted.emplace_back(
                e.line, first > ran ? e.text : AcceptedText(e, played, first, checkedLast, catalogue, explain));
            result.failures.push_back(std::move(f));
        }
        // A step without expectations gets a suggestion on each seed, failed or not. The default
        // Fires expectation makes AcceptedText name the generator, and the negative line number
        // tells Accepted to insert instead of replace.
        if (step.expect.empty() && firstTick[s] <= ran) {
            Expectation e;
            e.kind = Expectation::Fires;
            result.accepted.emplace_back(
                -step.line, AcceptedText(e, played, firstTick[s], std::min(firstTick[s] + step.ticks - 1, ran),
                                         catalogue, explain));
        }
    }
    // The time covers building the engine and checking as well as the replay.
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// Rebuilds the file line by line; lines without an entry, such as comments and expectations that
// passed, are copied unchanged.
std::vector<std::string> Accepted(const Story& story, const std::vector<SeedResult>& results) {
    // The first seed's word for each line; a negative line adds after a step.
    std::map<int, std::string> rewrite;
    for (const SeedResult& r : results)
        for (const auto& [line, text] : r.accepted) rewrite.emplace(line, text);
    std::vector<std::string> out;
    for (size_t n = 0; n < story.lines.size(); ++n) {
        const int line = static_cast<int>(n) + 1;
        const auto it = rewrite.find(line);
        if (it == rewrite.end()) {
            out.push_back(story.lines[n]);
        } else {
            const std::string& raw = story.lines[n];
            // The line keeps its own indentation, as the accepted text comes without any.
            out.push_back(raw.substr(0, raw.find_first_not_of(" \t")) + it->second);
        }
        // Only step lines have negative entries, so the new expectation lands directly under its
        // step.
        if (const auto added = rewrite.find(-line); added != rewrite.end()) out.push_back("  " + added->second);
    }
    return out;
}

// Writes one test suite for each story and one test case for each seed. The two vectors run in
// parallel: results[i] belongs to stories[i] and must exist for each story.
std::string JUnit(const std::vector<Story>& stories, const std::vector<std::vector<SeedResult>>& results) {
    size_t tests = 0, failures = 0;
    std::string suites;
    for (size_t i = 0; i < stories.size(); ++i) {
        size_t failed = 0;
        double seconds = 0;
        std::string cases;
        for (const SeedResult& r : results[i]) {
            // Counts seeds, not expectations: a seed with three failed expectations adds 1, so
            // failures never exceed tests.
            failed += r.failures.empty() ? 0 : 1;
            seconds += r.seconds;
            cases += "    <testcase classname=\"" + XmlEscaped(stories[i].file) + "\" name=\"seed " +
                     std::to_string(r.seed) + "\" time=\"" + Format("%.3f", r.seconds) + "\"";
            if (r.failures.empty()) {
                cases += "/>\n";
                continue;
            }
            std::string text;
            for (const Failure& f : r.failures) text += f.message;
            // The attribute takes only the first line of the first failure, since XML readers turn
            // line breaks in attributes into spaces. The element's text holds the messages of all
            // failures in full.
            cases += ">\n      <failure message=\"" +
                     XmlEscaped(r.failures.front().message.substr(0, r.failures.front().message.find('\n'))) + "\">" +
                     XmlEscaped(text) + "</failure>\n    </testcase>\n";
        }
        tests += results[i].size();
        failures += failed;
        // Added after the seed loop because the opening tag carries totals that are known only
        // then; the outer element is put together last for the same reason.
        suites += "  <testsuite name=\"" + XmlEscaped(stories[i].file) + "\" tests=\"" +
                  std::to_string(results[i].size()) + "\" failures=\"" + std::to_string(failed) +
                  "\" errors=\"0\" time=\"" + Format("%.3f", seconds) + "\">\n" + cases + "  </testsuite>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"stories\" tests=\"" + std::to_string(tests) +
           "\" failures=\"" + std::to_string(failures) + "\">\n" + suites + "</testsuites>\n";
}

}  // namespace kova::story
