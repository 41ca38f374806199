// C interface of the LinkParser library: the engine hands it one utterance at a
// time and reads back a list of word entries with one-letter class and role codes.
#ifndef LINKPARSER_H
#define LINKPARSER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define LINKPARSER_API __declspec(dllexport)
#else
#define LINKPARSER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// One word entry. The layout is part of the interface: text at 0, classCode at
// 340, roleCode at 344, next at 348. On 64-bit targets the record is packed to
// 4-byte alignment so that the pointer still sits at 348; read it by value, since
// a reference or pointer to the field itself would be misaligned.
#pragma pack(push, 4)
typedef struct WordEntry {
    char text[340];
    int32_t classCode;
    int32_t roleCode;
    struct WordEntry* next;
} WordEntry;
#pragma pack(pop)

#ifdef __cplusplus
#define LINKPARSER_LAYOUT_CHECK(cond, msg) static_assert(cond, msg)
#else
#define LINKPARSER_LAYOUT_CHECK(cond, msg) _Static_assert(cond, msg)
#endif
LINKPARSER_LAYOUT_CHECK(offsetof(WordEntry, text) == 0, "WordEntry.text must sit at offset 0");
LINKPARSER_LAYOUT_CHECK(offsetof(WordEntry, classCode) == 340, "WordEntry.classCode must sit at offset 340");
LINKPARSER_LAYOUT_CHECK(offsetof(WordEntry, roleCode) == 344, "WordEntry.roleCode must sit at offset 344");
LINKPARSER_LAYOUT_CHECK(offsetof(WordEntry, next) == 348, "WordEntry.next must sit at offset 348");
LINKPARSER_LAYOUT_CHECK(sizeof(WordEntry) == 348 + sizeof(void*), "WordEntry must not be padded");
#undef LINKPARSER_LAYOUT_CHECK

// The five functions below work on one default parser, for one thread at a
// time (the engine's).
//
// Loads the English dictionary; a second init without deinit keeps the first.
LINKPARSER_API void init(void);
// Takes the next line (any bytes; only its first 8192 are looked at) and drops
// the previous list.
LINKPARSER_API void setinput(const char* text);
// Splits and parses the line given to setinput. optionA and optionB are ignored.
LINKPARSER_API void process_word_entries(int optionA, int optionB);
// Head record of the list for the last text given to setinput; only its next
// field is meaningful. The list belongs to the library and stays valid until the
// next setinput, process_word_entries or deinit. Before init and after deinit
// the list is empty.
LINKPARSER_API WordEntry* get_word_entries(void);
// Releases the dictionary and everything else init made.
LINKPARSER_API void deinit(void);

// Parser handles: each is a parser of its own, so several conversations can
// parse at once, each on its own thread. All handles and the default parser
// share one dictionary, loaded by the first of them to open and released when
// the last closes. A handle gives exactly the lists the default parser gives.
typedef struct LinkParserHandle LinkParserHandle;

// Opens a parser, loading the dictionary if no other parser holds it. NULL
// only if out of memory. If the dictionary cannot be loaded, the handle still
// splits lines into words, without class or role codes. Any thread may open
// and close handles.
LINKPARSER_API LinkParserHandle* lp_open(void);
// Splits and parses `text` (any bytes up to a NUL, only the first 8192 looked
// at; NULL counts as empty). Returns the head record of its list: only the
// head's next field is meaningful, and it is NULL for a line without words.
// The list belongs to the handle and stays valid until the next lp_parse or
// lp_close on that handle. A handle is used by one thread at a time; different
// handles may parse on different threads at the same time. NULL if `handle`
// is NULL.
LINKPARSER_API const WordEntry* lp_parse(LinkParserHandle* handle, const char* text);
// Closes a handle and its list, and releases the dictionary if this was the
// last parser holding it. NULL is ignored. A parse of garbage that lp_parse
// stopped waiting for (see below) ends alone, on a thread of the library.
LINKPARSER_API void lp_close(LinkParserHandle* handle);

// A line gives the same list on any machine and under any load: the work of
// its parse is bounded by counts (null words tried, words parsed), never by
// time, and no line within them takes lp_parse (or process_word_entries) as
// long as a second. Only a backstop is a matter of time, far above any line
// found: a line whose parse runs into it (10 seconds) gets its words split at
// spaces, with dictionary classes only, and is counted here. Only such lines
// can differ between machines. The count is of every parser of the process
// since it started.
LINKPARSER_API uint64_t lp_time_backstops(void);

#ifdef __cplusplus
}
#endif

#endif
