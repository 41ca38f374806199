#include "LinkParser.h"

#include "LineParser.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using linkparser::LineParser;

// Everything init makes and deinit releases. Only the engine's thread calls in.
struct Library {
    LineParser parser;
    std::string input;
    std::vector<WordEntry> entries;
};

std::unique_ptr<Library> library;
WordEntry head{};

void ClearList() {
    head.next = nullptr;
    if (library) library->entries.clear();
}

}  // namespace

// No exception may leave through the C interface; a line that cannot be
// handled (out of memory) gives an empty list.
extern "C" {

void init(void) {
    if (library) return;
    try {
        library = std::make_unique<Library>();
    } catch (const std::bad_alloc&) {
        library.reset();
    }
    head.next = nullptr;
}

void setinput(const char* text) {
    ClearList();
    if (!library) return;
    try {
        library->input.assign(text != nullptr ? text : "");
    } catch (const std::bad_alloc&) {
        library->input.clear();
    }
}

void process_word_entries(int /*optionA*/, int /*optionB*/) {
    ClearList();
    if (!library) return;
    try {
        std::vector<WordEntry>& entries = library->entries;
        library->parser.Parse(library->input, entries);
        for (size_t i = 0; i + 1 < entries.size(); ++i) entries[i].next = &entries[i + 1];
        head.next = entries.empty() ? nullptr : &entries.front();
    } catch (const std::bad_alloc&) {
        ClearList();
    }
}

WordEntry* get_word_entries(void) { return &head; }

void deinit(void) {
    head.next = nullptr;
    library.reset();
}

}  // extern "C"
