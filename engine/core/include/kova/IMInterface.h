// The chat window's link: a mailbox the window drops the player's line into and
// reads the character's reply out of. Nothing here blocks.
#ifndef KOVA_IMINTERFACE_H
#define KOVA_IMINTERFACE_H

#include <kova/Export.h>
#include <kova/GameInterface.h>

namespace kova {

// Slots 0 to 4 come from GameInterface and 5 and 6 are its destructor's two
// entries (Itanium C++ ABI); this link's own operations follow from slot 7.
class KOVA_API IMInterface : public GameInterface {
public:
    // The one instance, created on first request; null if creation failed.
    static IMInterface* GetInstance();
    // Destroys the instance if there is one; always Ok.
    static Result ReleaseAllInstances();

    Result Connect() override;     // inverts the connected flag
    Result Disconnect() override;  // the same body as Connect
    bool IsConnected() override;
    Result PostInfo(const GameInfo* info) override;
    Result GetInfo(GameInfo** info) override;

    // Slot 7: queues the player's line (at most 255 characters), replacing one
    // still waiting, and empties the caller's buffer. An empty line does nothing.
    virtual void SendString(char* line);
    // Slots 8 and 9: copy the last reply into buffer (at most size-1 characters,
    // never more than 255, NUL-terminated) and return the number copied.
    virtual int ReceiveUtteranceString(char* buffer, int size);
    virtual int ReceiveEmoteString(char* buffer, int size);

    // Whether a line of the player is still waiting to be read: the echo of
    // the last reply goes first, so a line can wait through an iteration, and
    // the next SendString would replace it.
    bool HasWaitingLine() const { return input[0] != 0; }

    static IMInterface* _singleton;

protected:
    IMInterface();
    ~IMInterface() override;

    // The emote verb for emoticons typed in text: "smiles", "frowns", "sighs",
    // "winks" or "says".
    const char* GetEmote(char* text);

    bool connected = false;
    GameInfo* pending = nullptr;  // last output, echoed as the next input
    char input[256];
    char outUtterance[256];
    char outEmote[256];
};

}  // namespace kova

#endif
