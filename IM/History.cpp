/*
 * Keeps one snapshot and one explanation for each recorded iteration, in two vectors that grow and
 * empty together, so one index serves both.
 */
#include "History.h"

#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>

#include "ExplainText.h"
#include "TraceSnapshot.h"

using namespace kova;

void MindHistory::Record(KovaEngine& engine, const DataInterface& data, const char* playerLine, const char* reply,
                         const char* emote) {
    if (names.estimators.empty()) names = kova::trace::CatalogueOf(data);
    ticks.push_back(kova::trace::TickOf(data, Size() + 1, playerLine, reply, emote));
    why.push_back(kova::explain::ExplainLastIteration(data, ExplainInterface(engine)));
}

void MindHistory::Clear() {
    // Empty names make the next Record read the catalogue afresh, from whatever engine then runs.
    names = {};
    ticks.clear();
    why.clear();
}
