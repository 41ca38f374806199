#include "input/ParserSession.h"

#include "LinkParser.h"

ParserSession::~ParserSession() { lp_close(handle); }

const WordEntry* ParserSession::Parse(const char* text) {
    if (!handle) handle = lp_open();
    static const WordEntry kNoEntries{};
    const WordEntry* head = lp_parse(handle, text);
    return head ? head : &kNoEntries;
}
