/*
 * Runs one turn of output: activates the generator tree, and if the root is active lets it compose
 * an emote and an utterance. The activation pass must come before Generate, since it settles which
 * children speak.
 */
#include "generation/ActionGenerators.h"

#include "content/Character.h"
#include "core/Trace.h"
#include "generation/OutputNodes.h"
#include "generation/Spacing.h"

namespace kova {

ActionGenerators::ActionGenerators(const PhraseContext& phraseContext, const Estimators& estimators,
                                   const kova::content::Character& character)
    : context(phraseContext) {
    // Points the copied context at this object's own member, which is why the class cannot be
    // copied.
    context.explanation = &explanation;
    if (!context.book) context.book = &PhraseBook::Character();  // a malformed rule fails here, not mid-conversation
    BuildCatalogue(estimators, character);
}

ActionGenerators::ActionGenerators(const PhraseContext& phraseContext, const Estimators& estimators)
    : ActionGenerators(phraseContext, estimators, kova::content::BuiltIn()) {}

ActionGenerators::ActionGenerators(const PhraseContext& phraseContext, BareTag) : context(phraseContext) {
    context.explanation = &explanation;
}

ActionGenerators::~ActionGenerators() {
    // The tree is owned here, including a root set by hand.
    delete root;
    root = nullptr;
}

void ActionGenerators::Run() {
    emote.clear();
    utterance.clear();
    outputReady = false;
    explanation.Clear();
    // A layout built for another root is ignored and the nodes are walked directly.
    const bool laidOut = root && layout.Root() == root;
    if (root && (laidOut ? layout.Activate() : root->GetActivation()) > 0.0) {
        explanation.RecordPath(*root);
        if (laidOut)
            layout.Generate(emote, utterance, context);
        else
            root->Generate(emote, utterance, context);
        // An active tree that composed no text still counts as no output.
        outputReady = !emote.empty() || !utterance.empty();
    }
    KOVA_TRACE("-> Action production: %s \"%s\"", emote.c_str(), utterance.c_str());
}

void ActionGenerators::NormalizeSpacing(std::string& text) { kova::NormalizeSpacing(text); }

}  // namespace kova
