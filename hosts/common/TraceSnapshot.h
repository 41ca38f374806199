// The engine's names and state at this moment, as a trace holds them.
#ifndef KOVA_HOSTS_TRACESNAPSHOT_H
#define KOVA_HOSTS_TRACESNAPSHOT_H

#include "TraceFile.h"

class DataInterface;

namespace kova::trace {

Catalogue CatalogueOf(const DataInterface& data);
Tick TickOf(const DataInterface& data, int tick, const char* player, const char* reply, const char* emote);

}  // namespace kova::trace

#endif
