/*
 * Turns text into tokens, each with a word, its stem and a mask of the bits that lexicons and code
 * tables give them. Parsing yields a list of entries; filling the sentence measures them, makes
 * room in one text buffer shared by the tokens, then writes each word and stem there and builds
 * its mask. Masks are computed at that moment, so words, codes and shared tables have to be set up
 * before the text they should affect.
 */
#include "input/InputAnalyzer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "LinkParser.h"
#include "core/BoundedCopy.h"
#include "core/Timer.h"
#include "core/Trace.h"
#include "input/Stemmer.h"

namespace kova {

namespace {

void CheckCode(unsigned code) {
    if (code >= static_cast<unsigned>(InputAnalyzer::kCodeCount))
        throw std::out_of_range("invalid vector<T> subscript");
}

bool IsCode(int32_t code) { return code >= 0 && code < InputAnalyzer::kCodeCount; }

// A word's bytes as a token keeps them: the parser's field is longer.
constexpr size_t kWordLength = 255;

// The store's bytes for a word of length bytes: the word, then its stem.
size_t TextBytes(size_t length) { return 2 * (length + 1); }

// Points token's text, which was at from + some offset, at to + that offset.
void Move(InputToken& token, const char* from, const char* to) {
    // The offset is taken from the old block, so the token must still point into it and that block
    // must not have been freed yet.
    token.word = TokenText(to + (token.word.c_str() - from));
    token.stem = TokenText(to + (token.stem.c_str() - from));
}

// Most words are in one lexicon at most: a miss adds nothing.
void Add(WordMask& mask, const Lexicon& lexicon, const char* word) {
    const WordMask& found = lexicon.Lookup(word);
    if (&found != &lexicon.emptyMask) mask |= found;
}

}  // namespace

InputAnalyzer::InputAnalyzer(const Timer& timer)
    : tokenText(new char[kTextStart]), textCapacity(kTextStart), parseTimer(timer) {
    sentence.tokens.reset(new InputToken[Sentence::kCapacity]);
    // The token points at the member array for good, so a new speaker only needs its bytes
    // replaced.
    speaker.word = TokenText(speakerText);
    emote.word = TokenText(emoteText);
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
    // Tokens are looked up by word and by stem, so input in another form still gets the bit when
    // it reduces to the same stem.
    lexicon.Add(stem, bit);
}

void InputAnalyzer::Share(const WordTables* tables) {
    shared = tables;
    if (!tables) return;
    for (int i = 0; i < Sentence::kCapacity; ++i)
        sentence.tokens[static_cast<size_t>(i)].mask.Reserve(tables->bitCount);
    speaker.mask.Reserve(tables->bitCount);
    emote.mask.Reserve(tables->bitCount);
}

void InputAnalyzer::SetClassBit(unsigned code, int bit) {
    CheckCode(code);
    classBits.Set(code, bit);
}

void InputAnalyzer::SetRoleBit(unsigned code, int bit) {
    CheckCode(code);
    roleBits.Set(code, bit);
}

void InputAnalyzer::SetSpeaker(const char* text) {
    kova::CopyBounded(speakerText, text);
    // Cleared first, or the previous speaker's bits would remain. Only the text itself is looked
    // up here, with no stem and no parser codes.
    speaker.mask.Clear();
    speaker.mask |= lexicon.Lookup(text);
    if (shared) speaker.mask |= shared->lexicon.Lookup(text);
}

void InputAnalyzer::SetEmote(const char* text) {
    kova::CopyBounded(emoteText, text);
    emote.mask.Clear();
    emote.mask |= lexicon.Lookup(text);
    if (shared) emote.mask |= shared->lexicon.Lookup(text);
}

void InputAnalyzer::MakeToken(InputToken& token, const WordEntry& entry, size_t length, char* place) {
    std::memcpy(place, entry.text, length);
    place[length] = 0;
    char* stem = place + length + 1;
    // Copies the terminator too. A word of 3 bytes fills bytes 0 to 3 and its stem starts at byte
    // 4, 8 bytes in all, as TextBytes counts them.
    std::memcpy(stem, place, length + 1);
    StemInPlace(stem);
    token.word = TokenText(place);
    token.stem = TokenText(stem);
    token.mask.Clear();
    // The code is checked first because the table's subscript does no range check of its own.
    if (roleBits.Any() && IsCode(entry.roleCode)) token.mask |= roleBits[entry.roleCode];
    if (classBits.Any() && IsCode(entry.classCode)) token.mask |= classBits[entry.classCode];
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
    // Runs after the timer has stopped, so the measured time covers the parser alone.
    FillSentence(head);
}

void InputAnalyzer::ReserveText(size_t size) {
    if (size <= textCapacity) return;
    // At least doubles: from 1024 bytes, a need of 1500 gives 2048, while one of 5000 gives
    // exactly 5000.
    const size_t capacity = std::max(size, 2 * textCapacity);
    std::unique_ptr<char[]> moved(new char[capacity]);
    std::memcpy(moved.get(), tokenText.get(), textUsed);
    InputToken* tokens = sentence.tokens.get();
    // Must come before the old block is released by the assignment below, since the offsets are
    // worked out from it.
    for (int i = 0; i < textTokens; ++i) Move(tokens[i], tokenText.get(), moved.get());
    tokenText = std::move(moved);
    textCapacity = capacity;
}

void InputAnalyzer::FillSentence(const WordEntry* head) {
    InputToken* tokens = sentence.tokens.get();
    uint8_t lengths[Sentence::kCapacity];
    int count = 0;
    size_t size = 0;
    // The head entry itself is skipped. Lengths are measured before anything is written, because
    // the total decides where the older tokens' text has to go.
    for (const WordEntry* entry = head ? head->next : nullptr; entry && count < Sentence::kCapacity;
         entry = entry->next) {
        lengths[count] = static_cast<uint8_t>(strnlen(entry->text, kWordLength));
        size += TextBytes(lengths[count]);
        ++count;
    }

    // The text of the tokens past this sentence moves up to just after it.
    const size_t staleAt =
        count < textTokens ? static_cast<size_t>(tokens[count].word.c_str() - tokenText.get()) : textUsed;
    const size_t stale = textUsed - staleAt;
    ReserveText(size + stale);
    if (size != staleAt && stale > 0) {
        // The two ranges may overlap, hence memmove. It has to precede the writing of new tokens,
        // which could otherwise overwrite text that later tokens still point to.
        std::memmove(tokenText.get() + size, tokenText.get() + staleAt, stale);
        for (int i = count; i < textTokens; ++i) Move(tokens[i], tokenText.get() + staleAt, tokenText.get() + size);
    }
    textUsed = size + stale;
    // Never shrinks, so tokens beyond a short sentence are still moved along with the buffer.
    textTokens = std::max(textTokens, count);

    char* place = tokenText.get();
    const WordEntry* entry = head ? head->next : nullptr;
    for (int i = 0; i < count; ++i, entry = entry->next) {
        MakeToken(tokens[i], *entry, lengths[i], place);
        place += TextBytes(lengths[i]);
    }
    sentence.tokenCount = count;
}

}  // namespace kova
