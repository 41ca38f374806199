// What sundertalk-diff prints for two traces: the names only one has, the
// first divergence, the player's lines and replies that changed, then the
// features that differ, largest first. Shared by the diff, the replay's watch
// on content files and the Debug window's reload.
#ifndef KOVA_HOSTS_DIFFREPORT_H
#define KOVA_HOSTS_DIFFREPORT_H

#include <cstddef>
#include <functional>
#include <string>

#include "TraceFile.h"

namespace kova::trace {

// A text as a terminal can show it: bytes that are not UTF-8 and control
// characters as \xNN.
std::string Printable(const std::string& text);

// Where a tick's reply was written ("  [file:line, ...]"), or "".
using PlacesOfReply = std::function<std::string(const Trace&, const Tick&)>;

// At most `top` features and names of each list (0: all); each changed reply
// followed by places(...) when it is given.
std::string DiffReport(const Trace& a, const Trace& b, const Comparison& diff, size_t top,
                       const PlacesOfReply& places = {});

}  // namespace kova::trace

#endif
