#include "LineParser.h"

#include "ParserText.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace linkparser {
namespace {

// A process-wide figure for reports, not state of any parse.
std::atomic<uint64_t> backstops{0};

constexpr std::string_view kRightQuote = "\xE2\x80\x99";
constexpr std::string_view kContractionEndings[] = {"m", "s", "re", "ll", "ve", "d"};

// Length of the apostrophe that opens `word`, 0 if none.
size_t ApostropheAt(std::string_view word, size_t i) {
    if (i < word.size() && word[i] == '\'') return 1;
    if (word.substr(i, kRightQuote.size()) == kRightQuote) return kRightQuote.size();
    return 0;
}

bool IsContractionEnding(std::string_view ending) {
    for (const std::string_view known : kContractionEndings)
        if (EqualsIgnoringCase(ending, known)) return true;
    return false;
}

// Length of the apostrophe if `word` is a contraction ending such as "'m" or "’re".
size_t ContractionApostrophe(std::string_view word) {
    const size_t apostrophe = ApostropheAt(word, 0);
    return apostrophe > 0 && IsContractionEnding(word.substr(apostrophe)) ? apostrophe : 0;
}

// Where the contraction ending of a whole word such as "I'm" starts, 0 if none.
size_t ContractionSplit(std::string_view word) {
    for (size_t i = word.size(); i-- > 1;) {
        if (ApostropheAt(word, i) > 0) return ContractionApostrophe(word.substr(i)) > 0 ? i : 0;
    }
    return 0;
}

// "??", "?!" and the like stand for as many question marks as they hold.
bool IsQuestionRun(std::string_view word) {
    return word.size() > 1 && word.find('?') != std::string_view::npos &&
           word.find_first_not_of("?!") == std::string_view::npos;
}

}  // namespace

void LineParser::Parse(std::string_view typed, std::vector<WordEntry>& entries) {
    typed_.assign(typed.substr(0, kMaxLineBytes));
    MakeParserText(typed_, text_);
    MakeParseText(text_, parseText_);
    splitter_.Split(text_, pieces_);
    tokens_.clear();
    report_ = LineReport{};
    passWordsLeft_ = kLinePassWords;

    const LinkGrammar::Scope scope(grammar_);
    const LinkGrammar::Clock::time_point deadline = LinkGrammar::Clock::now() + ScaledTimeLimit(kLineBackstop);
    for (const Span& piece : pieces_) {
        ParsePiece(piece, deadline);
        if (report_.backstop) break;
    }
    if (report_.backstop) {
        // The one way that needs no parse, whatever had been parsed by then.
        backstops.fetch_add(1, std::memory_order_relaxed);
        tokens_.clear();
        report_.pieces = static_cast<int>(pieces_.size());
        report_.piecesWordsOnly = report_.pieces;
        for (const Span& piece : pieces_) FinishPiece(piece, tokens_.size());
    }

    entries.resize(tokens_.size());
    for (size_t i = 0; i < tokens_.size(); ++i) WriteEntry(tokens_[i], i > 0 ? &tokens_[i - 1] : nullptr, entries[i]);
}

int LineParser::MaxNullWords(int words, int unknownWords) {
    if (unknownWords > 0) return words + 5 * unknownWords <= 30 ? 1 : -1;
    if (words <= 9) return 5;
    if (words <= 16) return 3;
    if (words <= 22) return 2;
    return 1;
}

uint64_t LineParser::Backstops() { return backstops.load(std::memory_order_relaxed); }

void LineParser::ParsePiece(Span piece, LinkGrammar::Clock::time_point deadline) {
    const size_t first = tokens_.size();
    const std::string_view parsed(parseText_.data() + piece.begin, piece.end - piece.begin);
    if (grammar_.Loaded() && parsed.find_first_not_of(' ') != std::string_view::npos) {
        using Outcome = LinkGrammar::Outcome;
        const LinkGrammar::Bounds bounds{passWordsLeft_, &MaxNullWords, grammar_.UnknownWords(parseText_, piece)};
        const Outcome outcome = grammar_.ParseLinked(parseText_, piece, bounds, deadline, tokens_);
        passWordsLeft_ -= grammar_.LastPassWords();
        Count(grammar_.LastStop());
        if (report_.backstop) return;
        if (outcome == Outcome::kNoLinkage) {
            ++report_.piecesWordsOnly;
            grammar_.ParseWordsOnly(parseText_, piece, tokens_);
            Count(grammar_.LastStop());
            if (report_.backstop) return;
        }
    }
    ++report_.pieces;
    FinishPiece(piece, first);
}

