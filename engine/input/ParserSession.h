// The analyser's own connection to the parser library.
#ifndef KOVA_INPUT_PARSERSESSION_H
#define KOVA_INPUT_PARSERSESSION_H

struct WordEntry;

class ParserSession {
public:
    ParserSession();
    ~ParserSession();
    ParserSession(const ParserSession&) = delete;
    ParserSession& operator=(const ParserSession&) = delete;

    // Parses text and hands consume the head record of its entries (only its
    // next field is meaningful), which is valid during the call.
    void Parse(const char* text, void (*consume)(const WordEntry* head, void* context), void* context);

private:
    struct LinkParserHandle* handle;
    bool open = false;
};

#endif
