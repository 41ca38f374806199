#include "input/InputAnalyzer.h"

#include "LinkParser.h"

InputAnalyzer* InputAnalyzer::instance = nullptr;

InputAnalyzer* InputAnalyzer::Instance() {
    if (!instance) instance = new InputAnalyzer;
    return instance;
}

void InputAnalyzer::Release() {
    delete instance;
    instance = nullptr;
}

InputAnalyzer::InputAnalyzer()
    : classBits(new WordMask[kCodeCount]), roleBits(new WordMask[kCodeCount]) {
    sentence.tokens.reset(new InputToken[Sentence::kCapacity]);
}

void InputAnalyzer::AddWord(const char*, int) {}
void InputAnalyzer::SetClassBit(unsigned, int) {}
void InputAnalyzer::SetRoleBit(unsigned, int) {}
void InputAnalyzer::SetSpeaker(const char*) {}
void InputAnalyzer::SetEmote(const char*) {}
void InputAnalyzer::MakeToken(InputToken&, const WordEntry&) {}
void InputAnalyzer::ParseText(const char*, int, int) {}
