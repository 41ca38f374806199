// C interface of the LinkParser library: the engine hands it one utterance at a
// time and reads back a list of word entries with one-letter class and role codes.
#ifndef LINKPARSER_H
#define LINKPARSER_H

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
// 4-byte alignment so that the pointer still sits at 348.
#pragma pack(push, 4)
typedef struct WordEntry {
    char text[340];
    int32_t classCode;
    int32_t roleCode;
    struct WordEntry* next;
} WordEntry;
#pragma pack(pop)

LINKPARSER_API void init(void);
LINKPARSER_API void setinput(const char* text);
LINKPARSER_API void process_word_entries(int optionA, int optionB);
// Head record of the list for the last text given to setinput; only its next
// field is meaningful. The list belongs to the library and stays valid until the
// next setinput or deinit.
LINKPARSER_API WordEntry* get_word_entries(void);
LINKPARSER_API void deinit(void);

#ifdef __cplusplus
}
#endif

#endif
