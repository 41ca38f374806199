/*
 * Lets a person at the terminal play the game's side of the conversation. PostInfo stores the
 * agent's speech in one pending record, and the next GetInfo prints that record and returns it;
 * with nothing pending, GetInfo prompts for a name, an emote and a text instead. Each record
 * GetInfo returns belongs to the caller.
 */
#include <kova/ConsoleInterface.h>

#include <cctype>
#include <cstdio>
#include <new>

#include "links/ConnectionToggle.h"

namespace kova {

ConsoleInterface* ConsoleInterface::_singleton = nullptr;

ConsoleInterface* ConsoleInterface::GetInstance() {
    if (!_singleton) _singleton = new (std::nothrow) ConsoleInterface;
    return _singleton;
}

GameInterface::Result ConsoleInterface::ReleaseAllInstances() {
    delete _singleton;
    _singleton = nullptr;
    return Ok;
}

ConsoleInterface::~ConsoleInterface() { kova::ReleaseGameInfo(pending); }

GameInterface::Result ConsoleInterface::Connect() { return kova::ToggleConnected(connected); }

GameInterface::Result ConsoleInterface::Disconnect() { return kova::ToggleConnected(connected); }

bool ConsoleInterface::IsConnected() { return connected; }

GameInterface::Result ConsoleInterface::PostInfo(const GameInfo* info) {
    // One record is reused until GetInfo hands it out, so a second post before that replaces the
    // first.
    if (!pending) pending = kova::NewGameInfo();
    if (info)
        kova::CopySpeech(*pending, *info);
    else
        kova::ClearFlags(*pending);
    return Ok;
}

namespace {

// One whitespace-delimited word after any leading whitespace; characters past
// 255 are read and dropped so that they cannot spill into the next field.
void ReadWord(char (&field)[256]) {
    int c = std::getchar();
    while (c != EOF && std::isspace(c)) c = std::getchar();
    size_t n = 0;
    while (c != EOF && !std::isspace(c)) {
        if (n < 255) field[n++] = static_cast<char>(c);
        c = std::getchar();
    }
    field[n] = 0;
    // The delimiter goes back to the stream: if the emote ends the line, ReadRestOfLine must still
    // see the newline and give an empty text rather than wait for another line.
    if (c != EOF) std::ungetc(c, stdin);
}

// The rest of the line, without its newline (which is consumed).
void ReadRestOfLine(char (&field)[256]) {
    size_t n = 0;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        if (n < 255) field[n++] = static_cast<char>(c);
    field[n] = 0;
}

}  // namespace

GameInterface::Result ConsoleInterface::GetInfo(GameInfo** out) {
    if (pending && kova::IsNonEmpty(*pending)) {
        std::printf(">>> Processing agent utterance: \n>>> %s %s %s\n>>> Press any key.\n", pending->speaker,
                    pending->emote, pending->utterance);
        std::fflush(stdout);
        std::getchar();
        std::getchar();
        *out = pending;
        // The caller owns the record now; keeping the pointer would make the destructor release it
        // a second time.
        pending = nullptr;
        std::printf("\n>>> Processing...\n\n");
        std::fflush(stdout);
        return Ok;
    }

    GameInfo* info = kova::NewGameInfo();
    *out = info;
    std::printf(">>> Would you like to say something? [y/n/q]\n>>> ");
    std::fflush(stdout);
    int answer = std::getchar();
    // After an answer of "n" its newline is still unread, so one leading newline is skipped before
    // the next answer is judged.
    if (answer == '\n') answer = std::getchar();

    if (answer == 'q' || answer == 'Q') {
        connected = false;
        // Quitting returns no record, so the one made above is released here.
        kova::ReleaseGameInfo(info);
        *out = nullptr;
        return Disconnected;
    }
    if (answer == 'y' || answer == 'Y') {
        info->hasSpeech = 1;
        std::printf(">>> Enter your name, single-word emote, and text.\n>>> ");
        std::fflush(stdout);
        ReadWord(info->speaker);
        ReadWord(info->emote);
        ReadRestOfLine(info->utterance);
    }
    std::printf("\n>>> Processing...\n\n");
    std::fflush(stdout);
    return Ok;
}

}  // namespace kova
