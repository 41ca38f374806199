// What the word tests of the estimators can see: the parser code bits, and
// every word the lexicon learns with its bit, as the character's vocabulary
// file lists them (each line takes the next bit).
#ifndef KOVA_ESTIMATORS_VOCABULARY_H
#define KOVA_ESTIMATORS_VOCABULARY_H

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kova {

class InputAnalyzer;
struct WordTables;
namespace content {
class Character;
}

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
    const char* name;
    std::vector<const char*> words;
};

// The vocabulary of one character, with the lexicon built from it. Holds
// views into the character, which must outlive it.
class Vocabulary {
public:
    explicit Vocabulary(const kova::content::Character& character);
    ~Vocabulary();
    Vocabulary(const Vocabulary&) = delete;
    Vocabulary& operator=(const Vocabulary&) = delete;

    // The vocabulary of the built-in character, built once per process.
    static const Vocabulary& BuiltIn();

    std::span<const ParserCodeBit> ParserCodeBits() const { return codes; }
    std::span<const VocabularyWord> SpecialWords() const { return specials; }
    std::span<const VocabularyWord> WordForms() const { return forms; }
    std::span<const WordGroup> WordGroups() const { return groups; }
    int BitCount() const { return bitCount; }

    // Every word with its bit, in the order the lexicon learns them: special
    // words, word forms, then the groups word by word.
    template <class Visit>
    void ForEachWord(Visit&& visit) const {
        for (const VocabularyWord& w : specials) visit(w.word, w.bit);
        for (const VocabularyWord& w : forms) visit(w.word, w.bit);
        for (const WordGroup& g : groups)
            for (const char* word : g.words) visit(word, g.bit);
    }

    // The code bits, then every word with its stem; analysers share them.
    const WordTables& Tables() const { return *tables; }

    // The bit a quoted word stands for in a formula: its special-word or
    // word-form bit (the first, when the form has several), else the bit of
    // the group that holds only this word ("orvel", "the-agent"); -1 when none.
    int WordBit(std::string_view word) const;
    // The bit of a group by its name (without "@"), or -1.
    int GroupBit(std::string_view name) const;
    // The bit of a parser code, or -1 (the first, when the code has several).
    int CodeBit(ParserCodeTable table, char code) const;

    // The character this vocabulary was read from.
    const kova::content::Character& Content() const { return *character; }

private:
    const kova::content::Character* character;
    std::vector<ParserCodeBit> codes;
    std::vector<VocabularyWord> specials;
    std::vector<VocabularyWord> forms;
    std::vector<WordGroup> groups;
    std::unordered_map<std::string_view, int> wordBits;
    std::unordered_map<std::string_view, int> groupBits;
    int bitCount = 0;
    std::unique_ptr<WordTables> tables;
};

namespace vocabulary {

// The built-in character's vocabulary, as Vocabulary::BuiltIn() holds it.
inline std::span<const ParserCodeBit> ParserCodeBits() { return Vocabulary::BuiltIn().ParserCodeBits(); }
inline std::span<const VocabularyWord> SpecialWords() { return Vocabulary::BuiltIn().SpecialWords(); }
inline std::span<const VocabularyWord> WordForms() { return Vocabulary::BuiltIn().WordForms(); }
inline std::span<const WordGroup> WordGroups() { return Vocabulary::BuiltIn().WordGroups(); }
template <class Visit>
void ForEachWord(Visit&& visit) {
    Vocabulary::BuiltIn().ForEachWord(visit);
}
void Load(InputAnalyzer& analyzer);
const WordTables& Tables();
int WordBit(std::string_view word);
int CodeBit(ParserCodeTable table, char code);

}  // namespace vocabulary

}  // namespace kova

#endif
