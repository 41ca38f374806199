// Traces written by the replay tool, read back and compared: one JSON object per
// line, the first naming every estimator, index and space, then one per tick.
#ifndef KOVA_HOSTS_TRACEFILE_H
#define KOVA_HOSTS_TRACEFILE_H

#include <cstdio>
#include <istream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kova::trace {

// The format written today.
// Version 1 texts: a text that is valid UTF-8 is a JSON string of exactly
// those characters; any other byte string is written as {"hex":"..."}, two
// lower-case hex digits per byte, so nothing is lost.
// Version 2: every estimator has a name of its own; an inner term is named
// by the estimator it belongs to and its place there ("you-xxx-insult/2")
// instead of "< anon >", and "words" holds only estimators that are not 0.
constexpr int kVersion = 2;

// The name versions 0 and 1 give every inner term.
constexpr const char* kAnonymous = "< anon >";

// A file that is not a trace, with the file name and line in the message.
class TraceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SpaceNames {
    std::string name;
    std::vector<std::string> states;
};

struct Catalogue {
    std::vector<std::string> estimators;
    std::vector<std::string> indices;
    std::vector<SpaceNames> spaces;
};

struct Tick {
    int tick = 0;
    std::string player;
    std::string reply;
    std::string emote;
    std::vector<float> estimators;
    std::map<int, std::string> words;  // estimator number -> the word that fired it
    std::vector<std::string> indices;
    std::vector<std::vector<float>> beliefs;
    // Lines of the tick the parser split into words only because a parse ran
    // into its time backstop: the only lines that can parse differently on
    // another machine. Written only when there are any.
    int parserBackstops = 0;
};

struct Trace {
    // 0: the first format, whose texts carry each byte above 0x7e as its own
    // code point; those are read back as the bytes they stand for.
    int version = kVersion;
    Catalogue catalogue;
    std::vector<Tick> ticks;
};

// Throws TraceError naming `name` and the line for anything that is not a
// well-formed trace.
Trace ReadTrace(std::istream& in, const std::string& name);
Trace ReadTraceFile(const std::string& path);

bool IsValidUtf8(std::string_view text);

// One line of the current version each, with its line feed.
std::string CatalogueLine(const Catalogue& catalogue);
std::string TickLine(const Tick& tick);

// Writes lines to a file and remembers the first failure (a short write, or
// an error found when flushing), so the caller can report it at the end.
class TraceWriter {
public:
    explicit TraceWriter(std::FILE* out) : out_(out) {}
    void Write(const std::string& line);
    // Flushes; then "" when every line reached the file, else the reason.
    std::string Finish();

private:
    void Fail();

    std::FILE* out_;
    int error_ = 0;  // errno of the first failure
};

struct Difference {
    int tick = 0;
    std::string feature;  // "estimator 12 greeting", "belief mood/angry", "reply", ...
    std::string a;
    std::string b;
    double magnitude = 0.0;  // |a - b| for numbers; 1 for texts
};

struct Comparison {
    bool structureDiffers = false;  // different catalogues or tick counts
    std::string structure;          // what differs, when it does
    // What one catalogue names and the other does not ("estimator greeting",
    // "index the-topic", "space mood", "state mood/angry"), in catalogue order.
    std::vector<std::string> onlyInA, onlyInB;
    std::vector<Difference> differences;  // in tick order, then feature order
    std::vector<int> changedPlayerLines;  // ticks whose player's line differs
    std::vector<int> changedReplies;      // ticks whose reply or emote differs

    bool Matches() const { return !structureDiffers && differences.empty(); }
    // The first difference, or null.
    const Difference* First() const { return differences.empty() ? nullptr : &differences.front(); }
};

// Numbers match when |a - b| <= tolerance; texts must be equal. Ticks are
// paired in order; estimators, indices, spaces and states by name, so that
// one added or renamed leaves the rest compared. The player's lines are
// compared too: two conversations on different lines are not the same. The
// words of an estimator are compared where it is not 0 in either trace.
Comparison Compare(const Trace& a, const Trace& b, double tolerance);

// The differences of one feature over the whole conversation.
struct FeatureDifference {
    std::string feature;
    int firstTick = 0;
    int ticks = 0;         // how many ticks differ
    double largest = 0.0;  // the largest magnitude
    std::string a, b;      // the values where it is largest
};
// One entry per feature that differs, largest difference first (then by
// first tick, then by name, so the order is stable).
std::vector<FeatureDifference> ByFeature(const Comparison& comparison);

}  // namespace kova::trace

#endif
