#ifndef KOVA_LINKS_CONNECTIONTOGGLE_H
#define KOVA_LINKS_CONNECTIONTOGGLE_H

#include <kova/GameInterface.h>

namespace kova {

// The one body behind Connect and Disconnect of the chat and console links:
// both invert the flag, so a second Connect in a row closes the link again.
inline GameInterface::Result ToggleConnected(bool& connected) {
    connected = !connected;
    return GameInterface::Ok;
}

}  // namespace kova

#endif
