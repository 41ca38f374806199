// One engine's analyser: lexicon, parser-code tables, its parser session, the
// current sentence and the speaker and emote tokens.
#ifndef KOVA_INPUT_INPUTANALYZER_H
#define KOVA_INPUT_INPUTANALYZER_H

#include <cstddef>
#include <memory>

#include <kova/Timer.h>

#include "input/CodeBits.h"
#include "input/InputToken.h"
#include "input/Lexicon.h"
#include "input/ParserSession.h"
#include "input/WordMask.h"
#include "input/WordTables.h"

struct WordEntry;

namespace kova {

struct Sentence {
    static constexpr int kCapacity = 256;
    std::unique_ptr<InputToken[]> tokens;  // made once; pointers stay valid
    int tokenCount = 0;
};

class InputAnalyzer {
public:
    static constexpr int kCodeCount = CodeBits::kCodeCount;

    // Opens a parser session of its own; parse times are measured with a
    // copy of timer.
    explicit InputAnalyzer(const Timer& timer);
    InputAnalyzer(const InputAnalyzer&) = delete;
    InputAnalyzer& operator=(const InputAnalyzer&) = delete;

    // Adds word and its stem to the lexicon with bit.
    void AddWord(const char* word, int bit);
    // Every look-up and code table also gives what tables give: a word's bits
    // are those of both lexicons, a code's those of both tables. The tables
    // must outlive the analyser; null stops the sharing.
    // Sizes the sentence, speaker and emote masks to the tables' width, so
    // that making tokens never allocates.
    void Share(const WordTables* tables);
    // Codes of 255 and above, and bits outside the mask's range, throw
    // std::out_of_range.
    void SetClassBit(unsigned code, int bit);
    void SetRoleBit(unsigned code, int bit);
    void SetSpeaker(const char* text);
    void SetEmote(const char* text);
    // Makes token from entry, whose first length bytes (no more than 255) are
    // its word: the word goes to text, its stem to the length + 1 bytes after
    // it. A class or role code outside 0..254 contributes no code bits.
    void MakeToken(InputToken& token, const WordEntry& entry, size_t length, char* text);
    // Hands text to the parser session and fills the sentence from its list.
    // The options are the parser library's, which ignores them.
    void ParseText(const char* text, int optionA, int optionB);
    // Fills the sentence from the entries after head (null: no entries), at
    // most Sentence::kCapacity of them.
    void FillSentence(const WordEntry* head);

    Lexicon lexicon;
    CodeBits classBits;
    CodeBits roleBits;
    Sentence sentence;
    InputToken emote;
    InputToken speaker;

private:
    // Room for the words and stems of a typed line of 255 bytes, even one
    // cut into 255 one-byte tokens; odder sentences grow it.
    static constexpr size_t kTextStart = 1024;

    // Makes room for size bytes of token text, moving what is there.
    void ReserveText(size_t size);

    // The words and stems of tokens [0, textTokens), in token order: token
    // i's word, then as many bytes for its stem (never longer), then token
    // i + 1's word. Tokens past the count keep their text, as they keep
    // their masks, until a longer sentence reaches them again.
    std::unique_ptr<char[]> tokenText;
    size_t textCapacity = 0;
    size_t textUsed = 0;
    int textTokens = 0;
    char speakerText[256] = {};
    char emoteText[256] = {};
    const WordTables* shared = nullptr;
    ParserSession parser;
    Timer parseTimer;
};

}  // namespace kova

#endif
