// The character's content as files: checking a folder before an engine is
// built from it (KovaEngineDef::content), and writing out the character
// built into the library.
#ifndef KOVA_CONTENT_H
#define KOVA_CONTENT_H

#include <string>
#include <vector>

#include <kova/Export.h>

namespace kova {

// Compiles the folder as an engine would; every problem found, each
// "file:line:column: message" (with a hint where one helps), or none.
KOVA_API std::vector<std::string> CheckContent(const char* folder);

// The names of the files a content folder holds, in reading order.
KOVA_API std::vector<std::string> ContentFileNames();

// Writes the built-in character's files into folder, made if missing, and
// his conversation tests into its tests/ folder; they are the files he was
// built from, byte for byte. Throws std::runtime_error naming a file that
// cannot be written.
KOVA_API void WriteBuiltInContent(const char* folder);

// The text of one of the built-in character's files, or empty.
KOVA_API std::string BuiltInContentFile(const char* name);

}  // namespace kova

#endif
