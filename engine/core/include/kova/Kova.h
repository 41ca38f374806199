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

// Everything the engine declares is in namespace kova. For hosts written
// against the engine's original interface, this header also brings its public
// names into the global namespace: KovaEngine, GameInfo, GameInterface,
// IMInterface, ConsoleInterface, NWNInterface, DataInterface and Timer.
// Everything else (KovaEngineDef, RunChatTurn, ChatLineQueue,
// ExplainInterface, ...) is written kova::. A host with names of its own that
// clash with those (its own Timer, say) defines KOVA_NO_GLOBAL_NAMES before
// including this header and writes kova:: throughout; no other header of the
// engine puts a name in the global namespace.
namespace kova {}

#ifndef KOVA_NO_GLOBAL_NAMES
using kova::ConsoleInterface;
using kova::DataInterface;
using kova::GameInfo;
using kova::GameInterface;
using kova::IMInterface;
using kova::KovaEngine;
using kova::NWNInterface;
using kova::Timer;
#endif

#endif
