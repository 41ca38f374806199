// The engine's names and state at this moment, as a trace holds them.
#ifndef KOVA_HOSTS_TRACESNAPSHOT_H
#define KOVA_HOSTS_TRACESNAPSHOT_H

#include "TraceFile.h"

namespace kova {
class DataInterface;
}  // namespace kova

namespace kova::trace {

Catalogue CatalogueOf(const kova::DataInterface& data);
Tick TickOf(const kova::DataInterface& data, int tick, const char* player, const char* reply, const char* emote);

}  // namespace kova::trace

#endif
