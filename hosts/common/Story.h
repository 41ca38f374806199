// Conversation tests ("stories"): the player's lines and silent ticks with
// what is expected of the character at a level that survives rewording, read
// from a text file, played on several seeds and checked tick by tick.
#ifndef KOVA_HOSTS_STORY_H
#define KOVA_HOSTS_STORY_H

#include <stdexcept>
#include <string>
#include <vector>

namespace kova {
class DataInterface;
class ExplainInterface;
}  // namespace kova

namespace kova::story {

// A story file that cannot be read as one: "FILE:LINE: what is wrong".
class StoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Expectation {
    enum Kind { Fires, Rule, Says, SaysNothing, State, Estimator, Outcome };
    Kind kind = Fires;
    bool negated = false;             // "not ...": at no tick of the window
    int within = 0;                   // "within N: ...": the window is N ticks from the step's first; 0 the default
    std::string name;                 // generator, space or estimator; Says: the text
    std::string state;                // State: the state; Outcome: success, failure or unfinished
    int rule = -1, alternative = -1;  // Rule: alternative from 0, -1 any
    std::string op;                   // Estimator: >, <, >= or <=
    float value = 0;
    int line = 0;      // in the file, from 1
    std::string text;  // the line as written, without its indentation
    std::string indent;
};

struct Step {
    std::string input;  // the player's line; "" for silence
    int ticks = 1;      // "silent N" is one step of N ticks
    int line = 0;
    std::vector<Expectation> expect;
};

struct Story {
    std::string file;
    std::vector<std::string> lines;  // the file, for --accept
    std::vector<Step> steps;
};

// Reads a story; the names it uses are checked against the catalogue of the
// engine behind data and explain. Throws StoryError.
Story Parse(const std::string& file, const std::vector<std::string>& lines, const kova::DataInterface& data,
            const kova::ExplainInterface& explain);

struct Failure {
    const Expectation* expectation;
    int firstTick = 0, lastTick = 0;  // the window
    std::string message;              // what was expected and what happened instead, explained
};

struct SeedResult {
    unsigned seed = 0;
    double seconds = 0;
    std::vector<Failure> failures;
    // What --accept writes for an expectation, by its line; "" keeps it.
    std::vector<std::pair<int, std::string>> accepted;
};

// Plays the story on one engine seeded with seed and checks every
// expectation; content is the character's folder ("" the built-in one).
SeedResult Run(const Story& story, unsigned seed, const std::string& content = "");

// The story's file with the expectations rewritten from what happened (the
// first failing seed's for each line), for review; steps without any get
// the generator that spoke.
std::vector<std::string> Accepted(const Story& story, const std::vector<SeedResult>& results);

std::string JUnit(const std::vector<Story>& stories, const std::vector<std::vector<SeedResult>>& results);

}  // namespace kova::story

#endif
