// What the word tests of the estimators can see: the parser code bits, and
// every word the lexicon learns with its bit.
#ifndef KOVA_ESTIMATORS_VOCABULARY_H
#define KOVA_ESTIMATORS_VOCABULARY_H

#include <initializer_list>
#include <span>
#include <string_view>

class InputAnalyzer;
struct WordTables;

enum class ParserCodeTable { kRole, kClass };

struct ParserCodeBit {
    ParserCodeTable table;
    char code;
    int bit;
};

struct VocabularyWord {
    int bit;
    const char* word;
};

struct WordGroup {
    int bit;
    std::initializer_list<const char*> words;
};

namespace vocabulary {

std::span<const ParserCodeBit> ParserCodeBits();
std::span<const VocabularyWord> SpecialWords();  // bits 9 to 16
std::span<const VocabularyWord> WordForms();     // bits 17 to 322, one form each
std::span<const WordGroup> WordGroups();         // bits 323 to 358 except 346

// Every word of the catalogue with its bit, in the order the lexicon learns
// them: special words, word forms, then the groups word by word.
template <class Visit>
void ForEachWord(Visit&& visit) {
    for (const VocabularyWord& w : SpecialWords()) visit(w.word, w.bit);
    for (const VocabularyWord& w : WordForms()) visit(w.word, w.bit);
    for (const WordGroup& g : WordGroups())
        for (const char* word : g.words) visit(word, g.bit);
}

// Catalogue steps 1 and 2, the code bits, then every word with its stem:
// into tables built once per process, which the analyser then shares.
void Load(InputAnalyzer& analyzer);
const WordTables& Tables();

// The bit a quoted word stands for in a formula: its special-word or
// word-form bit (the first, when the form has several), else the bit of the
// group that holds only this word ("orvel", "the-agent"); -1 when none.
int WordBit(std::string_view word);

// The bit of a parser code, or -1 (the first, when the code has several).
int CodeBit(ParserCodeTable table, char code);

}  // namespace vocabulary

#endif
