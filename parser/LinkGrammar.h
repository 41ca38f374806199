#ifndef LINKPARSER_LINKGRAMMAR_H
#define LINKPARSER_LINKGRAMMAR_H

#include "ParseWatchdog.h"
#include "PieceSplitter.h"
#include "SharedDictionary.h"
#include "TaskThread.h"
#include "Token.h"

#include <link-grammar/link-includes.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace linkparser {

// The English dictionary of link-grammar (shared by every parser of the
// process) and the two ways this library parses with it. One object per
// parser; its calls come from one thread at a time, inside a Scope.
//
// Linked parses run on a thread of the object's own: nothing stops a pass of
// link-grammar once begun (see kMinPassGrowth in LinkGrammar.cpp), and a pass
// over garbage can take seconds. A caller that has waited until its deadline
// leaves such a parse behind and takes the piece's words; the parse ends
// alone, and the next linked parse of this object waits for it (until its own
// deadline).
class LinkGrammar {
public:
    using Clock = std::chrono::steady_clock;

    enum class Outcome {
        kParsed,
        kNoLinkage,  // none found in time; the piece can still be split into words
        kFailed,     // link-grammar failed one of its own checks on this piece
    };

    // How the last parse ended, if before its end.
    enum class Stop {
        kNone,
        kBetweenPasses,  // the next pass was not expected to fit in the budget
        kBudget,         // the budget ran out during a pass, which then ended
        kLeftBehind,     // the deadline came first; the parse goes on alone
    };

    LinkGrammar();
    ~LinkGrammar();
    LinkGrammar(const LinkGrammar&) = delete;
    LinkGrammar& operator=(const LinkGrammar&) = delete;

    bool Loaded() const { return dictionary_.Get() != nullptr; }

    // Parses text[piece] allowing null links and islands. If a linkage is found
    // within `budget` of processor time, and by `deadline`, appends one token
    // per word (offsets into `text`) with class and role codes, words left out
    // of the linkage unlinked; otherwise appends nothing.
    Outcome ParseLinked(std::string_view text, Span piece, std::chrono::nanoseconds budget, Clock::time_point deadline,
                        std::vector<Token>& tokens);

    // Splits text[piece] into link-grammar's words without linking any of
    // them, which costs next to nothing; all tokens come back unlinked.
    Outcome ParseWordsOnly(std::string_view text, Span piece, std::chrono::nanoseconds budget,
                           std::vector<Token>& tokens);

    // Class code of a word that is not in a linkage, from the dictionary's
    // entries for it (in the spelling given, else in lower case).
    int DictionaryClass(std::string_view word);

    Stop LastStop() const { return lastStop_; }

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
    // What a parse works in, one for each thread that parses.
    struct Scratch {
        ParseWatchdog watchdog;
        std::string piece;
        std::vector<WordFacts> facts;
    };
    struct OptionsDeleter {
        void operator()(Parse_Options_s* options) const { parse_options_delete(options); }
    };
    using OptionsPtr = std::unique_ptr<Parse_Options_s, OptionsDeleter>;

    Outcome Parse(Parse_Options options, bool withLinks, std::string_view text, Span piece,
                  std::chrono::nanoseconds budget, Scratch& scratch, std::vector<Token>& tokens, Stop& stop);
    static void ReadLinks(Linkage linkage, std::vector<WordFacts>& facts);
    int LookUpClass(const std::string& word) const;

    SharedDictionary dictionary_;
    OptionsPtr linked_;     // used by the linked parses' thread only
    OptionsPtr wordsOnly_;  // used by the caller only
    Scratch linkedScratch_;
    Scratch callerScratch_;
    std::string word_;
    Stop lastStop_ = Stop::kNone;
    TaskThread linkedThread_;  // last: it ends, waiting for its task, before the rest goes
};

}  // namespace linkparser

#endif