void LineParser::Count(LinkGrammar::Stop stop) {
    switch (stop) {
        case LinkGrammar::Stop::kNone:
            break;
        case LinkGrammar::Stop::kBound:
            ++report_.piecesCut;
            break;
        case LinkGrammar::Stop::kLeftBehind:
            ++report_.piecesLeftBehind;
            report_.backstop = true;
            break;
        case LinkGrammar::Stop::kBackstop:
            report_.backstop = true;
            break;
    }
}

// Puts the piece's tokens in order, gives words link-grammar dropped or could
// not split (any bytes not covered) tokens of their own, and splits what the
// engine's vocabulary holds apart.
void LineParser::FinishPiece(Span piece, size_t firstToken) {
    pieceTokens_.assign(tokens_.begin() + static_cast<std::ptrdiff_t>(firstToken), tokens_.end());
    tokens_.resize(firstToken);
    std::stable_sort(pieceTokens_.begin(), pieceTokens_.end(),
                     [](const Token& a, const Token& b) { return a.begin < b.begin; });
    uint32_t covered = piece.begin;
    for (const Token& token : pieceTokens_) {
        if (token.begin < covered) continue;
        EmitWords({covered, token.begin});
        Emit(token);
        covered = token.end;
    }
    EmitWords({covered, piece.end});
}

void LineParser::EmitWords(Span gap) {
    for (uint32_t i = gap.begin; i < gap.end;) {
        if (IsSpace(text_[i])) {
            ++i;
            continue;
        }
        const uint32_t begin = i;
        while (i < gap.end && !IsSpace(text_[i])) ++i;
        Emit({begin, i, kNoClass, kNoRole, false});
    }
}

void LineParser::Emit(Token token) {
    const std::string_view word(text_.data() + token.begin, token.end - token.begin);
    if (IsQuestionRun(word)) {
        for (uint32_t i = token.begin; i < token.end; ++i)
            tokens_.push_back({i, i + 1, kNoClass, kNoRole, token.linked});
        return;
    }
    if (token.linked) {
        tokens_.push_back(token);
        return;
    }
    if (const size_t split = ContractionSplit(word); split > 0) {
        EmitUnlinked(token.begin, token.begin + static_cast<uint32_t>(split));
        EmitUnlinked(token.begin + static_cast<uint32_t>(split), token.end);
        return;
    }
    EmitUnlinked(token.begin, token.end);
}

void LineParser::EmitUnlinked(uint32_t begin, uint32_t end) {
    const std::string_view word(text_.data() + begin, end - begin);
    tokens_.push_back({begin, end, grammar_.DictionaryClass(word), kNoRole, false});
}

// The text as typed, except that a contraction ending joined to the word before
// it is written with a hyphen for its apostrophe ("-m", "-re"), as the engine's
// vocabulary holds it.
void LineParser::WriteEntry(const Token& token, const Token* previous, WordEntry& entry) const {
    std::string_view text(typed_.data() + token.begin, token.end - token.begin);
    size_t length = 0;
    const size_t apostrophe =
        ContractionApostrophe(std::string_view(text_.data() + token.begin, token.end - token.begin));
    if (apostrophe > 0 && previous != nullptr && previous->end == token.begin) {
        entry.text[length++] = '-';
        text.remove_prefix(apostrophe);
    }
    const size_t copied = std::min(text.size(), sizeof(entry.text) - 1 - length);
    std::memcpy(entry.text + length, text.data(), copied);
    length += copied;
    std::memset(entry.text + length, 0, sizeof(entry.text) - length);
    entry.classCode = token.classCode;
    entry.roleCode = token.roleCode;
    entry.next = nullptr;
}

}  // namespace linkparser
