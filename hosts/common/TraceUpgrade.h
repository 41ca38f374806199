// Traces of an earlier format brought to the current one without replaying
// them: every number stays the one recorded.
#ifndef KOVA_HOSTS_TRACEUPGRADE_H
#define KOVA_HOSTS_TRACEUPGRADE_H

#include "TraceFile.h"

namespace kova {
class DataInterface;
}  // namespace kova

namespace kova::trace {

// Whether Upgrade needs the character's names: an earlier version leaves
// inner terms unnamed.
bool NeedsNames(const Trace& trace);

// The trace in the current version. The inner terms take the names `names`
// gives them (the catalogue of the character the trace was recorded with,
// as CatalogueOf makes it); null is enough when NeedsNames is false. Throws
// TraceError, naming the first estimator, index or space that disagrees, when
// the recorded catalogue is not that character's.
Trace Upgrade(Trace trace, const kova::DataInterface* names);

}  // namespace kova::trace

#endif
