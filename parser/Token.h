#ifndef LINKPARSER_TOKEN_H
#define LINKPARSER_TOKEN_H

#include <cstdint>

namespace linkparser {

// Word classes and clause roles, as the engine's code tables expect them.
enum ClassCode : int32_t {
    kNoClass = 0,
    kNoun = 'n',
    kVerb = 'v',
    kAdjectiveOrAdverb = 'a',
    kDeterminer = 'd',
    kPronoun = 'p',
};

enum RoleCode : int32_t {
    kNoRole = 0,
    kSubject = 'a',
    kClauseVerb = 'c',
    kDirectObject = 'p',
    kPrepositionObject = 'm',
};

// A byte range [begin, end) of the line as typed, with its codes. Unlinked
// tokens get their class from the dictionary later and never carry a role.
struct Token {
    uint32_t begin = 0;
    uint32_t end = 0;
    int32_t classCode = kNoClass;
    int32_t roleCode = kNoRole;
    bool linked = false;
};

}  // namespace linkparser

#endif
