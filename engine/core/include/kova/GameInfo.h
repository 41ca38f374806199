// The record that carries one input or one output between a link and the engine.
#ifndef KOVA_GAMEINFO_H
#define KOVA_GAMEINFO_H

#include <cstddef>

#include <kova/Export.h>

namespace kova {

// A plain 1804-byte record of four sections, each opened by a one-byte presence
// flag. Only the flags are initialised when a record is made; no field of a
// section is read unless its flag is set. Text fields hold at most 255
// characters and a terminating NUL.
struct GameInfo {
    char hasSpeech;
    char speaker[256];
    char emote[256];
    char utterance[256];
    char hasAttack;
    char attacker[256];
    char attackReserved[256];
    char hasSection3;
    char section3Reserved[257];
    char hasSection4;
    char section4Reserved[263];
};

static_assert(sizeof(GameInfo) == 1804);
static_assert(offsetof(GameInfo, hasSpeech) == 0);
static_assert(offsetof(GameInfo, speaker) == 1);
static_assert(offsetof(GameInfo, emote) == 257);
static_assert(offsetof(GameInfo, utterance) == 513);
static_assert(offsetof(GameInfo, hasAttack) == 769);
static_assert(offsetof(GameInfo, attacker) == 770);
static_assert(offsetof(GameInfo, attackReserved) == 1026);
static_assert(offsetof(GameInfo, hasSection3) == 1282);
static_assert(offsetof(GameInfo, section3Reserved) == 1283);
static_assert(offsetof(GameInfo, hasSection4) == 1540);
static_assert(offsetof(GameInfo, section4Reserved) == 1541);

// A fresh heap record with all four flags cleared; release it with
// ReleaseGameInfo. Records cross the library boundary in both directions, so
// both sides use these two functions.
KOVA_API GameInfo* NewGameInfo();
KOVA_API void ReleaseGameInfo(GameInfo* info);

// Clears the four presence flags: the record becomes the empty record.
KOVA_API void ClearFlags(GameInfo& info);

// True when any of the four presence flags is set (tested in record order).
KOVA_API bool IsNonEmpty(const GameInfo& info);

// Copies at most 255 characters of text (null counts as empty) and always
// terminates the field.
KOVA_API void StoreText(char (&field)[256], const char* text);

// The copy every link makes of a posted record: clears the four flags of dst,
// then copies the speech section only, and only when src has one.
KOVA_API void CopySpeech(GameInfo& dst, const GameInfo& src);

}  // namespace kova

#endif
