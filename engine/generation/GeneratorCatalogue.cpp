// The character's generator tree, built from the rows of its generator file:
// which conversation states make him act, with which phrase rules, and which
// thread wins when several are ready.
#include <memory>
#include <string>

#include "content/Character.h"
#include "core/ContentError.h"
#include "generation/ActionGenerators.h"
#include "generation/OutputNodes.h"
#include "spaces/StateSpaces.h"

namespace kova {

namespace {

using kova::content::Character;
using kova::content::GeneratorRow;
using kova::content::TreeNodeRow;

// The name "space:state" of a state of spaces, or "" when there is none.
std::string StateLabel(const StateSpaces& spaces, int space, int state) {
    if (space < 0 || static_cast<size_t>(space) >= spaces.size() || state < 0 ||
        state >= spaces[static_cast<size_t>(space)]->stateCount)
        return "";
    const StateSpace& s = *spaces[static_cast<size_t>(space)];
    return std::string(s.name) + ":" + s.StateName(state);
}

std::unique_ptr<Accumulator> MakeAccumulator(TreeNodeRow::Kind kind) {
    switch (kind) {
        case TreeNodeRow::Kind::Highest:
            return std::make_unique<AccumulatorMax>();
        case TreeNodeRow::Kind::All:
            return std::make_unique<AccumulatorCombine>();
        case TreeNodeRow::Kind::First:
            break;
    }
    return std::make_unique<AccumulatorFirst>();
}

// Node `row` of the tree with everything under it. Labels point into the
// character, which outlives the tree.
std::unique_ptr<Accumulator> Build(const Character& character, size_t row, StateSpaces& spaces,
                                   const Estimators& estimators) {
    const TreeNodeRow& node = character.tree[row];
    std::unique_ptr<Accumulator> out = MakeAccumulator(node.kind);
    out->label = node.label.c_str();
    for (const TreeNodeRow::Child& child : node.children) {
        if (!child.generator) {
            out->AddChild(Build(character, static_cast<size_t>(child.row), spaces, estimators).release());
            continue;
        }
        const GeneratorRow& g = character.generators[static_cast<size_t>(child.row)];
        out->AddChild(new Generator(g.space, g.state, g.gateEstimator, g.ruleIds[0], g.ruleIds[1], g.ruleIds[2],
                                    g.ruleIds[3], g.label.c_str(), spaces, estimators));
    }
    return out;
}

}  // namespace

void ActionGenerators::BuildCatalogue(const Estimators& estimators, const Character& character) {
    StateSpaces& spaces = *context.spaces;
    for (const PhraseBook::ForcedState& f : context.book->ForcedStates())
        if (StateLabel(spaces, f.space, f.state) != f.label)
            throw kova::ContentError("phrase rules", f.label, "ForceState",
                                     "space " + std::to_string(f.space) + " state " + std::to_string(f.state) +
                                         " is '" + StateLabel(spaces, f.space, f.state) + "'");
    if (character.tree.empty()) return;
    root = Build(character, 0, spaces, estimators).release();
    LayOutTree();
}

}  // namespace kova
