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

    KovaEngine* engine;
    std::string emote;
    std::string utterance;
    OutputNode* root = nullptr;
    bool outputReady = false;
};

#endif
