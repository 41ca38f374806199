/*
 * Plays many randomly drawn conversations on the character engine and reports which generators,
 * phrase alternatives, states and estimators were reached and what held back the rest. Run reads
 * the catalogue into a Universe, has worker threads play each conversation into its own Counts,
 * and adds these up into a Report. Position i means the same item in the Universe, in a Counts and
 * in the Report's sections. A drawn script depends only on the seed, its number and the corpus, so
 * ConversationOf can draw it again. Summary, Json and Html only read the finished Report.
 */
#include "Coverage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <kova/Kova.h>
#include <nlohmann/json.hpp>

#include "ConversationReplay.h"
#include "ExplainText.h"

using namespace kova;

namespace kova::coverage {
namespace {

// What the catalogue holds, read from one engine: the names of everything
// counted and where each choice's alternatives start.
struct Universe {
    // Names and sources run in parallel, and Counts, Make and RootCauses use the same positions.
    // An entry added to one list without its partner would shift everything after it.
    std::vector<std::string> generators, alternatives, states, estimators;
    std::vector<std::string> generatorSources, alternativeSources, stateSources, estimatorSources;
    std::unordered_map<std::string, int> generatorOf;
    std::vector<int> firstAlternative;  // per choice
    std::vector<int> firstState;        // per space
    // What the root causes are traced through.
    std::vector<int> alternativeRule;      // per alternative
    std::map<int, std::string> ruleNames;  // per rule of an alternative, as explain names it
    std::vector<ExplainInterface::GeneratorFacts> generatorFacts;
    std::vector<std::vector<int>> ruleGenerators;  // per rule: the generators that can draw it
    std::vector<int> evidence;                     // per state: its evidence estimator or -1
    std::vector<TreeNode> tree;

    // Copies the catalogue out of one engine. The indices fit another engine only if it holds the
    // same catalogue, which is why Run gives this engine the same content as the ones that play.
    explicit Universe(KovaEngine& engine) {
        const DataInterface data(engine);
        const ExplainInterface explain(engine);
        for (int g = 0; g < explain.GeneratorCount(); ++g) {
            generators.emplace_back(explain.GeneratorLabel(g));
            // Play finds a generator by its label alone, so this map relies on the labels being
            // distinct.
            generatorOf[generators.back()] = g;
            generatorSources.push_back(explain.GeneratorSource(g));
        }
        for (int c = 0; c < explain.ChoiceCount(); ++c) {
            // Alternatives of all choices lie end to end in one list. With choices of 3 and 2
            // alternatives the starts are 0 and 3, so alternative 1 of choice 1 is at 3 + 1 = 4.
            firstAlternative.push_back(static_cast<int>(alternatives.size()));
            // Named as explain names a draw, with the text that tells apart
            // the choices of one rule.
            for (int a = 0; a < explain.ChoiceAlternatives(c); ++a) {
                alternatives.push_back(
                    kova::explain::AlternativeName(explain, explain.ChoiceRule(c), a, explain.ChoiceAlternatives(c)) +
                    " \"" + explain.ChoiceAlternativeText(c, a) + "\"");
                alternativeSources.push_back(explain.RuleSource(explain.ChoiceRule(c)));
            }
        }
        for (int s = 0; s < data.SpaceCount(); ++s) {
            // The same flat layout as for alternatives: state k of space s is at firstState[s] +
            // k, and evidence is filled in step with it.
            firstState.push_back(static_cast<int>(states.size()));
            for (int k = 0; k < data.StateCount(s); ++k) {
                states.push_back(std::string(data.SpaceName(s)) + ":" + data.StateName(s, k));
                stateSources.push_back(explain.StateSource(s, k));
                evidence.push_back(explain.EvidenceEstimator(s, k));
            }
        }
        for (int i = 0; i < data.EstimatorCount(); ++i) {
            // The number in front keeps estimators of the same name apart, both in the lists and
            // as keys of the cause groups.
            estimators.push_back(std::to_string(i) + " " + data.EstimatorName(i));
            estimatorSources.push_back(explain.EstimatorSource(i));
        }
        // Walks choices and alternatives in the same order as the loop that named them, so
        // alternativeRule lines up with alternatives. Several choices may belong to one rule;
        // emplace keeps the first name and ignores the repeats.
        for (int c = 0; c < explain.ChoiceCount(); ++c) {
            for (int a = 0; a < explain.ChoiceAlternatives(c); ++a) alternativeRule.push_back(explain.ChoiceRule(c));
            ruleNames.emplace(explain.ChoiceRule(c), kova::explain::RuleName(explain, explain.ChoiceRule(c)));
        }
        // Each generator's rules and the rules they draw in, transitively.
        for (int g = 0; g < explain.GeneratorCount(); ++g) {
            generatorFacts.push_back(explain.GeneratorAt(g));
            // A worklist instead of recursion: rules are taken off the end and the rules they draw
            // in are put on. Negative entries among a generator's own rules stand for no rule and
            // are left out.
            std::vector<int> todo;
            for (const int r : generatorFacts.back().rules)
                if (r >= 0) todo.push_back(r);
            // Started afresh for each generator. It ends the walk when rules refer back to each
            // other, and puts a generator at most once in a rule's list even if several paths lead
            // there.
            std::vector<bool> seen;
            while (!todo.empty()) {
                const int r = todo.back();
                todo.pop_back();
                if (seen.size() <= static_cast<size_t>(r)) seen.resize(static_cast<size_t>(r) + 1, false);
                if (seen[static_cast<size_t>(r)]) continue;
                seen[static_cast<size_t>(r)] = true;
                // Grown only as far as the highest rule reached, so a rule that no generator draws
                // may lie past the end; GeneratorsOfRule allows for that. Generators are visited
                // in rising order, so each rule's list is sorted.
                if (ruleGenerators.size() <= static_cast<size_t>(r)) ruleGenerators.resize(static_cast<size_t>(r) + 1);
                ruleGenerators[static_cast<size_t>(r)].push_back(g);
                for (int n = 0; n < explain.SubRuleCount(r); ++n) todo.push_back(explain.SubRule(r, n));
            }
        }
        for (int i = 0; i < explain.TreeSize(); ++i) {
            const ExplainInterface::TreeNode n = explain.TreeAt(i);
            tree.push_back({n.depth, n.label, n.rule, n.generator});
        }
    }

