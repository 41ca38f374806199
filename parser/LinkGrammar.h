#ifndef LINKPARSER_LINKGRAMMAR_H
#define LINKPARSER_LINKGRAMMAR_H

#include "ParseWatchdog.h"
#include "PieceSplitter.h"
#include "Token.h"

#include <link-grammar/link-includes.h>

#include <chrono>
#include <clocale>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

namespace linkparser {

// The English dictionary of link-grammar and the two ways this library parses
// with it. Quiet: link-grammar's messages are swallowed while this object lives.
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

    bool Loaded() const { return dictionary_ != nullptr; }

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

    // link-grammar reads characters through the thread's locale, which must
    // be a UTF-8 one while it works; this keeps the process locale untouched.
    class LocaleScope {
    public:
        explicit LocaleScope(const LinkGrammar& grammar);
        ~LocaleScope();
        LocaleScope(const LocaleScope&) = delete;
        LocaleScope& operator=(const LocaleScope&) = delete;

    private:
        locale_t previous_ = nullptr;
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

    lg_error_handler previousHandler_ = nullptr;
    void (*previousFailureHook_)(void) = nullptr;
    locale_t utf8_ = nullptr;
    Dictionary dictionary_ = nullptr;
    Parse_Options linked_ = nullptr;
    Parse_Options wordsOnly_ = nullptr;
    ParseWatchdog watchdog_;
    std::string piece_;
    std::string word_;
    std::vector<WordFacts> facts_;
};

}  // namespace linkparser

#endif
