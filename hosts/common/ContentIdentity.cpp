/*
 * Reduces the character's content, either a folder's files or the files built into the library, to
 * one short string that can be stored and compared. ContentIdentity takes the names in the order
 * ContentFileNames gives them and feeds each name and then its bytes into a single running
 * Fnv1a64. That order is therefore part of the result, and so is the way the parts are split.
 */
#include "ContentIdentity.h"

#include <cstdint>
#include <fstream>
#include <iterator>

#include <kova/Content.h>

#include "ToolFiles.h"

using namespace kova;

namespace kova::tool {

namespace {

// Not for secrecy: it tells two versions of the files apart.
class Fnv1a64 {
public:
    void Add(const std::string& bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
        // The length ends each part, so that no two lists of parts hash alike by shifting bytes between them.
        const std::string length = std::to_string(bytes.size());
        // A zero byte closes the length. The parts "ab" and "c" are hashed as ab2\0c1\0, but "a"
        // and "bc" as a1\0bc2\0, so the two lists feed different bytes.
        for (const char c : length + '\0') {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
    }
    std::string Hex() const {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text(16, '0');
        // Digit i covers bits 4i to 4i+3 and is written from the right, so the text reads highest
        // digit first and keeps its leading zeros.
        for (int i = 0; i < 16; ++i) text[static_cast<std::size_t>(15 - i)] = kDigits[(hash >> (4 * i)) & 15];
        return text;
    }

private:
    std::uint64_t hash = 0xcbf29ce484222325ULL;
};

}  // namespace

std::string ContentIdentity(const std::string& folder) {
    Fnv1a64 digest;
    for (const std::string& name : ContentFileNames()) {
        digest.Add(name);
        if (folder.empty()) {
            digest.Add(BuiltInContentFile(name.c_str()));
            continue;
        }
        std::string path = folder;
        path += '/';
        path += name;
        // Binary mode keeps line endings as they are on disk; a translated read would give another
        // digest on some platforms.
        std::ifstream in(path, std::ios::binary);
        if (!in) throw ToolError("cannot read the content file " + path);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw ToolError("cannot read the content file " + path);
        digest.Add(bytes);
    }
    return "fnv1a64:" + digest.Hex();
}

}  // namespace kova::tool
