// Everything a host needs: the engine, its inspection API and the links.
#ifndef KOVA_KOVA_H
#define KOVA_KOVA_H

#include <kova/ChatTurn.h>
#include <kova/ConsoleInterface.h>
#include <kova/ContentError.h>
#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>
#include <kova/GameInfo.h>
#include <kova/GameInterface.h>
#include <kova/IMInterface.h>
#include <kova/KovaEngine.h>
#include <kova/NWNInterface.h>
#include <kova/Timer.h>

#endif
