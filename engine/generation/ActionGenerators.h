// The action stage: decides whether the character acts this turn and composes
// the emote and the utterance.
#ifndef KOVA_GENERATION_ACTIONGENERATORS_H
#define KOVA_GENERATION_ACTIONGENERATORS_H

#include <string>

class KovaEngine;
class OutputNode;

class ActionGenerators {
public:
    explicit ActionGenerators(KovaEngine& engine);
    virtual ~ActionGenerators();
    ActionGenerators(const ActionGenerators&) = delete;
    ActionGenerators& operator=(const ActionGenerators&) = delete;

    void Run();

    // Drops leading and trailing spaces, collapses runs of spaces and removes
    // spaces before "!", ",", "." and "?": phrase parts are joined by single
    // spaces whether or not they turned out empty.
    static void NormalizeSpacing(std::string& text);

    KovaEngine* engine;
    std::string emote;
    std::string utterance;
    OutputNode* root = nullptr;
    bool outputReady = false;

protected:
    // Builds no tree: for tests that hand-build their own root.
    struct BareTag {};
    ActionGenerators(KovaEngine& engine, BareTag);

private:
    // The generator tree of the character.
    void BuildCatalogue();
};

#endif
