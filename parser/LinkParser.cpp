#include "LinkParser.h"

#include "LineParser.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// One parser with its list. The list is a vector of entries linked through
// their next fields, behind a head record.
struct LinkParserHandle {
    linkparser::LineParser parser;
    std::vector<WordEntry> entries;
    WordEntry head{};

    void Clear() {
        head.next = nullptr;
        entries.clear();
    }

    void Parse(std::string_view text) {
        Clear();
        parser.Parse(text, entries);
        for (size_t i = 0; i + 1 < entries.size(); ++i) entries[i].next = &entries[i + 1];
        head.next = entries.empty() ? nullptr : &entries.front();
    }
};

namespace {

// The default parser of the five functions: what init makes and deinit
// releases. Only the engine's thread calls in. Its head record outlives it, so
// get_word_entries always gives the same one.
struct Library {
    LinkParserHandle handle;
    std::string input;
};

std::unique_ptr<Library> library;
WordEntry head{};

void ClearList() {
    head.next = nullptr;
    if (library) library->handle.Clear();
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
        library->handle.Parse(library->input);
        head.next = library->handle.head.next;
    } catch (const std::bad_alloc&) {
        ClearList();
    }
}

WordEntry* get_word_entries(void) { return &head; }

void deinit(void) {
    head.next = nullptr;
    library.reset();
}

LinkParserHandle* lp_open(void) {
    try {
        return new LinkParserHandle;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const WordEntry* lp_parse(LinkParserHandle* handle, const char* text) {
    if (handle == nullptr) return nullptr;
    try {
        handle->Parse(text != nullptr ? text : "");
    } catch (const std::bad_alloc&) {
        handle->Clear();
    }
    return &handle->head;
}

void lp_close(LinkParserHandle* handle) { delete handle; }

uint64_t lp_time_backstops(void) { return linkparser::LineParser::Backstops(); }

}  // extern "C"
