#include <kova/GameInterface.h>

GameInterface::~GameInterface() = default;
