#include "input/ParserSession.h"

#include "LinkParser.h"

namespace kova {

namespace {

// The dictionary is shared read-only by every handle and released with the
// last one. A process that holds one conversation after another (a server, a
// coverage run) must not load it again for each: once any engine has parsed,
// this handle keeps it until the process exits.
void KeepDictionaryLoaded() {
    static const struct Keeper {
        LinkParserHandle* handle = lp_open();
        ~Keeper() { lp_close(handle); }
    } keeper;
}

}  // namespace

ParserSession::~ParserSession() { lp_close(handle); }

void ParserSession::LoadDictionary() { KeepDictionaryLoaded(); }

const WordEntry* ParserSession::Parse(const char* text) {
    if (!handle) {
        KeepDictionaryLoaded();
        handle = lp_open();
    }
    static const WordEntry kNoEntries{};
    const WordEntry* head = lp_parse(handle, text);
    return head ? head : &kNoEntries;
}

}  // namespace kova
