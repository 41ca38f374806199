#include "ParserText.h"

#include <cstdint>

namespace linkparser {
namespace {

// Stands in for a byte that is not UTF-8 (the ASCII "substitute" character;
// typed control characters never get this far).
constexpr char kInvalidByte = '\x1A';

// Length of the valid UTF-8 sequence at text[i], or 0 if it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead == 0xE0) {
        length = 3;
        low = 0xA0;
    } else if (lead == 0xED) {
        length = 3;
        high = 0x9F;
    }  // no UTF-16 surrogates
    else if (lead >= 0xE1 && lead <= 0xEF)
        length = 3;
    else if (lead == 0xF0) {
        length = 4;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3)
        length = 4;
    else if (lead == 0xF4) {
        length = 4;
        high = 0x8F;
    } else
        return 0;
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

uint32_t DecodeUtf8(std::string_view sequence) {
    const auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(sequence[k])); };
    switch (sequence.size()) {
        case 1:
            return byte(0);
        case 2:
            return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3:
            return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        default:
            return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

// C1 controls, Unicode spaces and the zero-width characters, which the
// parser would otherwise take for word boundaries or for parts of words.
bool IsSpaceOrControl(uint32_t c) {
    return (c >= 0x80 && c <= 0xA0) || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x2064) || c == 0x3000 || c == 0xFEFF;
}

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsNonAscii(char c) { return static_cast<uint8_t>(c) >= 0x80; }

bool StartsWithRightQuote(std::string_view text, size_t i) { return text.substr(i, 3) == "\xE2\x80\x99"; }

bool IsLoneI(std::string_view text, size_t i) {
    if (text[i] != 'i') return false;
    if (i > 0) {
        const char before = text[i - 1];
        if (IsAsciiAlnum(before) || IsNonAscii(before) || before == '\'') return false;
    }
    if (i + 1 < text.size()) {
        const char after = text[i + 1];
        if (IsAsciiAlnum(after)) return false;
        if (IsNonAscii(after) && !StartsWithRightQuote(text, i + 1)) return false;
    }
    return true;
}

// Not in the dictionary, and no part of a clause.
// clang-format off
constexpr std::string_view kChatInterjections[] = {
    "lol", "lool", "lolol", "lolz", "lmao", "lmfao", "rofl", "omg", "omfg", "haha", "hahah",
    "hahaha", "hahahaha", "hehe", "hehehe", "heh", "xd", "jk", "smh", "ugh", "ughh", "hm",
    "meh", "pfft", "ew", "eww", "brb", "btw", "idk", "tbh", "kk", "ikr", "imo", "gtg", "cya",
    "thx", "ty", "pls", "plz", "np",
};
// clang-format on

bool IsChatInterjection(std::string_view word) {
    for (const std::string_view interjection : kChatInterjections)
        if (EqualsIgnoringCase(word, interjection)) return true;
    return false;
}

bool IsAsciiPunctuation(char c) { return !IsNonAscii(c) && !IsAsciiAlnum(c) && c != ' '; }

// Symbols chat seldom uses in words. Amid letters they are garbage, and
// link-grammar's many ways of splitting garbage can cost it a large part of a
// second where no time limit is checked.
bool IsRareSymbol(char c) { return std::string_view("#$%*+/<=>@[\\]^_`{|}~").find(c) != std::string_view::npos; }

// Punctuation the dictionary knows, alone and in emoticons (":)", ";-(").
bool IsPlainPunctuation(char c) { return std::string_view(".,?!'\":;()-&").find(c) != std::string_view::npos; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void Blank(std::string& text, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) text[i] = ' ';
}

}  // namespace

bool EqualsIgnoringCase(std::string_view word, std::string_view lower) {
    if (word.size() != lower.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
    }
    return true;
}

void MakeParseText(std::string_view text, std::string& out) {
    out.assign(text);
    for (size_t i = 0; i < out.size();) {
        if (out[i] == ' ') {
            ++i;
            continue;
        }
        const size_t begin = i;
        bool letter = false, digit = false, rare = false, plain = true, invalid = false;
        for (; i < out.size() && out[i] != ' '; ++i) {
            const char c = out[i];
            letter = letter || IsAsciiLetter(c);
            digit = digit || (c >= '0' && c <= '9');
            rare = rare || IsRareSymbol(c);
            plain = plain && IsPlainPunctuation(c);
            invalid = invalid || c == kInvalidByte;
        }
        if (invalid || (!letter && !plain && (rare || !digit))) {
            // Not UTF-8, or an emoji or emoticon the dictionary has no entry for.
            Blank(out, begin, i);
            continue;
        }
        if (!letter) continue;
        size_t coreBegin = begin, coreEnd = i;
        while (coreBegin < coreEnd && IsAsciiPunctuation(out[coreBegin])) ++coreBegin;
        while (coreEnd > coreBegin && IsAsciiPunctuation(out[coreEnd - 1])) --coreEnd;
        if (IsChatInterjection(std::string_view(out).substr(coreBegin, coreEnd - coreBegin))) {
            Blank(out, coreBegin, coreEnd);
            continue;
        }
        for (size_t k = begin; k < i; ++k)
            if (IsRareSymbol(out[k])) out[k] = ' ';
    }
}

void MakeParserText(std::string_view typed, std::string& out) {
    out.assign(typed);
    for (size_t i = 0; i < out.size();) {
        const uint8_t c = static_cast<uint8_t>(out[i]);
        if (c < 0x20 || c == 0x7F) {
            out[i++] = ' ';
            continue;
        }
        const size_t length = Utf8SequenceLength(out, i);
        if (length == 0) {
            out[i++] = kInvalidByte;
        } else if (IsSpaceOrControl(DecodeUtf8(std::string_view(out).substr(i, length)))) {
            for (size_t k = 0; k < length; ++k) out[i + k] = ' ';
            i += length;
        } else {
            i += length;
        }
    }
    for (size_t i = 0; i < out.size(); ++i)
        if (IsLoneI(out, i)) out[i] = 'I';
}

}  // namespace linkparser
