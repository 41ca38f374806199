#include "generation/ActionGenerators.h"

#include "generation/OutputNodes.h"

ActionGenerators::ActionGenerators(KovaEngine& owner) : engine(&owner) {}
ActionGenerators::~ActionGenerators() {
    delete root;
    root = nullptr;
}
void ActionGenerators::Run() {
    emote.clear();
    utterance.clear();
    outputReady = false;
}
