// Whole conversations per second with one engine per conversation, on one
// thread and on eight: every engine owns its mind and its parser handle, so
// the threads share nothing but the read-only tables.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchConversation.h"

#include <kova/ChatTurn.h>
#include <kova/DataInterface.h>
#include <kova/KovaEngine.h>

using namespace kova;

namespace {

// A fresh engine plays the conversation to its end or to the script's end.
void BM_WholeConversations(benchmark::State& state) {
    unsigned seed = static_cast<unsigned>(state.thread_index()) * 1000u;
    for (auto _ : state) {
        KovaEngine engine(KovaEngineDef{true, ++seed});
        DataInterface data(engine);
        ChatLink link;
        link.Connect();
        ChatTurnState turn;
        for (const std::string& line : kConversation) {
            kova::StoreText(turn.input, line.c_str());
            if (RunChatTurn(engine, data, link, turn).ending != ChatTurnResult::None) break;
        }
        benchmark::DoNotOptimize(turn.reply);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WholeConversations)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
