#include "input/InputAnalyzer.h"

#include <cstring>
#include <stdexcept>

#include "LinkParser.h"
#include "core/BoundedCopy.h"
#include "core/Timer.h"
#include "core/Trace.h"
#include "input/Stemmer.h"

namespace {

void CheckCode(unsigned code) {
    if (code >= static_cast<unsigned>(InputAnalyzer::kCodeCount))
        throw std::out_of_range("invalid vector<T> subscript");
}

bool IsCode(int32_t code) { return code >= 0 && code < InputAnalyzer::kCodeCount; }

// Most words are in one lexicon at most: a miss adds nothing.
void Add(WordMask& mask, const Lexicon& lexicon, const char* word) {
    const WordMask& found = lexicon.Lookup(word);
    if (&found != &lexicon.emptyMask) mask |= found;
}

}  // namespace

InputAnalyzer::InputAnalyzer(const Timer& timer)
    : classBits(new WordMask[kCodeCount]), roleBits(new WordMask[kCodeCount]), parseTimer(timer) {
    sentence.tokens.reset(new InputToken[Sentence::kCapacity]);
}

void WordTables::AddWord(const char* word, int bit) {
    lexicon.Add(word, bit);
    char stem[256];
    Stem(word, stem);
    lexicon.Add(stem, bit);
}

void InputAnalyzer::AddWord(const char* word, int bit) {
    lexicon.Add(word, bit);
    char stem[256];
    Stem(word, stem);
    lexicon.Add(stem, bit);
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
    kova::CopyBounded(speaker.word, text);
    speaker.mask.Clear();
    speaker.mask |= lexicon.Lookup(text);
    if (shared) speaker.mask |= shared->lexicon.Lookup(text);
}

void InputAnalyzer::SetEmote(const char* text) {
    kova::CopyBounded(emote.word, text);
    emote.mask.Clear();
    emote.mask |= lexicon.Lookup(text);
    if (shared) emote.mask |= shared->lexicon.Lookup(text);
}

void InputAnalyzer::MakeToken(InputToken& token, const WordEntry& entry) {
    kova::CopyBounded(token.word, entry.text);
    Stem(token.word, token.stem);
    token.mask.Clear();
    if (IsCode(entry.roleCode)) token.mask |= roleBits[entry.roleCode];
    if (IsCode(entry.classCode)) token.mask |= classBits[entry.classCode];
    Add(token.mask, lexicon, token.word);
    Add(token.mask, lexicon, token.stem);
    if (shared) {
        if (IsCode(entry.roleCode)) token.mask |= shared->roleBits[entry.roleCode];
        if (IsCode(entry.classCode)) token.mask |= shared->classBits[entry.classCode];
        Add(token.mask, shared->lexicon, token.word);
        Add(token.mask, shared->lexicon, token.stem);
    }
}

void InputAnalyzer::ParseText(const char* text, int optionA, int optionB) {
    (void)optionA;
    (void)optionB;
    kova::RefreshRate(parseTimer);
    parseTimer.Start();
    const WordEntry* head = parser.Parse(text);
    parseTimer.Stop();
    KOVA_TRACE_TIMER("\nParsing", parseTimer);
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
