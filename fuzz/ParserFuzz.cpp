// The parser library's C interface on any line; an input of several lines
// parses each in turn on one loaded dictionary, through a handle as the
// engine parses, and its first line through the default parser too. Every
// entry of a list is a terminated text of the record, and the list is finite.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "LinkParser.h"

namespace {

// A line is at most 8192 bytes to the library; more lines only repeat the work.
constexpr size_t kMaxLines = 8;
// No list of a line can be longer than the line's bytes plus the entries the
// library adds around them.
constexpr size_t kMaxEntries = 8192 + 64;

void CheckList(const WordEntry* head) {
    FUZZ_CHECK(head, "no list");
    size_t count = 0;
    for (const WordEntry* entry = head->next; entry; entry = entry->next) {
        FUZZ_CHECK(++count <= kMaxEntries, "a list of more than %zu entries", kMaxEntries);
        FUZZ_CHECK(std::memchr(entry->text, 0, sizeof entry->text), "entry %zu is not terminated", count);
    }
}

LinkParserHandle* handle = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The handle shares the default parser's dictionary: one load for both.
    init();
    handle = lp_open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines = fuzz::Lines(data, size, kMaxLines);
    for (const std::string& line : lines) CheckList(lp_parse(handle, line.c_str()));
    if (!lines.empty()) {
        setinput(lines[0].c_str());
        process_word_entries(0, 0);
        CheckList(get_word_entries());
    }
    return 0;
}
