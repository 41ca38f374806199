// Random conversations played to find what the character never does: which
// generators never fire, which phrase alternatives are never drawn, which
// states are never the most likely and which estimators are never non-zero.
#ifndef KOVA_HOSTS_COVERAGE_H
#define KOVA_HOSTS_COVERAGE_H

#include <functional>
#include <string>
#include <vector>

#include <kova/KovaEngine.h>

#include "ConversationReplay.h"

namespace kova::coverage {

struct Settings {
    int conversations = 100;
    unsigned seed = 1;
    std::vector<std::string> lines;  // the corpus the player's lines are drawn from
    std::string corpusFile;          // where they came from, for replay commands ("" the shipped corpus)
    std::string sourcePrefix;        // the folder of the character's files, for the reports' links
    std::string content;             // the folder the character is played from ("" the built-in one)
    int threads = 1;
    // Called as conversations finish, from the thread that finished one,
    // never two at a time.
    std::function<void(int done, int total)> progress;
};

struct Item {
    std::string name;
    long count = 0;  // ticks (or conversations, for generators: times) it was reached
    // The first conversation that reached it (-1 for none) and the tick there.
    int conversation = -1;
    int tick = 0;
    std::string source;  // "file:line" of its row in the character's files ("" none)
};

// Unreached items that share one root cause, e.g. every alternative,
// generator and state behind an estimator that never rose.
struct Cause {
    std::string what;                // "estimator SS-x never rose", "generator g:s never fired", ...
    std::vector<std::string> items;  // "alternative rule 3: ...", "generator ...", "state ..."
};

// A node of the generator tree, for the report's picture of it.
struct TreeNode {
    int depth = 0;
    std::string label;
    std::string rule;    // accumulators
    int generator = -1;  // generators: its item in Report::generators
};

struct Section {
    std::string what;         // "generators", ...
    std::string reached;      // what reaching means: "fired", ...
    std::vector<Item> items;  // in catalogue order
    int Reached() const;
};

struct Report {
    int conversations = 0;
    unsigned seed = 0;
    int threads = 0;
    size_t corpusLines = 0;
    std::string corpusFile;
    std::string content;       // the folder played, for replay commands ("" the built-in character)
    std::string sourcePrefix;  // the folder of the character's files, for links
    int success = 0, failure = 0, unfinished = 0;
    std::vector<int> ticks;  // the length of each conversation, in order
    Section generators, alternatives, states, estimators;
    std::vector<Cause> causes;  // the most items first
    std::vector<TreeNode> tree;
    std::vector<int> firstState;  // where each space's states start in states.items
};

// Plays the conversations: conversation i is drawn from (seed, i) alone, so
// the report is the same for a seed whatever the number of threads. Throws
// std::invalid_argument for an empty corpus or counts below 1.
Report Run(const Settings& settings);

// The corpus: lines of a file, without blank lines and lines starting with #.
std::vector<std::string> CorpusLines(const std::vector<std::string>& fileLines);

// Conversation index of the settings played again, on an engine of its own,
// with what the callback of ReplayOptions sees.
struct Replayed {
    std::vector<std::string> script;
    unsigned engineSeed = 0;
    int silentAfter = 0;
    std::string content;  // the folder of the character's files ("" the built-in one)

    // What plays it as the run did: an engine of its own seeded from the
    // draw, and the script with its tail of silence (onTick left to the caller).
    kova::KovaEngineDef Engine() const;
    ReplayOptions Options() const;
};
Replayed ConversationOf(const Settings& settings, int index);
// The command that plays conversation index again and explains it.
std::string ReplayCommand(const Report& report, int index);

std::string Summary(const Report& report, int listNever);
std::string Json(const Report& report);
std::string Html(const Report& report);

}  // namespace kova::coverage

#endif