    // Gives an empty list for a negative rule, one past the end, or one that no generator reaches.
    // The static empty vector lets all these cases return a reference that stays valid.
    const std::vector<int>& GeneratorsOfRule(int r) const {
        static const std::vector<int> kNone;
        return r >= 0 && static_cast<size_t>(r) < ruleGenerators.size() ? ruleGenerators[static_cast<size_t>(r)]
                                                                        : kNone;
    }
};

// The tallies of one conversation, or in Run the sum over all of them. Each vector has one slot
// per catalogue item.
struct Counts {
    std::vector<long> generators, alternatives, states, estimators;
    // The tick each was first reached at, 0 for never.
    std::vector<int> firstGenerators, firstAlternatives, firstStates, firstEstimators;
    ReplayResult::Outcome outcome = ReplayResult::Unfinished;
    int ticks = 0;

    // Sizes each vector from the catalogue and fills it with zeros, which also marks every item as
    // not yet reached.
    explicit Counts(const Universe& u)
        : generators(u.generators.size()),
          alternatives(u.alternatives.size()),
          states(u.states.size()),
          estimators(u.estimators.size()),
          firstGenerators(u.generators.size()),
          firstAlternatives(u.alternatives.size()),
          firstStates(u.states.size()),
          firstEstimators(u.estimators.size()) {}
};

// The count before the increment tells whether this is the first time, so later ticks leave the
// first one alone. Make reads a first tick of 0 as never reached.
void Reach(std::vector<long>& counts, std::vector<int>& first, size_t i, int tick) {
    if (counts[i]++ == 0) first[i] = tick;
}

// A conversation drawn from its own generator: lines of the corpus, runs of
// silence and a tail of silence of varied length.
Replayed Draw(unsigned seed, int index, const std::vector<std::string>& corpus) {
    // Seeding from the run's seed and the conversation's number makes each script independent of
    // which thread draws it and of how many conversations are played. Changing this sequence, or
    // the order of the calls to random() below, changes every script and so what a replay command
    // plays.
    std::seed_seq sequence{seed, static_cast<unsigned>(index), 0x5eedu};
    std::mt19937 random(sequence);
    Replayed c;
    c.engineSeed = static_cast<unsigned>(random());
    // Gives 6 to 50 rounds. The remainder is used rather than a standard distribution, whose
    // results may differ between library implementations, while mt19937 and seed_seq are fixed by
    // the standard.
    const int lines = 6 + static_cast<int>(random() % 45);
    for (int i = 0; i < lines; ++i) {
        const unsigned roll = random() % 100;
        // One round in five is a pause. A roll of 0 to 3 gives 1 to 8 silent ticks and a roll of 4
        // to 19 gives 1 to 3; an empty line in the script is a silent tick.
        if (roll < 20) {
            // A pause: the player thinks, or leaves the character talking.
            for (unsigned n = 1 + random() % (roll < 4 ? 8 : 3); n > 0; --n) c.script.emplace_back();
        } else {
            c.script.push_back(corpus[random() % corpus.size()]);
        }
    }
    // Between 0 and 59 silent ticks follow the script, so some conversations stop with its last
    // line and others leave the character alone for a long while.
    c.silentAfter = static_cast<int>(random() % 60);
    return c;
}

// Builds its own engine and link for each call, so that parallel calls share only the constant
// Universe. The tallying happens in the onTick callback, which refers to locals of this function
// and is used only while ReplayConversation runs below.
Counts Play(const Universe& u, const Replayed& c) {
    KovaEngine engine(c.Engine());
    const ExplainInterface explain(engine);
    ChatLink link;
    Counts counts(u);
    ReplayOptions options = c.Options();
    options.onTick = [&](int tick, const DataInterface& data, const char*) {
        for (int i = 0; i < explain.PathLength(); ++i) {
            const ExplainInterface::Step step = explain.PathAt(i);
            // Steps that are not generators have no slot to count in. A generator is counted once
            // per step, so it can gain more than one in a tick.
            if (!step.generator) continue;
            if (const auto it = u.generatorOf.find(step.label); it != u.generatorOf.end())
                Reach(counts.generators, counts.firstGenerators, static_cast<size_t>(it->second), tick);
        }
        for (int i = 0; i < explain.DrawCount(); ++i) {
            const ExplainInterface::Draw d = explain.DrawAt(i);
            // Other kinds of draw, and those with no choice number, do not belong to any listed
            // alternative. The slot is the choice's start in the flat list plus the alternative's
            // number.
            if (d.kind == ExplainInterface::Draw::Choice && d.choice >= 0)
                Reach(counts.alternatives, counts.firstAlternatives,
                      static_cast<size_t>(u.firstAlternative[static_cast<size_t>(d.choice)]) +
                          static_cast<size_t>(d.alternative),
                      tick);
        }
        for (int s = 0; s < data.SpaceCount(); ++s) {
            // Picks the state with the strongest belief, so each space counts exactly one state
            // per tick. The comparison is strict, so on a tie the lowest-numbered state wins:
            // beliefs of 0.4, 0.4 and 0.2 count state 0.
            int best = 0;
            for (int k = 1; k < data.StateCount(s); ++k)
                if (data.StateBelief(s, k) > data.StateBelief(s, best)) best = k;
            Reach(counts.states, counts.firstStates,
                  static_cast<size_t>(u.firstState[static_cast<size_t>(s)]) + static_cast<size_t>(best), tick);
        }
        for (int e = 0; e < data.EstimatorCount(); ++e)
            if (data.EstimatorValue(e) != 0.0f)
                Reach(counts.estimators, counts.firstEstimators, static_cast<size_t>(e), tick);
    };
    const ReplayResult r = ReplayConversation(engine, link, options);
    counts.outcome = r.outcome;
    counts.ticks = r.ticks;
    return counts;
}

// The section with, for each item, the first conversation that reached it.
Section Make(const char* what, const char* reached, const std::vector<std::string>& names,
             const std::vector<std::string>& sources, const std::vector<long>& counts,
             const std::vector<Counts>& results, std::vector<int> Counts::*first) {
    // The member pointer says which of the four first-tick lists in Counts to read, so one
    // function serves all sections. names, sources, counts and that list must all come from the
    // same kind of item.
    Section s{what, reached, {}};
    for (size_t i = 0; i < names.size(); ++i) {
        // An unreached item keeps conversation -1 and tick 0, and the reports test for the -1. The
        // check of the count in the loop below spares it a search through all conversations.
        Item item{names[i], counts[i], -1, 0, sources[i]};
        for (size_t c = 0; c < results.size() && item.count > 0; ++c)
            if (const int tick = (results[c].*first)[i]; tick > 0) {
                // Results are in order of conversation number, so stopping at the first hit names
                // the lowest-numbered conversation, whichever thread happened to finish first.
                item.conversation = static_cast<int>(c);
                item.tick = tick;
                break;
            }
        s.items.push_back(item);
    }
    return s;
}

// Why each unreached item was never reached, traced to the deepest thing that
// never happened: an alternative's rule to the generators drawing it, a
// generator to its gate and its state, a state to its evidence.
std::vector<Cause> RootCauses(const Universe& u, const Report& r) {
    // Keyed by the cause's wording: items traced to the same text fall into one group, whether
    // they are states, generators or alternatives. The lambdas below must therefore word the same
    // cause identically.
    std::map<std::string, std::vector<std::string>> groups;
    const auto estimatorCause = [&](int e) {
        return "estimator " + u.estimators[static_cast<size_t>(e)] + " never rose";
    };
    const auto stateCause = [&](size_t state) -> std::string {
        // Blames the evidence estimator only if it never rose at all. If it did rise, or the state
        // has none, the state itself is the deepest cause that can be named.
        const int e = u.evidence[state];
        if (e >= 0 && r.estimators.items[static_cast<size_t>(e)].count == 0) return estimatorCause(e);
        return "state " + u.states[state] + " was never the most likely";
    };
    const auto generatorCause = [&](size_t g) -> std::string {
        const ExplainInterface::GeneratorFacts& f = u.generatorFacts[g];
        // The state is checked before the gate, so when both were missing the state's cause is
        // named. If each was reached at some time, or the generator has no space, the last text
        // below applies.
        if (f.space >= 0) {
            const size_t state =
                static_cast<size_t>(u.firstState[static_cast<size_t>(f.space)]) + static_cast<size_t>(f.state);
            if (r.states.items[state].count == 0) return stateCause(state);
            if (f.gate >= 0 && r.estimators.items[static_cast<size_t>(f.gate)].count == 0)
                return estimatorCause(f.gate);
        }
        return "generator " + u.generators[g] + " never fired (its state and its gate never together)";
    };
    for (size_t k = 0; k < r.states.items.size(); ++k)
        if (r.states.items[k].count == 0) groups[stateCause(k)].push_back("state " + u.states[k]);
    for (size_t g = 0; g < r.generators.items.size(); ++g)
        if (r.generators.items[g].count == 0) groups[generatorCause(g)].push_back("generator " + u.generators[g]);
    for (size_t a = 0; a < r.alternatives.items.size(); ++a) {
        if (r.alternatives.items[a].count > 0) continue;
        const int rule = u.alternativeRule[a];
        // These include generators that reach the rule only through other rules. Say none of them
        // fired, the first one's state was never on top and that state's evidence estimator stayed
        // at zero: the alternative is then filed under that estimator, next to the state and the
        // generator.
        const std::vector<int>& gens = u.GeneratorsOfRule(rule);
        std::string cause;
        bool fired = false;
        for (const int g : gens) fired = fired || r.generators.items[static_cast<size_t>(g)].count > 0;
        if (gens.empty())
            cause = u.ruleNames.at(rule) + " is drawn by no generator";
        else if (fired)
            cause = u.ruleNames.at(rule) + " was drawn but never chose it";
        else
            cause = generatorCause(static_cast<size_t>(gens.front()));
        // Each unreached alternative goes into exactly one group, even when several generators
        // could have drawn it; only the first of them is traced.
        groups[cause].push_back("alternative " + r.alternatives.items[a].name);
    }
    // An estimator that never rose is listed with what it held back.
    for (size_t e = 0; e < r.estimators.items.size(); ++e)
        if (const auto it = groups.find(estimatorCause(static_cast<int>(e)));
            r.estimators.items[e].count == 0 && it != groups.end())
            it->second.insert(it->second.begin(), "estimator " + u.estimators[e]);
    // An unrisen estimator has by now been put at the head of its group and counts in its size.
    // One that held nothing back has no group and shows up only in the estimators section.
    std::vector<Cause> causes;
    causes.reserve(groups.size());
    for (auto& [what, items] : groups) causes.push_back({what, std::move(items)});
    // The map hands the groups over in order of their text, and the stable sort keeps that order
    // among groups of equal size, so the same results give the same list.
    std::stable_sort(causes.begin(), causes.end(),
                     [](const Cause& a, const Cause& b) { return a.items.size() > b.items.size(); });
    return causes;
}

// Both vectors must be sized from the same Universe; the loop goes by the length of the one added
// to.
void Add(std::vector<long>& into, const std::vector<long>& from) {
    for (size_t i = 0; i < into.size(); ++i) into[i] += from[i];
}

// Replaces characters in a single pass, so the ampersand of an entity just written is not escaped
// again. Apostrophes stay as they are, so attribute values built with this must be in double
// quotes.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// A place as a link to its file, the line in the text and the fragment.
std::string SourceLink(const Report& r, const std::string& place) {
    // Expects a place of the form file:line and splits at the last colon, so a colon earlier in
    // the path stays with the file. An empty place gives no link.
    if (place.empty()) return "";
    const std::string file = place.substr(0, place.rfind(':'));
    const std::string line = place.substr(place.rfind(':') + 1);
    return "<a href=\"" + Escaped(r.sourcePrefix + file) + "#L" + line + "\">" + Escaped(r.sourcePrefix + place) +
           "</a>";
}

// Gives one decimal, so 3 of 8 becomes 37.5%. An empty whole gives 0.0% instead of dividing by
// zero.
std::string Percent(int part, size_t whole) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", whole ? 100.0 * part / static_cast<double>(whole) : 0.0);
    return buffer;
}

struct TickStats {
    int shortest = 0, median = 0, longest = 0;
    std::vector<std::pair<int, int>> histogram;  // (bucket start, conversations), buckets of 10 ticks
};

// Sorts a copy, since the caller's list is in order of conversation number. With no conversations
// all figures stay 0 and the histogram is empty.
TickStats Stats(const std::vector<int>& ticks) {
    TickStats t;
    if (ticks.empty()) return t;
    std::vector<int> sorted = ticks;
    std::sort(sorted.begin(), sorted.end());
    t.shortest = sorted.front();
    t.longest = sorted.back();
    // For an even number of values this is the upper of the two middle ones: 10, 20, 30, 40 gives
    // 30.
    t.median = sorted[sorted.size() / 2];
    // The first bucket starts at the shortest length rounded down to a ten, and empty buckets in
    // between are kept. Lengths from 37 to 61 give buckets starting at 30, 40, 50 and 60.
    for (int start = t.shortest / 10 * 10; start <= t.longest; start += 10)
        t.histogram.push_back({start, static_cast<int>(std::count_if(sorted.begin(), sorted.end(), [&](int v) {
                                   return v >= start && v < start + 10;
                               }))});
    return t;
}

}  // namespace

