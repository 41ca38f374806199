/*
 * Turns a line into byte spans in three steps: words are found between spaces, each word becomes
 * one or more units with a token count, and each run of units up to a sentence end is split in
 * two, recursively, until every part fits kMaxPieceTokens. Cuts fall only between units. The units
 * sit in a member that Split refills on each call, so two threads must not share a splitter.
 */
#include "PieceSplitter.h"

#include "ParserText.h"

#include <cstdlib>

namespace linkparser {
namespace {

// Words that open a new clause. "so" and "then" are left out: in chat they are
// far more often "so boring" and "and then" than clause openers.
// clang-format off
constexpr std::string_view kConjunctions[] = {
    "and", "but", "because", "cause", "cuz", "coz", "bc", "or",
    "since", "although", "though", "while", "unless", "until",
};
// clang-format on

bool IsConjunction(std::string_view word) {
    for (const std::string_view conjunction : kConjunctions)
        if (EqualsIgnoringCase(word, conjunction)) return true;
    return false;
}

// Looks at the last byte only, so a closing quote after the mark hides it. The word must not be
// empty.
bool EndsSentence(std::string_view word) {
    const char last = word.back();
    return last == '.' || last == '!' || last == '?' || last == ';';
}

// Letters, digits, apostrophes inside words and any byte of a UTF-8 sequence.
bool IsWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string_view Text(std::string_view text, const Span& span) {
    return text.substr(span.begin, span.end - span.begin);
}

}  // namespace

void PieceSplitter::Split(std::string_view text, std::vector<Span>& pieces) {
    pieces.clear();
    units_.clear();
    for (uint32_t i = 0; i < text.size();) {
        if (IsSpace(text[i])) {
            ++i;
            continue;
        }
        const uint32_t begin = i;
        while (i < text.size() && !IsSpace(text[i])) ++i;
        AddWord(text, {begin, i});
    }
    size_t first = 0;
    for (size_t u = 0; u < units_.size(); ++u) {
        // The last unit closes a run even without punctuation, so the tail of the line is kept.
        if (u + 1 == units_.size() || EndsSentence(Text(text, units_[u].span))) {
            SplitLong(text, first, u + 1, pieces);
            first = u + 1;
        }
    }
}

void PieceSplitter::AddWord(std::string_view text, Span word) {
    Unit unit{{word.begin, word.begin}, 0};
    for (uint32_t i = word.begin; i < word.end;) {
        uint32_t next = i + 1;
        if (IsWordByte(text[i]))
            while (next < word.end && IsWordByte(text[next])) ++next;
        // Checked before a token is added, so a word of exactly eight tokens leaves no empty unit
        // behind. "a,b;c(d)e" has nine and becomes "a,b;c(d)" and "e".
        if (unit.tokens == kMaxWordTokens) {
            units_.push_back(unit);
            unit = {{i, i}, 0};
        }
        unit.span.end = next;
        ++unit.tokens;
        i = next;
    }
    units_.push_back(unit);
}

// Units [first, last) of units_.
void PieceSplitter::SplitLong(std::string_view text, size_t first, size_t last, std::vector<Span>& pieces) const {
    uint32_t total = 0;
    for (size_t u = first; u < last; ++u) total += units_[u].tokens;
    if (total <= kMaxPieceTokens || last - first == 1) {
        pieces.push_back({units_[first].span.begin, units_[last - 1].span.end});
        return;
    }
    // Twice the distance of a cut from the middle, in tokens.
    const auto distance = [&](uint32_t before) { return std::labs(2L * before - static_cast<long>(total)); };
    size_t best = 0, middle = 0;
    uint32_t before = 0, bestBefore = 0, middleBefore = 0;
    // Starting past first leaves a unit on each side of the cut, so both recursive calls get fewer
    // units and the recursion ends. It also keeps 0 free to mean that no cut was found yet.
    for (size_t cut = first + 1; cut < last; ++cut) {
        before += units_[cut - 1].tokens;
        const bool clauseStart =
            IsConjunction(Text(text, units_[cut].span)) || Text(text, units_[cut - 1].span).back() == ',';
        // With 20 tokens and clause starts after 3 and 12 of them, the distances are 14 and 4, so
        // the second wins. On a tie the earlier cut stays.
        if (clauseStart && (best == 0 || distance(before) < distance(bestBefore))) {
            best = cut;
            bestBefore = before;
        }
        if (middle == 0 || distance(before) < distance(middleBefore)) {
            middle = cut;
            middleBefore = before;
        }
    }
    if (best == 0) best = middle;
    SplitLong(text, first, best, pieces);
    SplitLong(text, best, last, pieces);
}

}  // namespace linkparser
