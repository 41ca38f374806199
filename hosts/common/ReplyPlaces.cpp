/*
 * Copies an engine's decision tree and its generators, with the source places of each, and later
 * works out from a traced tick which generators were chosen and where they are written. The
 * constructor reads everything it needs, so no reference to the engine is kept. For a tick, the
 * call operator starts Activation at the tree's root; it recurses over the flat node list, matches
 * the trace by name and collects generator indexes, which then become a list of places.
 */
#include "ReplyPlaces.h"

#include <algorithm>
#include <utility>

#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>
#include <kova/KovaEngine.h>

using namespace kova;

namespace kova::trace {
namespace {

int Position(const std::vector<std::string>& names, const std::string& name) {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

}  // namespace

ReplyPlaces::ReplyPlaces(KovaEngine& engine, std::string folder) {
    const DataInterface data(engine);
    const ExplainInterface explain(engine);
    // An unknown place stays empty instead of becoming the bare folder, so the final list can skip
    // it.
    const auto place = [&folder](const std::string& p) { return p.empty() ? p : folder + p; };
    for (int g = 0; g < explain.GeneratorCount(); ++g) {
        const ExplainInterface::GeneratorFacts f = explain.GeneratorAt(g);
        Generator out;
        if (f.space >= 0) {
            out.space = data.SpaceName(f.space);
            out.state = data.StateName(f.space, f.state);
        }
        if (f.gate >= 0) out.gate = data.EstimatorName(f.gate);
        out.places.push_back(place(explain.GeneratorSource(g)));
        for (const int rule : {f.rules[1], f.rules[2]})
            if (rule >= 0) {
                out.places.push_back(place(explain.RuleSource(rule)));
                out.says = true;
            }
        // Pushed in the engine's order, so a tree node's generator number indexes this vector
        // directly.
        generators.push_back(std::move(out));
    }
    for (int i = 0; i < explain.TreeSize(); ++i) {
        const ExplainInterface::TreeNode n = explain.TreeAt(i);
        const std::string rule = n.rule;
        // A node with a generator is 'g' whatever its rule says; a rule that is neither "all" nor
        // "highest" counts as first active.
        tree.push_back({n.depth,
                        n.generator >= 0    ? 'g'
                        : rule == "all"     ? 'a'
                        : rule == "highest" ? 'h'
                                            : 'f',
                        n.generator});
    }
}

// As the engine's output nodes compute it: a generator's belief times its
// gate in single precision, "highest" compared in single precision, "first
// active" the first child above 0; chosen gets the generators that speak.
double ReplyPlaces::Activation(const Trace& trace, const Tick& tick, size_t node, std::vector<int>& chosen) const {
    const Node& n = tree[node];
    if (n.rule == 'g') {
        const Generator& g = generators[static_cast<size_t>(n.generator)];
        int space = -1;
        for (size_t s = 0; s < trace.catalogue.spaces.size() && space < 0; ++s)
            if (trace.catalogue.spaces[s].name == g.space) space = static_cast<int>(s);
        const int state = space < 0 ? -1 : Position(trace.catalogue.spaces[static_cast<size_t>(space)].states, g.state);
        const int gate = Position(trace.catalogue.estimators, g.gate);
        // The sign checks come first because a -1 cast to size_t would be a huge index. A missing
        // name or a short row gives 0 and chooses nothing.
        if (state < 0 || gate < 0 || static_cast<size_t>(space) >= tick.beliefs.size() ||
            static_cast<size_t>(state) >= tick.beliefs[static_cast<size_t>(space)].size() ||
            static_cast<size_t>(gate) >= tick.estimators.size())
            return 0.0;
        // Added even when the product is 0: the callers drop what was gathered under a child that
        // is not active.
        chosen.push_back(n.generator);
        return tick.beliefs[static_cast<size_t>(space)][static_cast<size_t>(state)] *
               tick.estimators[static_cast<size_t>(gate)];
    }
    double result = 0.0;
    float best = 0.0f;
    bool found = false;
    // The subtree is the run of deeper nodes after this one. With depths 0, 1, 2, 1 the root's
    // children are nodes 1 and 3; node 2 is reached through node 1.
    for (size_t c = node + 1; c < tree.size() && tree[c].depth > n.depth; ++c) {
        if (tree[c].depth != n.depth + 1 || (n.rule == 'f' && found)) continue;
        std::vector<int> under;
        const double a = Activation(trace, tick, c, under);
        if (n.rule == 'f' && a > 0.0) {
            found = true;
            result = a;
            chosen.insert(chosen.end(), under.begin(), under.end());
        } else if (n.rule == 'h' && a > best) {
            best = static_cast<float>(a);
            result = best;
            // Replaces the earlier winner's generators, so chosen must come in empty. Activations
            // 0.25, 0.5, 0.5 leave the second child's.
            chosen = std::move(under);
        } else if (n.rule == 'a') {
            // The value is the highest child's, but the generators of each active child are kept:
            // 0.25, 0, 0.5 gives 0.5 and those of the first and third.
            if (a > best) best = static_cast<float>(a);
            result = best;
            if (a > 0.0) chosen.insert(chosen.end(), under.begin(), under.end());
        }
    }
    return result;
}

std::string ReplyPlaces::operator()(const Trace& trace, const Tick& tick) const {
    if (tree.empty() || (tick.reply.empty() && tick.emote.empty())) return "";
    std::vector<int> chosen;
    if (!(Activation(trace, tick, 0, chosen) > 0.0)) return "";
    std::vector<std::string> places;
    for (const int g : chosen) {
        if (!generators[static_cast<size_t>(g)].says) continue;
        for (const std::string& p : generators[static_cast<size_t>(g)].places)
            if (!p.empty() && std::find(places.begin(), places.end(), p) == places.end()) places.push_back(p);
    }
    std::string list;
    for (const std::string& p : places) list += (list.empty() ? "" : ", ") + p;
    return list.empty() ? list : "  [" + list + "]";
}

}  // namespace kova::trace
