#include "generation/OutputNodes.h"

Accumulator::~Accumulator() {
    for (OutputNode* c : children) delete c;
}
void Accumulator::Generate(std::string& emote, std::string& utterance, KovaEngine& engine) {
    if (selected) selected->Generate(emote, utterance, engine);
}
void Accumulator::AddChild(OutputNode* node) { children.push_back(node); }
double AccumulatorMax::GetActivation() { return 0.0; }
double AccumulatorFirst::GetActivation() { return 0.0; }
void AccumulatorCombine::Generate(std::string&, std::string&, KovaEngine&) {}

Generator::Generator(int, int state, int, PhraseId pre, PhraseId emote, PhraseId utterance, PhraseId post,
                     const char* label, KovaEngine&)
    : space(nullptr), gate(nullptr), stateIndex(state), prePhrase(pre), emotePhrase(emote),
      utterancePhrase(utterance), postPhrase(post), name(label) {}
double Generator::GetActivation() { return 0.0; }
void Generator::Generate(std::string&, std::string&, KovaEngine&) {}
void Generator::Log() {}
