// The analyser's own parser handle: engines parse on their own threads at the
// same time, sharing only the parser library's read-only dictionary.
#ifndef KOVA_INPUT_PARSERSESSION_H
#define KOVA_INPUT_PARSERSESSION_H

struct WordEntry;
struct LinkParserHandle;

namespace kova {

class ParserSession {
public:
    ParserSession() = default;
    ~ParserSession();
    ParserSession(const ParserSession&) = delete;
    ParserSession& operator=(const ParserSession&) = delete;

    // Parses text and returns the head record of its entries (only its next
    // field is meaningful), valid until the next Parse on this session.
    const WordEntry* Parse(const char* text);

    // Loads the dictionary now, for the rest of the process, unless a parse
    // already has: the first Parse then need not wait for it. Any thread; a
    // Parse meanwhile waits for this load instead of starting its own.
    static void LoadDictionary();

private:
    // Opened at the first parse, so that building an analyser (in tests, or
    // an engine that is never spoken to) does not load the dictionary.
    LinkParserHandle* handle = nullptr;
};

}  // namespace kova

#endif
