// The text-console link: prompts and the character's lines on standard output,
// the user's answers and lines on standard input. GetInfo blocks on the user.
#ifndef KOVA_CONSOLEINTERFACE_H
#define KOVA_CONSOLEINTERFACE_H

#include <kova/Export.h>
#include <kova/GameInterface.h>

namespace kova {

class KOVA_API ConsoleInterface : public GameInterface {
public:
    static ConsoleInterface* GetInstance();
    static Result ReleaseAllInstances();

    Result Connect() override;     // inverts the connected flag
    Result Disconnect() override;  // the same body as Connect
    bool IsConnected() override;
    Result PostInfo(const GameInfo* info) override;
    // The console dialogue: the echo of the character's last line first, then
    // "would you like to say something? [y/n/q]". "q" disconnects.
    Result GetInfo(GameInfo** info) override;

    static ConsoleInterface* _singleton;

protected:
    ConsoleInterface() = default;
    ~ConsoleInterface() override;

    bool connected = false;
    GameInfo* pending = nullptr;
};

}  // namespace kova

#endif
