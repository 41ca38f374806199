// The engine speaks single bytes (Latin-1); pages and transcripts UTF-8.
#ifndef KOVA_HOSTS_LATIN1_H
#define KOVA_HOSTS_LATIN1_H

#include <string>
#include <string_view>

namespace kova::text {

// Each byte as the character it stands for in Latin-1, in UTF-8.
inline std::string Latin1ToUtf8(std::string_view latin1) {
    std::string text;
    text.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xc0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3f));
        }
    }
    return text;
}

}  // namespace kova::text

#endif
