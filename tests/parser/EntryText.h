#ifndef LINKPARSER_TESTS_ENTRYTEXT_H
#define LINKPARSER_TESTS_ENTRYTEXT_H

#include "LinkParser.h"

#include <cstring>
#include <string>

// A list of word entries as one line of text: "text/CR" per entry, C the class
// letter, R the role letter, "_" for none.
inline char CodeLetter(int32_t code) {
    if (code == 0) return '_';
    return (code >= 'a' && code <= 'z') ? static_cast<char>(code) : '?';
}

// `next` sits at offset 348 of a packed record, so it is read by value; a
// reference to it would be misaligned.
inline std::string DescribeList(const WordEntry* head) {
    std::string out;
    for (const WordEntry* e = head != nullptr ? head->next : nullptr; e != nullptr; e = e->next) {
        if (!out.empty()) out += ' ';
        out += std::string(e->text, strnlen(e->text, sizeof(e->text))) + '/' + CodeLetter(e->classCode) +
               CodeLetter(e->roleCode);
    }
    return out;
}

#endif
