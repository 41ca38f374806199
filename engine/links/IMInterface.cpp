/*
 * Connects a chat window to the engine through fixed text buffers. SendString stores a typed line,
 * which GetInfo turns into a speech record; PostInfo stores the agent's reply both for the Receive
 * methods and as a pending record. GetInfo returns that pending record before any typed line, so a
 * line typed meanwhile waits for the next call.
 */
#include <kova/IMInterface.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/BoundedCopy.h"
#include "links/ConnectionToggle.h"

namespace kova {

IMInterface* IMInterface::_singleton = nullptr;

IMInterface* IMInterface::GetInstance() {
    if (!_singleton) _singleton = new (std::nothrow) IMInterface;
    return _singleton;
}

GameInterface::Result IMInterface::ReleaseAllInstances() {
    delete _singleton;
    _singleton = nullptr;
    return Ok;
}

IMInterface::IMInterface() {
    std::memset(input, 0, sizeof input);
    std::memset(outUtterance, 0, sizeof outUtterance);
    std::memset(outEmote, 0, sizeof outEmote);
}

IMInterface::~IMInterface() { kova::ReleaseGameInfo(pending); }

GameInterface::Result IMInterface::Connect() { return kova::ToggleConnected(connected); }

GameInterface::Result IMInterface::Disconnect() { return kova::ToggleConnected(connected); }

bool IMInterface::IsConnected() { return connected; }

void IMInterface::SendString(char* line) {
    if (!line || line[0] == 0) return;
    kova::StoreText(input, line);
    // Emptying the caller's buffer marks the line as taken. The link holds a single line, so a new
    // one replaces one not yet read.
    line[0] = 0;
}

GameInterface::Result IMInterface::GetInfo(GameInfo** out) {
    if (pending && kova::IsNonEmpty(*pending)) {
        *out = pending;
        // Ownership passes to the caller, and the next PostInfo makes a fresh record.
        pending = nullptr;
        return Ok;
    }
    GameInfo* info = kova::NewGameInfo();
    *out = info;
    if (input[0] == 0) return Ok;
    info->hasSpeech = 1;
    kova::StoreText(info->utterance, input);
    kova::StoreText(info->speaker, "dumper-name");
    kova::StoreText(info->emote, GetEmote(input));
    input[0] = 0;
    return Ok;
}

GameInterface::Result IMInterface::PostInfo(const GameInfo* info) {
    if (!pending) pending = kova::NewGameInfo();
    // The previous reply is wiped first, so a post without speech leaves both Receive methods with
    // empty text.
    outEmote[0] = 0;
    outUtterance[0] = 0;
    if (!info) {
        kova::ClearFlags(*pending);
        return Ok;
    }
    kova::CopySpeech(*pending, *info);
    if (info->hasSpeech) {
        kova::StoreText(outUtterance, info->utterance);
        kova::StoreText(outEmote, info->emote);
    }
    return Ok;
}

namespace {

// At most 255 characters, whatever the buffer's size.
int CopyOut(const char* source, char* buffer, int size) {
    // A negative size must stop here: converted to size_t it would become huge, and the limit
    // would then come out as 256.
    if (size <= 0) return 0;
    return static_cast<int>(kova::CopyBounded(buffer, std::min<size_t>(static_cast<size_t>(size), 256), source));
}

}  // namespace

int IMInterface::ReceiveUtteranceString(char* buffer, int size) { return CopyOut(outUtterance, buffer, size); }

int IMInterface::ReceiveEmoteString(char* buffer, int size) { return CopyOut(outEmote, buffer, size); }

const char* IMInterface::GetEmote(char* text) {
    for (const char* colon = std::strchr(text, ':'); colon; colon = std::strchr(colon + 1, ':')) {
        const char next = colon[1];
        // The second character is read only after a '-', so a colon at the end of the text never
        // leads past the terminator.
        const char after = next == '-' ? colon[2] : '\0';
        if (next == ')' || after == ')') return "smiles";
        if (next == '(' || after == '(') return "frowns";
        if (next == 'P' || after == 'P') return "sighs";
    }
    // Reached only when no colon forms a known face: "note: ok ;)" gives "winks", while "; :)" has
    // already given "smiles".
    if (std::strchr(text, ';')) return "winks";
    return "says";
}

}  // namespace kova