// Draws the same conversation that Run plays under this number, without playing it. This holds
// only for the same seed and the same corpus lines in the same order, since Draw picks lines by
// position.
Replayed ConversationOf(const Settings& settings, int index) {
    if (settings.lines.empty()) throw std::invalid_argument("the corpus has no lines");
    Replayed c = Draw(settings.seed, index, settings.lines);
    c.content = settings.content;
    return c;
}

KovaEngineDef Replayed::Engine() const {
    KovaEngineDef def;
    def.seeded = true;
    def.seed = engineSeed;
    // The definition only points into this object's content string, so the Replayed must outlive
    // it and stay unchanged while it is in use. Empty content is passed as a null pointer.
    def.content = content.empty() ? nullptr : content.c_str();
    return def;
}

ReplayOptions Replayed::Options() const {
    ReplayOptions options;
    options.script = script;
    options.silentTicksAfter = silentAfter;
    return options;
}

// Names just the settings a conversation depends on; the number of threads or of conversations
// would change nothing. Seed 7, corpus file lines.txt and index 12 give: sundertalk-coverage
// --seed 7 --lines 'lines.txt' --replay 12.
std::string ReplayCommand(const Report& r, int index) {
    const auto quoted = [](const std::string& text) {
        std::string q = "'";
        // Inside single quotes a POSIX shell takes everything literally except the quote itself.
        // So each one closes the string, adds an escaped quote and opens the string again.
        for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string command = "sundertalk-coverage --seed " + std::to_string(r.seed);
    if (!r.corpusFile.empty()) command += " --lines " + quoted(r.corpusFile);
    if (!r.content.empty()) command += " --content " + quoted(r.content);
    return command + " --replay " + std::to_string(index);
}

int Section::Reached() const {
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const Item& i) { return i.count > 0; }));
}

