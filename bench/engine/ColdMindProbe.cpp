// The mind's iteration right after each long chat line (10 words or more),
// timed alone: what bench/compare.py builds against this build and against
// an older one, to give the cold mind as a same-run ratio. It uses only what
// every version of the engine has (the engine's members, its analyser's
// SetSpeaker/SetEmote/ParseText, InternalProcessing), so one source compiles
// against both; the lines come from this tree's chat corpus in both.
//
//   cold_mind_probe N   prints "median M p99 P max X" in microseconds
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <kova/KovaEngine.h>

#include "../parser/ChatCorpus.h"
#include "input/InputAnalyzer.h"

// The engine moved into this namespace after the older versions.
namespace kova {}
using namespace kova;

namespace {

class ProbedEngine : public KovaEngine {
public:
    using KovaEngine::InternalProcessing;
};

}  // namespace

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::atol(argv[1]) : 1000;
    if (n <= 0) {
        std::fprintf(stderr, "usage: %s ITERATIONS\n", argv[0]);
        return 2;
    }
    std::vector<std::string_view> lines;
    for (std::string_view line : kChatCorpus)
        if (std::count(line.begin(), line.end(), ' ') + 1 >= 10) lines.push_back(line);

    ProbedEngine engine;
    KovaEngine::SeedRandom(7);
    std::vector<double> us;
    us.reserve(static_cast<size_t>(n));
    char text[256];
    for (long i = 0; i < n; ++i) {
        const std::string_view line = lines[static_cast<size_t>(i) % lines.size()];
        std::snprintf(text, sizeof text, "%.*s", static_cast<int>(line.size()), line.data());
        engine.input->SetSpeaker("dumper-name");
        engine.input->SetEmote("says");
        engine.input->ParseText(text, 0, 1);
        const auto start = std::chrono::steady_clock::now();
        engine.InternalProcessing();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    const auto at = [&us](double q) { return us[static_cast<size_t>(q * static_cast<double>(us.size() - 1))]; };
    std::printf("median %.3f p99 %.3f max %.3f\n", at(0.5), at(0.99), us.back());
    return 0;
}
