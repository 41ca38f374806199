#ifndef LINKPARSER_PIECESPLITTER_H
#define LINKPARSER_PIECESPLITTER_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace linkparser {

struct Span {
    uint32_t begin = 0;
    uint32_t end = 0;
};

// Cuts a line into pieces that link-grammar parses quickly: first after
// sentence punctuation, then, while a piece holds more than kMaxPieceTokens
// tokens, before a conjunction or after a comma (the one nearest the middle),
// and where there is neither, in the middle. Parse time grows steeply with the
// number of tokens, and a long line is usually several clauses anyway.
//
// Tokens are counted as link-grammar will split them: every run of letters and
// digits, and every other character. A word of more than kMaxWordTokens tokens
// ("a,b;c(d)e...") is garbage and is cut into parts of that many; as one word
// it could stall the parser in ways no time limit reaches.
class PieceSplitter {
public:
    static constexpr uint32_t kMaxPieceTokens = 16;
    static constexpr uint32_t kMaxWordTokens = 8;

    // Pieces of `text` in order; spaces between pieces belong to none of them.
    void Split(std::string_view text, std::vector<Span>& pieces);

private:
    struct Unit {
        Span span;
        uint32_t tokens = 0;
    };

    void AddWord(std::string_view text, Span word);
    void SplitLong(std::string_view text, size_t first, size_t last, std::vector<Span>& pieces) const;

    std::vector<Unit> units_;
};

}  // namespace linkparser

#endif
