/*
 * Defines the interface's destructor here, with the default behaviour.
 */
#include <kova/GameInterface.h>

namespace kova {

GameInterface::~GameInterface() = default;

}  // namespace kova
