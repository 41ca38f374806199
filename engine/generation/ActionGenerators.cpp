#include "generation/ActionGenerators.h"

#include "core/Trace.h"
#include "generation/OutputNodes.h"
#include "generation/PhraseBook.h"

ActionGenerators::ActionGenerators(KovaEngine& owner) : engine(&owner) {
    PhraseBook::Character();   // a malformed rule fails here rather than mid-conversation
    BuildCatalogue();
}

ActionGenerators::ActionGenerators(KovaEngine& owner, BareTag) : engine(&owner) {}

ActionGenerators::~ActionGenerators() {
    delete root;
    root = nullptr;
}

void ActionGenerators::Run() {
    emote.clear();
    utterance.clear();
    outputReady = false;
    if (root && root->GetActivation() > 0.0) {
        root->Generate(emote, utterance, *engine);
        outputReady = !emote.empty() || !utterance.empty();
    }
    KOVA_TRACE("-> Action production: %s \"%s\"", emote.c_str(), utterance.c_str());
}

void ActionGenerators::NormalizeSpacing(std::string& text) {
    const auto dropsSpaceBefore = [](char c) { return c == ' ' || c == '!' || c == ',' || c == '.' || c == '?'; };
    size_t out = 0;
    const size_t n = text.size();
    for (size_t in = 0; in < n; ++in) {
        const char c = text[in];
        if (c == ' ' && (out == 0 || in + 1 == n || dropsSpaceBefore(text[in + 1]))) continue;
        text[out++] = c;
    }
    text.resize(out);
}
