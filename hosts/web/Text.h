// The rules for text crossing between the page and the engine. The page
// speaks UTF-8 (a WebSocket text frame that is not valid UTF-8 closes the
// connection, as the protocol requires); the engine speaks single bytes.
#ifndef WEB_TEXT_H
#define WEB_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace web {

// The longest line the chat link keeps.
constexpr std::size_t kLineLimit = 255;

// A player's line for the engine: each character in Latin-1 becomes its byte,
// any other character becomes '?' (what the chat window does when it hands
// its text to the engine), control characters become spaces, and the result
// is cut to kLineLimit bytes. A malformed UTF-8 sequence counts as one '?'.
std::string LineForEngine(std::string_view utf8);

// A player's line as the transcript shows it: as typed, emoji and every
// script included, with control characters as spaces and a malformed UTF-8
// sequence as U+FFFD.
std::string LineForPage(std::string_view utf8);

// How many characters a line has (a malformed sequence counts as one).
std::size_t CharacterCount(std::string_view utf8);

// Engine text (Latin-1) as UTF-8 for the page.
std::string FromEngine(std::string_view latin1);

// A name for display: control characters dropped, cut to `limit` bytes on a
// character boundary, "" when nothing is left. The input must be UTF-8.
std::string CleanName(std::string_view utf8, std::size_t limit);

// Session tokens are 32 lower-case hexadecimal digits (128 bits).
bool IsToken(std::string_view text);

// Equal texts, in a time that depends on their lengths only: how long a
// wrong token takes to refuse tells nothing about the right one.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace web

#endif
