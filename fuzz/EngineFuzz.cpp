// A whole conversation through the chat link: the input's lines, one tick
// each, a blank line a silent tick. Each input is a fresh engine with a fixed
// seed, so a finding replays exactly. The character's beliefs and estimators
// stay finite numbers in their range, and the game ends at most one way.
#include <cmath>
#include <string>

#include <kova/ChatTurn.h>
#include <kova/DataInterface.h>
#include <kova/GameInfo.h>
#include <kova/KovaEngine.h>

#include "FuzzCheck.h"

using namespace kova;

namespace {

// Through the parser a tick costs milliseconds to a second; longer inputs
// would only slow the search.
constexpr size_t kMaxTicks = 48;

void CheckMind(const DataInterface& data, int tick) {
    FUZZ_CHECK(!(data.IsSuccess() && data.IsFailure()), "tick %d: both success and failure", tick);
    for (int i = 0; i < data.EstimatorCount(); ++i) {
        const float v = data.EstimatorValue(i);
        FUZZ_CHECK(std::isfinite(v), "tick %d: estimator %d (%s) is %g", tick, i, data.EstimatorName(i),
                   static_cast<double>(v));
    }
    for (int s = 0; s < data.SpaceCount(); ++s)
        for (int k = 0; k < data.StateCount(s); ++k) {
            const float b = data.StateBelief(s, k);
            FUZZ_CHECK(std::isfinite(b) && b >= 0.0f && b <= 1.0001f, "tick %d: belief %s.%s is %g", tick,
                       data.SpaceName(s), data.StateName(s, k), static_cast<double>(b));
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KovaEngineDef def;
    def.seeded = true;
    def.seed = 1;
    KovaEngine engine(def);
    DataInterface mind(engine);
    ChatLink link;
    link.Connect();
    ChatTurnState state;
    int tick = 0;
    for (const std::string& line : fuzz::Lines(data, size, kMaxTicks)) {
        kova::StoreText(state.input, line.c_str());
        const ChatTurnResult turn = RunChatTurn(engine, mind, link, state);
        ++tick;
        if (turn.ending != ChatTurnResult::None) break;
        FUZZ_CHECK(turn.iterated, "tick %d: a connected link did not iterate", tick);
        CheckMind(mind, tick);
    }
    return 0;
}
