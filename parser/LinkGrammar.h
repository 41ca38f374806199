#ifndef LINKPARSER_LINKGRAMMAR_H
#define LINKPARSER_LINKGRAMMAR_H

#include "ParsePool.h"
#include "ParseWatchdog.h"
#include "PieceSplitter.h"
#include "SharedDictionary.h"
#include "Token.h"

#include <link-grammar/link-includes.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace linkparser {

// What link-grammar tells of each word of a linkage, as ReadLinks reads it.
struct WordFacts {
    bool subject = false;
    bool object = false;
    bool prepositionObject = false;
    bool headsDeterminer = false;
    bool determined = false;
};

// What a parse works in, one for each thread that parses: link-grammar keeps
// its timer in the options, which the watchdog lowers as a backstop, and the scratch is
// reused from parse to parse. Each worker of the ParsePool holds one for
// linked parses; each parser one for words only. It holds a reference to the
// shared dictionary, so the dictionary stays loaded while a parse can use it,
// whether or not the parser that asked for the parse is still there.
class ParseWorkspace {
public:
    enum class Kind { kLinked, kWordsOnly };
    explicit ParseWorkspace(Kind kind = Kind::kLinked);
    ~ParseWorkspace();
    ParseWorkspace(const ParseWorkspace&) = delete;
    ParseWorkspace& operator=(const ParseWorkspace&) = delete;

private:
    friend class LinkGrammar;
    struct OptionsDeleter {
        void operator()(Parse_Options_s* options) const { parse_options_delete(options); }
    };

    SharedDictionary dictionary_;
    std::unique_ptr<Parse_Options_s, OptionsDeleter> options_;
    ParseWatchdog watchdog_;
    std::string piece_;
    std::vector<WordFacts> facts_;
};

// The English dictionary of link-grammar (shared by every parser of the
// process) and the two ways this library parses with it. One object per
// parser; its calls come from one thread at a time, inside a Scope.
//
// What a linked parse does is bounded by counts only (null words tried, words
// parsed per pass, see Bounds), so that a piece gives the same tokens on any
// machine under any load. Time appears only in backstops far above any piece
// those counts let through; a parse that reaches one reports it (kBackstop,
// kLeftBehind) and its caller then handles the whole line one fixed way.
//
// A linked parse runs on the calling thread, the watchdog cutting it at the
// deadline as it cuts it at its processor-time backstop (link-grammar checks
// both during its count, and pieces are too short for what follows the count
// to take long). Only where the watchdog cannot do that (its thread could not
// start, or the deadline has passed before the parse began) does a linked
// parse go to the workers of a ParsePool, shared by every parser, where the
// caller can stop waiting at its deadline: it then leaves the parse behind;
// the parse ends alone on its worker, and the next linked parse of this object
// waits for it (until its own deadline), so that one parser never holds more
// than one worker. A parse still waiting for a worker at the deadline is
// withdrawn instead. If no worker can be started the caller's thread parses.
class LinkGrammar {
public:
    using Clock = std::chrono::steady_clock;

    enum class Outcome {
        kParsed,
        kNoLinkage,  // none found within the bounds; the piece can still be split into words
        kFailed,     // link-grammar failed one of its own checks on this piece
    };

    // How the last parse ended, if before its end.
    enum class Stop {
        kNone,
        kBound,       // a count bound came first: no linkage with as few null words as it allows
        kBackstop,    // the processor-time backstop ended a pass, or the deadline one on the calling thread
        kLeftBehind,  // the deadline came first; the parse goes on alone, or
                      // never started if it was still waiting for a worker
    };

    // Bounds of a linked parse, in counts of link-grammar's own and of the
    // piece. It counts with no null word, then one, and so on up to
    // maxNulls(words, unknownWords), `words` being the piece's number of words
    // (walls included) as link-grammar splits it, and stops at the first count
    // that finds a linkage; each count spends `words` from `passWords`, and a
    // count that would overspend it is not started.
    struct Bounds {
        int passWords = 0;
        int (*maxNulls)(int words, int unknownWords) = nullptr;
        int unknownWords = 0;  // see UnknownWords
    };

    explicit LinkGrammar(ParsePool& pool = ParsePool::Shared());
    ~LinkGrammar();
    LinkGrammar(const LinkGrammar&) = delete;
    LinkGrammar& operator=(const LinkGrammar&) = delete;

    bool Loaded() const { return dictionary_.Get() != nullptr; }

    // Parses text[piece] allowing null links and islands. If a linkage is found
    // within `bounds`, and by `deadline`, appends one token per word (offsets
    // into `text`) with class and role codes, words left out of the linkage
    // unlinked; otherwise appends nothing.
    Outcome ParseLinked(std::string_view text, Span piece, Bounds bounds, Clock::time_point deadline,
                        std::vector<Token>& tokens);

    // Splits text[piece] into link-grammar's words without linking any of
    // them, which costs next to nothing; all tokens come back unlinked.
    Outcome ParseWordsOnly(std::string_view text, Span piece, std::vector<Token>& tokens);

    // Words of text[piece] (runs of letters, digits and apostrophes, with a
    // letter) that have no entry in the dictionary in any form: neither as
    // written, nor in lower case, nor as a word with an entry and a
    // contraction ending ("I'm", "he's"), quotes around them aside; one such
    // word counts once for each part between its apostrophes. link-grammar
    // guesses at each, giving it every reading an unknown word can have.
    int UnknownWords(std::string_view text, Span piece);

    // Class code of a word that is not in a linkage, from the dictionary's
    // entries for it (in the spelling given, else in lower case).
    int DictionaryClass(std::string_view word);

    Stop LastStop() const { return lastStop_; }
    // Of Bounds::passWords, what the last linked parse spent (none if left behind).
    int LastPassWords() const { return lastPassWords_; }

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
    struct LinkedJob;

    static Outcome Parse(ParseWorkspace& workspace, bool withLinks, std::string_view text, Span piece, Bounds bounds,
                         Clock::time_point deadline, std::vector<Token>& tokens, Stop& stop, int& passWords);
    static void ReadLinks(Linkage linkage, std::vector<WordFacts>& facts);
    int LookUpClass(const std::string& word) const;
    bool Knows(const std::string& word) const;

    SharedDictionary dictionary_;
    ParsePool& pool_;
    ParseWorkspace wordsOnly_;
    std::unique_ptr<ParseWorkspace> callerLinked_;  // made if a linked parse ever finds no worker
    std::shared_ptr<LinkedJob> inFlight_;           // left behind by the last linked parse, if any
    std::string word_;
    std::string lower_;
    Stop lastStop_ = Stop::kNone;
    int lastPassWords_ = 0;
};

}  // namespace linkparser

#endif