// Drops empty lines and those whose very first character is a hash; a hash after a space is kept
// as text. The number of lines left matters to Draw, so adding or removing one changes the scripts
// drawn.
std::vector<std::string> CorpusLines(const std::vector<std::string>& fileLines) {
    std::vector<std::string> lines;
    for (const std::string& line : fileLines)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

Report Run(const Settings& settings) {
    // Draw takes a remainder by the number of lines, which must not be zero.
    if (settings.lines.empty()) throw std::invalid_argument("the corpus has no lines");
    if (settings.conversations < 1 || settings.threads < 1)
        throw std::invalid_argument("conversations and threads must be at least 1");
    // This engine serves only to read the catalogue. The Replayed stays alive beside it because
    // the engine's definition points into its content.
    Replayed played;
    played.content = settings.content;
    KovaEngine first(played.Engine());
    const Universe universe(first);

    // All slots exist before any thread starts and the vector is never resized, so each worker can
    // write to its own slot without a lock.
    std::vector<Counts> results(static_cast<size_t>(settings.conversations), Counts(universe));
    std::atomic<int> next{0};
    std::mutex mutex;  // guards done, error and the progress callback
    int done = 0;
    std::exception_ptr error;
    const auto work = [&] {
        // The atomic increment gives each number to one worker only. Fast workers simply take
        // more, and each stops at the first number past the end.
        for (int i; (i = next++) < settings.conversations;) {
            try {
                Replayed c = Draw(settings.seed, i, settings.lines);
                c.content = settings.content;
                results[static_cast<size_t>(i)] = Play(universe, c);
            } catch (...) {
                // An exception must not leave a thread's function, so the first one is kept for
                // the caller. Moving next to the end makes the other workers stop after the
                // conversation they are playing.
                const std::lock_guard<std::mutex> lock(mutex);
                if (!error) error = std::current_exception();
                next = settings.conversations;
            }
            // The lock in the catch block has been released by now, so this one cannot deadlock.
            // Calling progress under it keeps the calls one at a time and their counts rising; a
            // conversation that failed is counted too.
            const std::lock_guard<std::mutex> lock(mutex);
            ++done;
            if (settings.progress) settings.progress(done, settings.conversations);
        }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works as well: with 4 threads asked for, 3 are
    // created, and with 1 none.
    for (int t = 1; t < settings.threads; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    // Only after all threads are joined: leaving earlier would destroy running threads, which ends
    // the program. The joins also make the workers' results visible here.
    if (error) std::rethrow_exception(error);

    Report report;
    report.conversations = settings.conversations;
    report.seed = settings.seed;
    report.threads = settings.threads;
    report.corpusLines = settings.lines.size();
    // Only the counts are summed here. The first ticks are left at zero, since Make looks them up
    // in the single results.
    Counts total(universe);
    for (const Counts& c : results) {
        Add(total.generators, c.generators);
        Add(total.alternatives, c.alternatives);
        Add(total.states, c.states);
        Add(total.estimators, c.estimators);
        // Pushed in order of conversation number, so position i in ticks belongs to conversation
        // i.
        report.ticks.push_back(c.ticks);
        report.success += c.outcome == ReplayResult::Success;
        report.failure += c.outcome == ReplayResult::Failure;
        report.unfinished += c.outcome == ReplayResult::Unfinished;
    }
    report.corpusFile = settings.corpusFile;
    report.content = settings.content;
    report.sourcePrefix = settings.sourcePrefix;
    report.generators = Make("generators", "fired", universe.generators, universe.generatorSources, total.generators,
                             results, &Counts::firstGenerators);
    report.alternatives = Make("phrase alternatives", "drawn", universe.alternatives, universe.alternativeSources,
                               total.alternatives, results, &Counts::firstAlternatives);
    report.states = Make("states", "ever the most likely in their space", universe.states, universe.stateSources,
                         total.states, results, &Counts::firstStates);
    report.estimators = Make("estimators", "ever non-zero", universe.estimators, universe.estimatorSources,
                             total.estimators, results, &Counts::firstEstimators);
    // Needs all four sections, since it reads their counts to tell what was reached; it must stay
    // after the calls to Make.
    report.causes = RootCauses(universe, report);
    report.tree = universe.tree;
    report.firstState = universe.firstState;
    return report;
}

std::string Summary(const Report& r, int listNever) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%d conversations (seed %u, %zu corpus lines, %d threads)\n", r.conversations,
                  r.seed, r.corpusLines, r.threads);
    out += line;
    std::snprintf(line, sizeof line, "outcomes: %d success, %d failure, %d unfinished\n", r.success, r.failure,
                  r.unfinished);
    out += line;
    const TickStats t = Stats(r.ticks);
    std::snprintf(line, sizeof line, "ticks: shortest %d, median %d, longest %d\n", t.shortest, t.median, t.longest);
    out += line;
    // Starting at 1 keeps the divisor of the bars from being zero. The fullest bucket gets 40
    // marks and the others their share, rounded down: 5 conversations against a fullest of 20 give
    // 10 marks.
    int most = 1;
    for (const auto& [start, n] : t.histogram) most = std::max(most, n);
    for (const auto& [start, n] : t.histogram) {
        std::snprintf(line, sizeof line, "  %4d-%-4d %5d %s\n", start, start + 9, n,
                      std::string(static_cast<size_t>(40 * n / most), '#').c_str());
        out += line;
    }
    for (const Section* s : {&r.generators, &r.alternatives, &r.states, &r.estimators}) {
        const int reached = s->Reached();
        std::snprintf(line, sizeof line, "%s %s: %d of %zu (%s)\n", s->what.c_str(), s->reached.c_str(), reached,
                      s->items.size(), Percent(reached, s->items.size()).c_str());
        out += line;
        int listed = 0;
        for (const Item& i : s->items) {
            if (i.count > 0) continue;
            // Prints up to listNever names, and the closing line only if there is at least one
            // more. With 0 just that line appears; a negative number never matches, so everything
            // is listed.
            if (listed++ == listNever) {
                out += "  ... (the reports list all)\n";
                break;
            }
            out += "  never: " + i.name;
            if (!i.source.empty()) out += "  [" + r.sourcePrefix + i.source + "]";
            out += "\n";
        }
    }
    if (!r.causes.empty()) {
        std::snprintf(line, sizeof line, "to do, by root cause (%zu causes, the most held back first):\n",
                      r.causes.size());
        out += line;
        int listed = 0;
        for (const Cause& c : r.causes) {
            if (listed++ == listNever) {
                out += "  ... (the reports list all)\n";
                break;
            }
            std::snprintf(line, sizeof line, "  %s: %zu unreached\n", c.what.c_str(), c.items.size());
            out += line;
            // Three items serve as examples of what a cause holds back, with dots if there are
            // more. The number in the line above covers them all.
            for (size_t i = 0; i < c.items.size() && i < 3; ++i) out += "    " + c.items[i] + "\n";
            if (c.items.size() > 3) out += "    ...\n";
        }
    }
    out += "replay the conversation that first reached an item (the reports name it): " + ReplayCommand(r, 0) +
           " (with its number)\n";
    return out;
}

std::string Json(const Report& r) {
    using nlohmann::ordered_json;
    const TickStats t = Stats(r.ticks);
    // Made an array explicitly, so that with no entries it is written as an empty list and not as
    // null. The arrays below are made the same way.
    ordered_json histogram = ordered_json::array();
    for (const auto& [start, n] : t.histogram)
        histogram.push_back({{"from", start}, {"to", start + 9}, {"conversations", n}});
    ordered_json out = {
        {"version", 1},
        {"settings",
         {{"conversations", r.conversations},
          {"seed", r.seed},
          {"threads", r.threads},
          {"corpus_lines", r.corpusLines}}},
        {"outcomes", {{"success", r.success}, {"failure", r.failure}, {"unfinished", r.unfinished}}},
        {"ticks",
         {{"shortest", t.shortest},
          {"median", t.median},
          {"longest", t.longest},
          {"histogram", histogram},
          {"per_conversation", r.ticks}}},
    };
    for (const Section* s : {&r.generators, &r.alternatives, &r.states, &r.estimators}) {
        ordered_json items = ordered_json::array();
        for (const Item& i : s->items) {
            // The source is left out when unknown, and the first conversation when the item was
            // never reached, so a reader of the JSON must treat both keys as optional.
            ordered_json item = {{"name", i.name}, {"count", i.count}};
            if (!i.source.empty()) item["source"] = r.sourcePrefix + i.source;
            if (i.conversation >= 0)
                item["first"] = {
                    {"conversation", i.conversation}, {"tick", i.tick}, {"replay", ReplayCommand(r, i.conversation)}};
            items.push_back(item);
        }
        // The section's title is also its key, except that the alternatives get a key without a
        // space. Rewording a title in Run therefore changes the JSON, and the comparison here must
        // follow it.
        out[s->what == "phrase alternatives" ? "alternatives" : s->what] = {
            {"reached_means", s->reached}, {"total", s->items.size()}, {"reached", s->Reached()}, {"items", items}};
    }
    ordered_json causes = ordered_json::array();
    for (const Cause& c : r.causes) causes.push_back({{"cause", c.what}, {"items", c.items}});
    out["causes"] = causes;
    // The library throws when asked to write a string that is not valid UTF-8, so the names must
    // be valid by this point.
    return out.dump(1) + "\n";
}

std::string Html(const Report& r) {
    // Style and script are written into the page, so it works as a single file. The script sorts
    // by number where a heading has data-num and by text otherwise, and turns the direction round
    // on each further click.
    std::string out =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Coverage of the character</title>\n"
        "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;margin-bottom:2em}"
        "td,th{border:1px solid #ccc;padding:2px 8px}th{cursor:pointer;background:#eee}"
        "tr.never td{background:#fde2e2}td.n{text-align:right}code{font-size:90%}"
        "ul.tree,ul.tree ul{list-style:none;padding-left:1.4em;margin:0}.hit{background:#d8f0d0}"
        ".miss{background:#fde2e2}.tree span{padding:0 4px;border-radius:3px}"
        ".space{margin:2px 0}.space b{display:inline-block;width:22em}.space span{display:inline-block;"
        "padding:1px 5px;margin:1px;border-radius:3px;font-size:90%}</style>\n"
        "<script>function sortBy(th){const t=th.closest('table'),i=[...th.parentNode.children].indexOf(th),"
        "rows=[...t.tBodies[0].rows],num=th.dataset.num,up=th.dataset.up!=='1';th.dataset.up=up?'1':'0';"
        "rows.sort((a,b)=>{const x=a.cells[i].textContent,y=b.cells[i].textContent;"
        "const c=num?(+x)-(+y):x.localeCompare(y);return up?c:-c;});rows.forEach(r=>t.tBodies[0].appendChild(r));}"
        "</script></head><body>\n<h1>Coverage of the character</h1>\n";
    const TickStats t = Stats(r.ticks);
    out += "<p>" + std::to_string(r.conversations) + " conversations, seed " + std::to_string(r.seed) + ", " +
           std::to_string(r.corpusLines) + " corpus lines. Outcomes: " + std::to_string(r.success) + " success, " +
           std::to_string(r.failure) + " failure, " + std::to_string(r.unfinished) + " unfinished. Ticks: shortest " +
           std::to_string(t.shortest) + ", median " + std::to_string(t.median) + ", longest " +
           std::to_string(t.longest) + ".</p>\n<ul>\n";
    for (const Section* s : {&r.generators, &r.alternatives, &r.states, &r.estimators})
        out += "<li>" + Escaped(s->what) + " " + Escaped(s->reached) + ": " + std::to_string(s->Reached()) + " of " +
               std::to_string(s->items.size()) + " (" + Percent(s->Reached(), s->items.size()) + ")</li>\n";
    out += "</ul>\n";
    // The to-do list: what was never reached, grouped by what held it back.
    out +=
        "<h2>To do, by root cause</h2>\n<p>Each cause, with the unreached items it holds back, the most "
        "first.</p>\n<ul>\n";
    for (const Cause& c : r.causes) {
        out += "<li>" + Escaped(c.what) + " (" + std::to_string(c.items.size()) + ")<ul>";
        for (const std::string& item : c.items) out += "<li>" + Escaped(item) + "</li>";
        out += "</ul></li>\n";
    }
    out += "</ul>\n";
    // The generator tree, each generator coloured by whether it fired.
    out += "<h2>The generator tree</h2>\n<p>Green: fired; red: never fired.</p>\n";
    // Nodes come parent first, with only their depth to show the nesting, so lists are opened and
    // closed as the depth changes. Each item is left open because its children may follow. For
    // depths 0, 1, 1, 0 the third node closes one item; the fourth closes an item and its list,
    // then the parent item.
    int depth = -1;
    for (const TreeNode& n : r.tree) {
        const bool deeper = n.depth > depth;
        for (; depth < n.depth; ++depth) out += "<ul class=\"tree\">";
        for (; depth > n.depth; --depth) out += "</li></ul>";
        if (!deeper) out += "</li>";
        // A node that is not a listed generator has no count to colour it by and shows its rule
        // instead.
        if (n.generator >= 0 && static_cast<size_t>(n.generator) < r.generators.items.size()) {
            const Item& g = r.generators.items[static_cast<size_t>(n.generator)];
            out += "<li><span class=\"" + std::string(g.count ? "hit" : "miss") + "\" title=\"fired " +
                   std::to_string(g.count) + " times\">" + Escaped(n.label) + "</span>";
        } else {
            out += "<li>" + Escaped(n.label) + " <i>(" + Escaped(n.rule) + ")</i>";
        }
    }
    // Closes the items and lists still open after the last node. An empty tree leaves the depth at
    // -1, and nothing is written.
    for (; depth >= 0; --depth) out += "</li></ul>";
    out += "\n<h2>The spaces</h2>\n<p>Each space's states, green when it was ever the most likely.</p>\n";
    for (size_t sp = 0; sp < r.firstState.size(); ++sp) {
        // A space's states run up to the start of the next space, and the last space's to the end
        // of the list. With starts 0, 4 and 9 and 12 states, the second space has 4 to 8 and the
        // third 9 to 11.
        const size_t begin = static_cast<size_t>(r.firstState[sp]);
        const size_t end =
            sp + 1 < r.firstState.size() ? static_cast<size_t>(r.firstState[sp + 1]) : r.states.items.size();
        // State names are written as space:state, so the space's name is read off its first state.
        // Both cuts use the first colon: a state's name may hold one, a space's may not.
        const std::string& first = r.states.items[begin].name;
        out += "<div class=\"space\"><b>" + Escaped(first.substr(0, first.find(':'))) + "</b>";
        for (size_t k = begin; k < end; ++k) {
            const Item& st = r.states.items[k];
            out += "<span class=\"" + std::string(st.count ? "hit" : "miss") + "\" title=\"" +
                   std::to_string(st.count) + " ticks\">" + Escaped(st.name.substr(st.name.find(':') + 1)) + "</span>";
        }
        out += "</div>\n";
    }
    out +=
        "<p>Click a column's heading to sort by it; rows never reached are shaded. \"First reached\" is the "
        "conversation that first reached the item, and the command that plays it again.</p>\n";
    for (const Section* s : {&r.generators, &r.alternatives, &r.states, &r.estimators}) {
        out += "<h2>" + Escaped(s->what) +
               "</h2>\n<table><thead><tr><th onclick=\"sortBy(this)\" data-num=\"1\">#</th>"
               "<th onclick=\"sortBy(this)\">name</th><th onclick=\"sortBy(this)\" data-num=\"1\">" +
               Escaped(s->reached) + " (ticks)</th><th>first reached</th><th>written at</th></tr></thead><tbody>\n";
        // The number in the first column is the position in the catalogue, so sorting by it brings
        // back the original order.
        for (size_t i = 0; i < s->items.size(); ++i) {
            const Item& item = s->items[i];
            out += std::string(item.count ? "<tr>" : "<tr class=\"never\">") + "<td class=\"n\">" + std::to_string(i) +
                   "</td><td>" + Escaped(item.name) + "</td><td class=\"n\">" + std::to_string(item.count) +
                   "</td><td>" +
                   (item.conversation < 0
                        ? std::string()
                        : "conversation " + std::to_string(item.conversation) + ", tick " + std::to_string(item.tick) +
                              ": <code>" + Escaped(ReplayCommand(r, item.conversation)) + "</code>") +
                   "</td><td>" + SourceLink(r, item.source) + "</td></tr>\n";
        }
        out += "</tbody></table>\n";
    }
    return out + "</body></html>\n";
}

}  // namespace kova::coverage
