/*
 * Numbers a character's vocabulary and builds from it both the lexicon tables and the lookups from
 * name to bit. The constructor sorts the items into codes, special words, forms and groups, then
 * fills the lookup maps, and last the word tables, which are read from the finished lists. The bit
 * is an item's position in the vocabulary, shared by all kinds. The free functions at the end
 * serve the built-in character through one shared instance.
 */
#include "estimators/Vocabulary.h"

#include <stdexcept>
#include <string>

#include "content/Character.h"
#include "core/ContentError.h"
#include "input/InputAnalyzer.h"
#include "input/WordMask.h"
#include "input/WordTables.h"

namespace kova {

using kova::content::VocabularyItem;

Vocabulary::Vocabulary(const kova::content::Character& content)
    : character(&content), tables(std::make_unique<WordTables>()) {
    bitCount = static_cast<int>(content.vocabulary.size());
    // Checked before any bit is used. The item at index kMaxBitCount is the first one without a
    // number, and it exists because the size is larger than that, so the error can point at its
    // line.
    if (bitCount > WordMask::kMaxBitCount)
        throw kova::ContentError({kova::content::Located(
            content.vocabulary[WordMask::kMaxBitCount].at,
            "the vocabulary goes past " + std::to_string(WordMask::kMaxBitCount) +
                " lines (codes, special words, forms and groups together), more than the engine can number")});
    tables->bitCount = bitCount;
    for (int bit = 0; bit < bitCount; ++bit) {
        const VocabularyItem& item = content.vocabulary[static_cast<size_t>(bit)];
        switch (item.kind) {
            case VocabularyItem::Kind::RoleCode:
            case VocabularyItem::Kind::ClassCode: {
                const ParserCodeTable table =
                    item.kind == VocabularyItem::Kind::RoleCode ? ParserCodeTable::kRole : ParserCodeTable::kClass;
                // Goes through unsigned char because a plain char may be negative. The range check
                // matters later, when the code is used as an array index.
                const unsigned code = static_cast<unsigned char>(item.name[0]);
                if (code >= static_cast<unsigned>(WordTables::kCodeCount))
                    throw kova::ContentError({kova::content::Located(item.at, "no parser code `" + item.name + "`")});
                codes.push_back({table, item.name[0], bit});
                break;
            }
            case VocabularyItem::Kind::Special:
                specials.push_back({bit, item.name.c_str()});
                break;
            case VocabularyItem::Kind::Form:
                forms.push_back({bit, item.name.c_str()});
                break;
            case VocabularyItem::Kind::Group: {
                WordGroup g{bit, item.name.c_str(), {}};
                for (const std::string& w : item.words) g.words.push_back(w.c_str());
                groups.push_back(std::move(g));
                // The key is a view of the item's own name, and emplace keeps the first of two
                // groups with the same name.
                groupBits.emplace(item.name, bit);
                break;
            }
        }
    }
    // The first of several equal forms is the one a formula means.
    for (const VocabularyWord& w : specials) wordBits.emplace(w.word, w.bit);
    // emplace leaves an existing entry alone, so special words, entered first, win over forms: a
    // word that is special at bit 4 and a form at bit 9 answers 4.
    for (const VocabularyWord& w : forms) wordBits.emplace(w.word, w.bit);
    // A group of several words is left out, since its bit would not tell which word was meant; it
    // is found by GroupBit instead.
    for (const WordGroup& g : groups)
        if (g.words.size() == 1) wordBits.emplace(g.words[0], g.bit);

    for (const ParserCodeBit& c : codes) {
        WordMask* table = c.table == ParserCodeTable::kRole ? tables->roleBits : tables->classBits;
        // Sets a bit without clearing others, so a code listed twice marks both bits, though
        // CodeBit answers only the first.
        table[static_cast<unsigned char>(c.code)].Set(c.bit);
    }
    ForEachWord([this](const char* word, int bit) { tables->AddWord(word, bit); });
}

// Defined here, where WordTables is a complete type, as the unique_ptr needs in order to delete
// it.
Vocabulary::~Vocabulary() = default;

const Vocabulary& Vocabulary::BuiltIn() {
    // If construction throws, the static stays unset and the next call tries again.
    static const Vocabulary vocabulary(kova::content::BuiltIn());
    return vocabulary;
}

int Vocabulary::WordBit(std::string_view word) const {
    const auto it = wordBits.find(word);
    return it == wordBits.end() ? -1 : it->second;
}

int Vocabulary::GroupBit(std::string_view name) const {
    const auto it = groupBits.find(name);
    return it == groupBits.end() ? -1 : it->second;
}

// Both table and code must match, as the same character may be a role code and a class code.
int Vocabulary::CodeBit(ParserCodeTable table, char code) const {
    for (const ParserCodeBit& c : codes)
        if (c.table == table && c.code == code) return c.bit;
    return -1;
}

namespace vocabulary {

void Load(InputAnalyzer& analyzer) { analyzer.Share(&Tables()); }
const WordTables& Tables() { return Vocabulary::BuiltIn().Tables(); }
int WordBit(std::string_view word) { return Vocabulary::BuiltIn().WordBit(word); }
int CodeBit(ParserCodeTable table, char code) { return Vocabulary::BuiltIn().CodeBit(table, code); }

}  // namespace vocabulary

}  // namespace kova
