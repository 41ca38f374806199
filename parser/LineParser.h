#ifndef LINKPARSER_LINEPARSER_H
#define LINKPARSER_LINEPARSER_H

#include "LinkGrammar.h"
#include "LinkParser.h"
#include "PieceSplitter.h"
#include "Token.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linkparser {

// Turns one typed line into word entries: cuts it into pieces, parses each
// piece within bounds counted in link-grammar's own terms (falling back to
// words with dictionary classes when no linkage is found within them), and
// writes the entries in order. Nothing that shapes the entries depends on
// time, except the backstop: a line on which a parse runs into it (which no
// line the slow-line search finds comes near) is split into words with their
// dictionary classes as a whole, the one way that needs no parse.
class LineParser {
public:
    // Bytes of a line that are looked at; the engine sends at most 255.
    static constexpr size_t kMaxLineBytes = 8192;
    // Null words a piece of `words` words (walls included, as link-grammar
    // splits it) holding `unknownWords` (see LinkGrammar::UnknownWords) may be
    // linked with; -1 if it is not to be linked. Chat lines link with few
    // null words: four in short ones ("its not u its me", "we're dun"), three
    // in lines of a dozen words, one at most where they hold a typo; and the
    // more typos a chat line holds the shorter it is (one in 19 words, two in
    // 15, three in 11). A count grows steeply with the null words allowed,
    // the more so the longer the piece and the more words link-grammar
    // guesses at: on garbage of 20 to 30 words (runs of apostrophes and of
    // "i'm" fragments) the counts with 0, 1, 2, 3 null words took 16, 26, 325,
    // 1500 ms, and one count over 21 words with three unknown ones 700 ms.
    static int MaxNullWords(int words, int unknownWords);
    // Words (walls included) a line may spend on counts, each count spending
    // its piece's words: chat lines of 255 bytes spend under 200, so this
    // only bounds lines of garbage and the long lines the engine never sends.
    static constexpr int kLinePassWords = 600;
    // Wall time after which no piece waits for its linked parse any longer.
    static constexpr std::chrono::seconds kLineBackstop{10 * kBudgetScale};

    // What the last Parse did with the pieces of its line.
    struct LineReport {
        int pieces = 0;
        int piecesCut = 0;         // linked parses a count bound stopped before a linkage
        int piecesWordsOnly = 0;   // pieces given words with dictionary classes only
        bool backstop = false;     // the line reached a time backstop and was split into words whole
        int piecesLeftBehind = 0;  // of its pieces, linked parses the deadline came first for (left
                                   // to end alone, or withdrawn while waiting for a worker)
    };

    // Replaces `entries` with the entries of `typed`; entries are not linked
    // to each other yet.
    void Parse(std::string_view typed, std::vector<WordEntry>& entries);
    const LineReport& LastReport() const { return report_; }
    // Lines that reached the backstop, of every parser of the process.
    static uint64_t Backstops();

private:
    void ParsePiece(Span piece, LinkGrammar::Clock::time_point deadline);
    void Count(LinkGrammar::Stop stop);
    void FinishPiece(Span piece, size_t firstToken);
    void EmitWords(Span gap);
    void Emit(Token token);
    void EmitUnlinked(uint32_t begin, uint32_t end);
    void WriteEntry(const Token& token, const Token* previous, WordEntry& entry) const;

    LinkGrammar grammar_;
    PieceSplitter splitter_;
    std::string typed_;
    std::string text_;       // byte for byte aligned with typed_, see MakeParserText
    std::string parseText_;  // what link-grammar is given, see MakeParseText
    std::vector<Span> pieces_;
    std::vector<Token> tokens_;
    std::vector<Token> pieceTokens_;
    LineReport report_;
    int passWordsLeft_ = 0;
};

}  // namespace linkparser

#endif
