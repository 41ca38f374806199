/*
 * Carries text between the page's UTF-8 and the engine's single bytes, and checks names and
 * tokens. Decode steps through UTF-8 for the four functions that work by character; each advances
 * by the length it returns and has its own way with a point of -1. The token check and the timed
 * comparison look at raw bytes instead. Nothing is kept between calls.
 */
#include "Text.h"

#include "Latin1.h"

namespace web {

namespace {

// Decodes one UTF-8 character at text[i]; returns its length (at least 1)
// and sets `point`, or -1 for a malformed sequence.
std::size_t Decode(std::string_view text, std::size_t i, long& point) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    long value = 0;
    long least = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        // `least` is the smallest value that needs this many bytes. The bytes c0 80 would give the
        // value 0, below 0x80, so the last check refuses them as an overlong form.
        length = 2, value = lead & 0x1f, least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, value = lead & 0x0f, least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        point = -1;
        return 1;
    }
    // Tested before the loop reads the following bytes, so a sequence cut off by the end of the
    // text is not read past it.
    if (i + length > text.size()) {
        point = -1;
        return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        // A break here uses up the lead byte alone, so the next call starts right after it: c3 41
        // gives one malformed character and then 'A'.
        if ((byte(i + k) & 0xc0) != 0x80) {
            point = -1;
            return 1;
        }
        value = (value << 6) | (byte(i + k) & 0x3f);
    }
    point = (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) ? -1 : value;
    return length;
}

}  // namespace

std::string LineForEngine(std::string_view utf8) {
    std::string line;
    for (std::size_t i = 0; i < utf8.size() && line.size() < kLineLimit;) {
        long point = 0;
        i += Decode(utf8, i, point);
        if (point < 0 || point > 0xff)
            line += '?';
        else if (point < 0x20 || (point >= 0x7f && point < 0xa0))
            line += ' ';
        else
            line += static_cast<char>(point);
    }
    return line;
}

std::string LineForPage(std::string_view utf8) {
    std::string line;
    for (std::size_t i = 0; i < utf8.size();) {
        long point = 0;
        const std::size_t length = Decode(utf8, i, point);
        if (point < 0)
            line += "\xef\xbf\xbd";
        else if (point < 0x20 || (point >= 0x7f && point < 0xa0))
            line += ' ';
        else
            line.append(utf8.substr(i, length));
        i += length;
    }
    return line;
}

std::size_t CharacterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++count) {
        long point = 0;
        i += Decode(utf8, i, point);
    }
    return count;
}

std::string FromEngine(std::string_view latin1) { return kova::text::Latin1ToUtf8(latin1); }

std::string CleanName(std::string_view utf8, std::size_t limit) {
    std::string name;
    for (std::size_t i = 0; i < utf8.size();) {
        long point = 0;
        const std::size_t length = Decode(utf8, i, point);
        // A malformed sequence has the point -1 and fails the first test, so it is dropped like a
        // control character.
        if (point >= 0x20 && point != 0x7f && !(point >= 0x80 && point < 0xa0)) {
            if (name.size() + length > limit) break;
            name.append(utf8.substr(i, length));
        }
        i += length;
    }
    const auto first = name.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

bool IsToken(std::string_view text) {
    if (text.size() != 32) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    volatile unsigned char differ = 0;
    // The loop goes on past a difference and only gathers the differing bits; `volatile` keeps the
    // compiler from ending it early.
    for (std::size_t i = 0; i < a.size(); ++i) differ = differ | static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

}  // namespace web
