#include "input/InputAnalyzer.h"

#include <cstring>
#include <stdexcept>

#include "LinkParser.h"
#include "core/Timer.h"
#include "core/Trace.h"
#include "input/Stemmer.h"

namespace {

// At most 255 characters of text, NUL-terminated; reads no further than that.
void CopyText(char (&field)[256], const char* text) {
    if (!text) text = "";
    const size_t length = strnlen(text, sizeof field - 1);
    std::memcpy(field, text, length);
    field[length] = 0;
}

void CheckCode(unsigned code) {
    if (code >= static_cast<unsigned>(InputAnalyzer::kCodeCount))
        throw std::out_of_range("invalid vector<T> subscript");
}

bool IsCode(int32_t code) { return code >= 0 && code < InputAnalyzer::kCodeCount; }

}  // namespace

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

void InputAnalyzer::AddWord(const char* word, int bit) {
    lexicon.Add(word, bit);
    lexicon.Add(Stem(word), bit);
}

void InputAnalyzer::SetClassBit(unsigned code, int bit) {
    CheckCode(code);
    classBits[code].Set(bit);
}

void InputAnalyzer::SetRoleBit(unsigned code, int bit) {
    CheckCode(code);
    roleBits[code].Set(bit);
}

void InputAnalyzer::SetSpeaker(const char* text) {
    CopyText(speaker.word, text);
    speaker.mask.Clear();
    speaker.mask |= lexicon.Lookup(text);
}

void InputAnalyzer::SetEmote(const char* text) {
    CopyText(emote.word, text);
    emote.mask.Clear();
    emote.mask |= lexicon.Lookup(text);
}

void InputAnalyzer::MakeToken(InputToken& token, const WordEntry& entry) {
    CopyText(token.word, entry.text);
    CopyText(token.stem, Stem(entry.text));
    token.mask.Clear();
    if (IsCode(entry.roleCode)) token.mask |= roleBits[entry.roleCode];
    if (IsCode(entry.classCode)) token.mask |= classBits[entry.classCode];
    token.mask |= lexicon.Lookup(token.word);
    token.mask |= lexicon.Lookup(token.stem);
}

void InputAnalyzer::ParseText(const char* text, int optionA, int optionB) {
    Timer parsing = kova::iterationTimer;
    parsing.Start();
    setinput(text ? text : "");
    process_word_entries(optionA, optionB);
    const WordEntry* head = get_word_entries();
    parsing.Stop();
    KOVA_TRACE_TIMER("\nParsing", parsing);
    FillSentence(head);
}

void InputAnalyzer::FillSentence(const WordEntry* head) {
    const WordEntry* entry = head ? head->next : nullptr;
    sentence.tokenCount = 0;
    while (sentence.tokenCount < Sentence::kCapacity && entry) {
        MakeToken(sentence.tokens[sentence.tokenCount], *entry);
        ++sentence.tokenCount;
        entry = entry->next;
    }
}
