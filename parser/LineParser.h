#ifndef LINKPARSER_LINEPARSER_H
#define LINKPARSER_LINEPARSER_H

#include "LinkGrammar.h"
#include "LinkParser.h"
#include "PieceSplitter.h"
#include "Token.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace linkparser {

// Turns one typed line into word entries: cuts it into pieces, parses each
// piece under its own budget (falling back to words with dictionary classes
// when no linkage is found in time), and writes the entries in order.
class LineParser {
public:
    // Bytes of a line that are looked at; the engine sends at most 255.
    static constexpr size_t kMaxLineBytes = 8192;
    // Budgets of processor time. They keep the whole call well under a second
    // for any line of 255 characters, while a typical piece needs a few
    // milliseconds.
    static constexpr std::chrono::milliseconds kLineBudget{500 * kBudgetScale};
    static constexpr std::chrono::milliseconds kPieceBudget{150 * kBudgetScale};
    static constexpr std::chrono::milliseconds kMinPieceBudget{10 * kBudgetScale};
    static constexpr std::chrono::milliseconds kWordsOnlyBudget{50 * kBudgetScale};
    // Wall time after which no piece waits for its linked parse any longer,
    // so that a line never takes a second, whatever link-grammar does: the
    // pieces left then take words only, a millisecond each.
    static constexpr std::chrono::milliseconds kLineDeadline{800 * kBudgetScale};

    // What the last Parse did with the pieces of its line.
    struct LineReport {
        int pieces = 0;
        int piecesCut = 0;         // parses that stopped early, for a budget or the deadline
        int piecesLeftBehind = 0;  // of those, linked parses the deadline came first for (left
                                   // to end alone, or withdrawn while waiting for a worker)
        int piecesWordsOnly = 0;   // pieces given words with dictionary classes only
    };

    // Replaces `entries` with the entries of `typed`; entries are not linked
    // to each other yet.
    void Parse(std::string_view typed, std::vector<WordEntry>& entries);
    const LineReport& LastReport() const { return report_; }

private:
    void ParsePiece(Span piece, std::chrono::nanoseconds lineStart, LinkGrammar::Clock::time_point deadline);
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
};

}  // namespace linkparser

#endif
