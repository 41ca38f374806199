/*
 * Writes the text that tells why an estimator or a generator stayed at 0. Both WhyNot functions
 * begin with the line heard; Body then starts the recursive Explain, which writes an indented line
 * per term and goes down through its operands. For a generator the activation is split into two
 * factors, the state's belief and the gate, and a factor at 0 is followed on its own. The
 * functions only read the engine's current values, so they must be called before another iteration
 * replaces them.
 */
#include "WhyNot.h"

#include <cstdio>
#include <set>

#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>

#include "ExplainText.h"

using namespace kova;

namespace kova::explain {
namespace {

// snprintf cuts the text at 511 characters and ends it with a null, so a very long label or node
// text shortens the line instead of overrunning the buffer.
std::string Format(const char* format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

std::string Label(const DataInterface& data, int i) {
    return data.EstimatorKey(i);  // an inner term by its formula and place, as the trace names it
}

// Where an item was written, for a writer to jump to; nothing when it was not read from a file.
std::string Where(const std::string& source) { return source.empty() ? "" : "  [" + source + "]"; }

std::string StateLabel(const DataInterface& data, int s, int k) {
    return std::string(data.SpaceName(s)) + ":" + data.StateName(s, k);
}

// Only a strictly greater belief replaces the best, so a tie goes to the lowest state number:
// beliefs 0.4, 0.4 and 0.2 give state 0.
int MostLikely(const DataInterface& data, int s) {
    int best = 0;
    for (int k = 1; k < data.StateCount(s); ++k)
        if (data.StateBelief(s, k) > data.StateBelief(s, best)) best = k;
    return best;
}

// One line per term on the way down to what held estimator i where it is,
// each with its value; only the operands that decided the value are followed.
void Explain(const DataInterface& data, const ExplainInterface& explain, int i, int depth, int deepest,
             std::set<int>& seen, std::string& out) {
    // Two spaces for the block and two more per level: depth 0 is indented by 2, depth 3 by 8.
    const std::string indent(static_cast<size_t>(2 + 2 * depth), ' ');
    const ExplainInterface::TermFacts t = explain.TermAt(i);
    const float value = data.EstimatorValue(i);
    out += indent + Format("%s = %.3f (%s", Label(data, i).c_str(), value, t.kind);
    const std::string kind = t.kind;
    if (kind == "belief above" || kind == "belief below")
        out += Format(" %.3f: belief of %s is %.3f", t.constant, StateLabel(data, t.space, t.state).c_str(),
                      data.StateBelief(t.space, t.state));
    else if (kind == "most likely")
        out += Format(": %s is %s, the most likely is %s", StateLabel(data, t.space, t.state).c_str(),
                      MostLikely(data, t.space) == t.state ? "it" : "not it",
                      data.StateName(t.space, MostLikely(data, t.space)));
    else if (kind == "constant")
        out += Format(" %.3f", t.constant);
    else if (kind.rfind("index", 0) == 0 && t.index >= 0)
        out += Format(": %s holds \"%s\"", data.IndexName(t.index), data.IndexNode(t.index));
    out += ")" + Where(explain.EstimatorSource(i)) + "\n";
    // A "words" term is treated as a leaf: in place of operands it gets its nearest partial match,
    // two spaces further in.
    if (kind == "words") {
        out += indent + "  " + explain.NearestPartialMatch(i) + "\n";
        return;
    }
    // The term's own line is already written here, so a term reached a second time is shown with
    // its value but not opened again. Together with the depth limit this keeps shared terms from
    // repeating whole subtrees.
    if (depth >= deepest || !seen.insert(i).second) return;
    const int n = explain.OperandCount(i);
    if (kind == "product") {
        // The first operand at 0 is what held the chain at 0.
        for (int k = 0; k < n; ++k)
            if (data.EstimatorValue(explain.Operand(i, k)) <= 0.0f)
                return Explain(data, explain, explain.Operand(i, k), depth + 1, deepest, seen, out);
        // Reached when no operand is at 0, as in 0.5 x 0.8: no single one decided the value, so
        // each is shown.
        for (int k = 0; k < n; ++k) Explain(data, explain, explain.Operand(i, k), depth + 1, deepest, seen, out);
        return;
    }
    if (kind == "maximum" && n > 6) {
        out += indent + Format("  all %d alternatives are at 0, among them:\n", n);
        for (int k = 0; k < 3; ++k) Explain(data, explain, explain.Operand(i, k), depth + 1, deepest, seen, out);
        return;
    }
    for (int k = 0; k < n; ++k) Explain(data, explain, explain.Operand(i, k), depth + 1, deepest, seen, out);
}

// The line the words were looked for in.
std::string Heard(const ExplainInterface& explain) {
    const std::string line = explain.HeardLine();
    return line.empty() ? "  (no line was heard at this tick)\n" : "  the line heard: \"" + LineAsTyped(line) + "\"\n";
}

// The visited set is new for each call. A term opened under a state's evidence is therefore opened
// again under the gate, and each explanation can be read alone.
std::string Body(const DataInterface& data, const ExplainInterface& explain, int i) {
    std::set<int> seen;
    std::string out;
    // Above 0 only the first terms are told; at 0 everything down to the leaf
    // that held it.
    const bool zero = data.EstimatorValue(i) <= 0.0f;
    if (!zero) out += "  it is not at 0:\n";
    // With a limit of 1 the estimator is written at depth 0 and its operands at depth 1, where
    // they stop; with 12 a zero can be followed through twelve levels of operands.
    Explain(data, explain, i, 0, zero ? 12 : 1, seen, out);
    return out;
}

}  // namespace

int GeneratorNamed(const ExplainInterface& explain, const std::string& label) {
    for (int g = 0; g < explain.GeneratorCount(); ++g)
        if (label == explain.GeneratorLabel(g)) return g;
    return -1;
}

int EstimatorNamed(const DataInterface& data, const std::string& name) {
    // Many inner terms may carry this name, so a search by it would return the first of them
    // rather than the one meant. Such a term is found by its key.
    if (name == "< anon >") return -1;
    for (int i = 0; i < data.EstimatorCount(); ++i)
        if (name == data.EstimatorName(i) || name == data.EstimatorKey(i)) return i;
    return -1;
}

std::string WhyNotEstimator(const DataInterface& data, const ExplainInterface& explain, int i) {
    return Heard(explain) + Body(data, explain, i);
}

// The activation is belief times gate, so 0.5 x 0.4 is shown as 0.200. The cases are tried in
// order: it fired, it was active but not chosen, then the factors at 0. The first two return; the
// last two can both apply, and then both are explained.
std::string WhyNotGenerator(const DataInterface& data, const ExplainInterface& explain, int g) {
    const ExplainInterface::GeneratorFacts f = explain.GeneratorAt(g);
    // Without a space there is no state whose belief could be read, so this returns before f.space
    // is used as an index.
    if (f.space < 0) return "";
    const float belief = data.StateBelief(f.space, f.state);
    const float gate = data.EstimatorValue(f.gate);
    std::string out = Heard(explain) +
                      Format("  %s: belief %.3f x %s %.3f = %.3f", explain.GeneratorLabel(g), belief,
                             Label(data, f.gate).c_str(), gate, belief * gate) +
                      Where(explain.GeneratorSource(g)) + "\n";
    // The generator flag keeps out other steps that carry the same label, and the std::string
    // makes this a comparison of text, not of pointers.
    for (int i = 0; i < explain.PathLength(); ++i)
        if (explain.PathAt(i).generator && explain.PathAt(i).label == std::string(explain.GeneratorLabel(g)))
            return out + "  it fired\n";
    if (belief > 0.0f && gate > 0.0f) {
        out += "  it was active but not chosen; the path went:\n";
        for (int i = 0; i < explain.PathLength(); ++i) {
            const ExplainInterface::Step s = explain.PathAt(i);
            out += std::string(static_cast<size_t>(4 + 2 * s.depth), ' ') +
                   Format("%s%s%s %.3f\n", s.label, *s.rule ? " " : "", *s.rule ? s.rule : "", s.activation);
        }
        if (explain.PathLength() == 0) out += "    nowhere: nothing in the tree was active\n";
        return out;
    }
    if (belief <= 0.0f) {
        const int now = MostLikely(data, f.space);
        out += Format("  the state's belief is 0: %s is most likely %s (%.3f)\n", data.SpaceName(f.space),
                      data.StateName(f.space, now), data.StateBelief(f.space, now));
        // A negative number means there is no evidence estimator to report. Evidence above 0
        // cannot be what kept the belief at 0, so the transitions are named instead; evidence at 0
        // is followed down to its leaf.
        const int evidence = explain.EvidenceEstimator(f.space, f.state);
        if (evidence >= 0 && data.EstimatorValue(evidence) > 0.0f)
            out += Format("  its evidence %s is %.3f, so the space's transitions kept it from moving there from %s\n",
                          Label(data, evidence).c_str(), data.EstimatorValue(evidence), data.StateName(f.space, now));
        else if (evidence >= 0) {
            out += Format("  the evidence for %s:\n", StateLabel(data, f.space, f.state).c_str());
            out += Body(data, explain, evidence);
        }
    }
    // Not an else of the belief case: when both factors are 0, mending one alone would still leave
    // the product at 0.
    if (gate <= 0.0f) {
        out += Format("  the gate %s is 0:\n", Label(data, f.gate).c_str());
        out += Body(data, explain, f.gate);
    }
    return out;
}

}  // namespace kova::explain
