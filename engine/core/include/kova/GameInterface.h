// The abstract link between the engine and whatever hosts the conversation.
#ifndef KOVA_GAMEINTERFACE_H
#define KOVA_GAMEINTERFACE_H

#include <kova/Export.h>
#include <kova/GameInfo.h>

namespace kova {

// The virtual slot order is part of the interface: hosts derive their own links
// and call the chat link by slot. Operations keep their declared order and the
// destructor follows them (two entries under the Itanium C++ ABI: the complete
// and the deleting destructor); subclasses append their own operations after it.
class KOVA_API GameInterface {
public:
    enum Result { Ok = 0, ConnectFailed = 1, Disconnected = 2, NoInfo = 3 };

    virtual Result Connect() = 0;     // slot 0
    virtual Result Disconnect() = 0;  // slot 1
    virtual bool IsConnected() = 0;   // slot 2
    // Borrows info for the call; the link copies what it keeps.
    virtual Result PostInfo(const GameInfo* info) = 0;  // slot 3
    // On Ok, *info receives a heap record (possibly empty, possibly null) that
    // the caller releases with kova::ReleaseGameInfo.
    virtual Result GetInfo(GameInfo** info) = 0;  // slot 4

    GameInterface(const GameInterface&) = delete;
    GameInterface& operator=(const GameInterface&) = delete;

protected:
    GameInterface() = default;
    virtual ~GameInterface();  // slots 5 and 6
};

}  // namespace kova

#endif
