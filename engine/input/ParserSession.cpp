#include "input/ParserSession.h"

#include <mutex>

#include "LinkParser.h"

namespace {

// Until every session holds a handle of its own, the sessions share the
// library's default one: it is opened with the first parse of any session and
// closed with the last session.
std::mutex sessionsMutex;
int openSessions = 0;

}  // namespace

// Opening waits for the first parse, so that building an analyser (in tests,
// or an engine that is never spoken to) does not load the dictionary.
ParserSession::ParserSession() : handle(nullptr) {}

ParserSession::~ParserSession() {
    if (!open) return;
    const std::lock_guard<std::mutex> lock(sessionsMutex);
    if (--openSessions == 0) deinit();
}

void ParserSession::Parse(const char* text, void (*consume)(const WordEntry*, void*), void* context) {
    const std::lock_guard<std::mutex> lock(sessionsMutex);
    if (!open) {
        if (openSessions++ == 0) init();
        open = true;
    }
    setinput(text ? text : "");
    process_word_entries(0, 1);
    consume(get_word_entries(), context);
}
