// The action stage: decides whether the character acts this turn and composes
// the emote and the utterance.
#ifndef KOVA_GENERATION_ACTIONGENERATORS_H
#define KOVA_GENERATION_ACTIONGENERATORS_H

#include <string>

#include "generation/Explanation.h"
#include "generation/FlatTree.h"
#include "generation/PhraseBook.h"

namespace kova {

class Estimators;
class OutputNode;
namespace content {
class Character;
}

class ActionGenerators {
public:
    // Builds the generator tree of character (which must outlive it) over
    // the spaces in context and the estimators; composing works on what
    // context names.
    ActionGenerators(const PhraseContext& context, const Estimators& estimators,
                     const kova::content::Character& character);
    // The same for the character built into the library.
    ActionGenerators(const PhraseContext& context, const Estimators& estimators);
    virtual ~ActionGenerators();
    ActionGenerators(const ActionGenerators&) = delete;
    ActionGenerators& operator=(const ActionGenerators&) = delete;

    void Run();
    // Lays root out for Run (see FlatTree), which otherwise walks the nodes
    // one by one: the character's tree is laid out when built; a tree built
    // or changed by hand afterwards is laid out again by calling this.
    void LayOutTree() { layout.Build(root); }

    // See NormalizeSpacing in generation/Spacing.h.
    static void NormalizeSpacing(std::string& text);

    PhraseContext context;
    std::string emote;
    std::string utterance;
    OutputNode* root = nullptr;
    bool outputReady = false;
    // Why the last run said what it said; observes, never steers. The
    // context's explanation points here.
    Explanation explanation;

protected:
    // Builds no tree: for tests that hand-build their own root.
    struct BareTag {};
    ActionGenerators(const PhraseContext& context, BareTag);

private:
    FlatTree layout;

    // The generator tree of the character.
    void BuildCatalogue(const Estimators& estimators, const kova::content::Character& character);
};

}  // namespace kova

#endif
