// Beliefs over a conversation as an SVG picture: one band per space, its
// states as stacked areas, and the lines of the conversation on the time axis.
#ifndef KOVA_HOSTS_SVGPLOT_H
#define KOVA_HOSTS_SVGPLOT_H

#include <string>
#include <vector>

#include "TraceFile.h"

namespace kova::trace {

// Positions of the named spaces; throws TraceError naming the first unknown
// one and listing the known names.
std::vector<int> SpacesNamed(const Catalogue& catalogue, const std::vector<std::string>& names);

// The spaces whose most likely state changed most often, at most `count`, in
// catalogue order: a first picture of a conversation.
std::vector<int> LivelySpaces(const Trace& trace, size_t count);

std::string PlotSvg(const Trace& trace, const std::vector<int>& spaces);

}  // namespace kova::trace

#endif
