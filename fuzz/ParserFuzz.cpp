// The parser library's C interface on any line; an input of several lines
// parses each in turn on one loaded dictionary. Every entry of the list is a
// terminated text of the record, and the list is finite.
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "LinkParser.h"

namespace {

// A line is at most 8192 bytes to the library; more lines only repeat the work.
constexpr size_t kMaxLines = 8;
// No list of a line can be longer than the line's bytes plus the entries the
// library adds around them.
constexpr size_t kMaxEntries = 8192 + 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const std::string& line : fuzz::Lines(data, size, kMaxLines)) {
        setinput(line.c_str());
        process_word_entries(0, 0);
        size_t count = 0;
        for (const WordEntry* entry = get_word_entries()->next; entry; entry = entry->next) {
            FUZZ_CHECK(++count <= kMaxEntries, "a list of more than %zu entries", kMaxEntries);
            FUZZ_CHECK(std::memchr(entry->text, 0, sizeof entry->text), "entry %zu is not terminated", count);
        }
    }
    return 0;
}
