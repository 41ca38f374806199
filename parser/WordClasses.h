#ifndef LINKPARSER_WORDCLASSES_H
#define LINKPARSER_WORDCLASSES_H

#include <string>
#include <string_view>

namespace linkparser {

// A word as a linkage prints it: "hate.v", "lol[?].n", ":)[!<EMOTICON>]",
// "u.#you", or "[hi]" for a word left out of the linkage.
struct LinkageWord {
    std::string_view base;       // without guess mark and subscript
    std::string_view subscript;  // "v", "n-u", "#you", or empty
    bool unlinked = false;
};

LinkageWord SplitLinkageWord(std::string_view printed);

// What a linkage says about a word besides its subscript.
struct WordUse {
    bool headsDeterminerLink = false;  // left end of a D link
    bool inNounPosition = false;       // subject, object, or determined by a D link
};

// Class code of a word placed in a linkage: a pronoun by the word (but not
// "that" joining clauses), a determiner if it is an article or heads a D link,
// else by its subscript (".p" counts as a noun in a noun position), and a word
// without subscript by the closed-class lists.
int ClassOfLinkedWord(const LinkageWord& word, const WordUse& use);

// Class code that a dictionary entry's subscript stands for. ".p" marks both
// pronouns and prepositions (and plural nouns), so it stands for nothing here.
int ClassOfSubscript(std::string_view subscript);

// Class code of a closed-class word (pronouns, articles, auxiliaries), looked up
// in lower case with a typographic apostrophe read as "'"; 0 for other words.
int ClassOfClosedWord(std::string_view word);

// Whether `word` has a letter; words without one have no class.
bool HasLetter(std::string_view word);

// Precedence when the dictionary offers a word in several classes.
int PreferredClass(int a, int b);

// `word` with "’" written as "'".
void StraightenApostrophes(std::string_view word, std::string& out);

// `word` in lower case with "’" written as "'".
void NormaliseWord(std::string_view word, std::string& out);

}  // namespace linkparser

#endif
