// The explanation of one reply as text for a writer: the path through the
// generator tree, the phrase draws, the changes, and what moved in the mind.
#ifndef KOVA_HOSTS_EXPLAINTEXT_H
#define KOVA_HOSTS_EXPLAINTEXT_H

#include <string>
#include <vector>

namespace kova {
class DataInterface;
class ExplainInterface;
}  // namespace kova

namespace kova::explain {

// A space whose most likely state changed in the last iteration.
struct Move {
    int space = -1;
    int from = -1, to = -1;              // most likely state before and after
    float fromBelief = 0, toBelief = 0;  // belief of `to` before and after
    int evidence = -1;                   // the estimator supplying to's evidence
    float evidenceValue = 0;
    struct Word {
        int estimator;  // a word pattern that matched
        int named;      // the nearest named estimator using it
        std::string words;
    };
    std::vector<Word> words;
};

std::vector<Move> WhatMoved(const kova::DataInterface& data, const kova::ExplainInterface& explain);

// How every tool names a phrase rule: its id, as traces and the inspection
// API give it, and the name it has in the phrase file, "rule 93
// (what-were-you-saying)" (the id alone for a rule without a name).
std::string RuleName(const kova::ExplainInterface& explain, int rule);
// And a phrase alternative: "rule 93 (what-were-you-saying): alternative 1 of 3"
// (alternative counted from 0).
std::string AlternativeName(const kova::ExplainInterface& explain, int rule, int alternative, int alternatives);

// Text as a writer reads it: runs of spaces made one, none at the ends.
std::string Tidy(const std::string& text);
// Words of the parsed line as the player typed them ("-s me" reads "'s me").
std::string WordsAsTyped(const std::string& words);

// A parsed line as the player typed it: "it -s me ." reads "it's me.".
std::string LineAsTyped(const std::string& words);

// Everything about the last iteration, several lines, each ending in a line feed.
// The folder to prefix a place of the built-in character with: its source
// folder when it is there (relative to the working folder when under it),
// else "" (a packaged game has the rows inside the program only).
std::string BuiltInContentPrefix();

// Each content item carries where it was written, "[folder/file:line]";
// folder is prefixed as given ("content/orvel/", or "" for the names alone).
std::string ExplainLastIteration(const kova::DataInterface& data, const kova::ExplainInterface& explain,
                                 const std::string& folder = "");

}  // namespace kova::explain

#endif
