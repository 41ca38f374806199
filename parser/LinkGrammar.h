#ifndef LINKPARSER_LINKGRAMMAR_H
#define LINKPARSER_LINKGRAMMAR_H

#include "ParseWatchdog.h"
#include "PieceSplitter.h"
#include "SharedDictionary.h"
#include "Token.h"

#include <link-grammar/link-includes.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace linkparser {

// The English dictionary of link-grammar (shared by every parser of the
// process) and the two ways this library parses with it. One object per
// parser; its calls come from one thread at a time, inside a Scope.
class LinkGrammar {
public:
    enum class Outcome {
        kParsed,
        kNoLinkage,  // none found in time; the piece can still be split into words
        kFailed,     // link-grammar failed one of its own checks on this piece
    };

    LinkGrammar();
    ~LinkGrammar();
    LinkGrammar(const LinkGrammar&) = delete;
    LinkGrammar& operator=(const LinkGrammar&) = delete;

    bool Loaded() const { return dictionary_.Get() != nullptr; }

    // Parses text[piece] allowing null links and islands. If a linkage is found
    // within `budget` of processor time, appends one token per word (offsets
    // into `text`) with class and role codes, words left out of the linkage
    // unlinked; otherwise appends nothing.
    Outcome ParseLinked(std::string_view text, Span piece, std::chrono::nanoseconds budget, std::vector<Token>& tokens);

    // Splits text[piece] into link-grammar's words without linking any of
    // them, which costs next to nothing; all tokens come back unlinked.
    Outcome ParseWordsOnly(std::string_view text, Span piece, std::chrono::nanoseconds budget, std::vector<Token>& tokens);

    // Class code of a word that is not in a linkage, from the dictionary's
    // entries for it (in the spelling given, else in lower case).
    int DictionaryClass(std::string_view word);

    // Whether the last parse was cut short by its budget.
    bool LastParseCut() const { return lastCut_; }

    // What the calling thread needs while it parses: link-grammar reads
    // characters through the thread's locale, which must be a UTF-8 one (the
    // process locale stays untouched), and its messages are swallowed.
    class Scope {
    public:
        explicit Scope(const LinkGrammar& grammar) : locale_(grammar.dictionary_.Utf8()) {}

    private:
        ThreadLocaleScope locale_;
        QuietScope quiet_;
    };

private:
    struct WordFacts {
        bool subject = false;
        bool object = false;
        bool prepositionObject = false;
        bool headsDeterminer = false;
        bool determined = false;
    };

    Outcome Parse(Parse_Options options, bool withLinks, std::string_view text, Span piece,
               std::chrono::nanoseconds budget, std::vector<Token>& tokens);
    void ReadLinks(Linkage linkage);
    int LookUpClass(const std::string& word) const;

    SharedDictionary dictionary_;
    Parse_Options linked_ = nullptr;
    Parse_Options wordsOnly_ = nullptr;
    ParseWatchdog watchdog_;
    bool lastCut_ = false;
    std::string piece_;
    std::string word_;
    std::vector<WordFacts> facts_;
};

}  // namespace linkparser

#endif
