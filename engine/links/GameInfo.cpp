/*
 * Creates, releases and copies the records that the links exchange. The flags alone decide which
 * parts of a record count, so clearing them empties it without touching its texts.
 */
#include <kova/GameInfo.h>

#include "core/BoundedCopy.h"

namespace kova {

void ClearFlags(GameInfo& info) {
    info.hasSpeech = 0;
    info.hasAttack = 0;
    info.hasSection3 = 0;
    info.hasSection4 = 0;
}

GameInfo* NewGameInfo() {
    GameInfo* info = new GameInfo;  // the other bytes stay unread until a flag is set
    ClearFlags(*info);
    return info;
}

void ReleaseGameInfo(GameInfo* info) { delete info; }

bool IsNonEmpty(const GameInfo& info) {
    return info.hasSpeech || info.hasAttack || info.hasSection3 || info.hasSection4;
}

void StoreText(char (&field)[256], const char* text) { CopyBounded(field, text); }

void CopySpeech(GameInfo& dst, const GameInfo& src) {
    // Clearing the target's flags first would erase the source's speech if both were the same
    // record.
    if (&dst == &src) return;
    ClearFlags(dst);
    if (!src.hasSpeech) return;
    dst.hasSpeech = 1;
    StoreText(dst.speaker, src.speaker);
    StoreText(dst.emote, src.emote);
    StoreText(dst.utterance, src.utterance);
}

}  // namespace kova
