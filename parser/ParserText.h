#ifndef LINKPARSER_PARSERTEXT_H
#define LINKPARSER_PARSERTEXT_H

#include <string>
#include <string_view>

namespace linkparser {

// Makes the copy of a typed line that link-grammar is given. It has the same
// length, so every byte offset of the copy is an offset into the line as typed:
// control characters and Unicode spaces become spaces, bytes that are not
// valid UTF-8 become a placeholder (so they stay inside their word), and a
// lone lower-case "i" becomes "I", the only spelling the dictionary knows.
void MakeParserText(std::string_view typed, std::string& out);

// The copy of `text` (made by MakeParserText) that is parsed. Blanked out are
// words the dictionary cannot know and would only guess at: chat interjections
// ("lol", "omg"), emoji and emoticons other than plain punctuation (":/",
// "<3"), and words holding bytes that are not UTF-8. Left in, they are guessed
// to be nouns and verbs and pull the words around them into nonsense ("i hate
// you lol" would make "you lol" the object). Rare symbols amid letters are
// blanked too. Whatever is blanked still becomes entries of its own, only
// without a linkage.
void MakeParseText(std::string_view text, std::string& out);

inline bool IsSpace(char c) { return c == ' '; }

// Whether `word` is `lower` (all lower case) in any mixture of ASCII cases.
bool EqualsIgnoringCase(std::string_view word, std::string_view lower);

}  // namespace linkparser

#endif
