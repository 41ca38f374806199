// The engine-wide analyser: lexicon, parser-code tables, the current sentence
// and the speaker and emote tokens.
#ifndef KOVA_INPUT_INPUTANALYZER_H
#define KOVA_INPUT_INPUTANALYZER_H

#include <memory>

#include "input/InputToken.h"
#include "input/Lexicon.h"
#include "input/WordMask.h"

struct WordEntry;

struct Sentence {
    static constexpr int kCapacity = 256;
    std::unique_ptr<InputToken[]> tokens;   // made once; pointers stay valid
    int tokenCount = 0;
};

class InputAnalyzer {
public:
    static constexpr int kCodeCount = 255;

    // The single analyser, created on first call.
    static InputAnalyzer* Instance();
    // Destroys the analyser and clears the instance (a later Instance()
    // makes a fresh one).
    static void Release();

    void AddWord(const char* word, int bit);
    void SetClassBit(unsigned code, int bit);
    void SetRoleBit(unsigned code, int bit);
    void SetSpeaker(const char* text);
    void SetEmote(const char* text);
    void MakeToken(InputToken& token, const WordEntry& entry);
    void ParseText(const char* text, int optionA, int optionB);

    Lexicon lexicon;
    std::unique_ptr<WordMask[]> classBits;   // kCodeCount entries
    std::unique_ptr<WordMask[]> roleBits;    // kCodeCount entries
    Sentence sentence;
    InputToken emote;
    InputToken speaker;

private:
    InputAnalyzer();
    static InputAnalyzer* instance;
};

#endif
