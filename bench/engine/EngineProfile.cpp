// A fixed amount of engine work for counting rather than timing: run it under
// callgrind (--toggle-collect='KovaEngine::InternalProcessing()') and divide
// the instructions by the iterations it prints; or read its own counts of
// allocations per iteration and heap bytes per engine.
//
//   profile_engine warm N     N iterations back to back on one parsed line
//   profile_engine silent N   N silent ticks (no line, as the chat window's
//                             tick when the player types nothing) after one line
//   profile_engine cold N     each iteration after parsing the next long
//                             chat line (10 words or more)
//   profile_engine allocs N   the allocations inside N iterations of both kinds
//   profile_engine engines N  heap bytes per engine with N engines alive
//   profile_engine times N    median, p99 and maximum of N cold iterations,
//                             in microseconds
//   profile_engine stages N   the same medians and p99s for each stage of a
//                             cold iteration, run one after the other as the
//                             iteration runs them
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <kova/KovaEngine.h>

#include "AllocationCounter.h"

#include "../parser/ChatCorpus.h"
#include "estimators/Estimators.h"
#include "generation/ActionGenerators.h"
#include "input/InputAnalyzer.h"
#include "spaces/StateSpaces.h"
#include "trackers/Trackers.h"

using namespace kova;

namespace {

class ProfiledEngine : public KovaEngine {
public:
    using KovaEngine::InternalProcessing;
};

std::vector<std::string_view> LongLines() {
    std::vector<std::string_view> lines;
    for (std::string_view line : kChatCorpus) {
        int words = 1;
        for (char c : line) words += c == ' ';
        if (words >= 10) lines.push_back(line);
    }
    return lines;
}

void Parse(ProfiledEngine& engine, std::string_view line) {
    char text[256];
    std::snprintf(text, sizeof text, "%.*s", static_cast<int>(line.size()), line.data());
    engine.input->SetSpeaker("dumper-name");
    engine.input->SetEmote("says");
    engine.input->ParseText(text, 0, 1);
}

// N iterations, with the allocations they made.
long CountedIterations(ProfiledEngine& engine, long n) {
    long allocated = 0;
    for (long i = 0; i < n; ++i) {
        const long before = AllocationCount();
        engine.InternalProcessing();
        allocated += AllocationCount() - before;
    }
    return allocated;
}

long Warm(ProfiledEngine& engine, long n) {
    Parse(engine, "i think we should break up");
    return CountedIterations(engine, n);
}

// The stages as InternalProcessing runs them, outside it, so that a count
// toggled on InternalProcessing leaves this iteration out.
void IterateUncounted(ProfiledEngine& engine) {
    engine.estimators->Update();
    engine.trackers->BeginIteration(engine.estimators->Changed());
    engine.trackers->UpdateAll();
    engine.trackers->EndIteration();
    engine.spaces->Update(engine.estimators->Changed());
    engine.generators->Run();
}

long Silent(ProfiledEngine& engine, long n) {
    Parse(engine, "i think we should break up");
    IterateUncounted(engine);
    engine.input->SetSpeaker("");
    engine.input->SetEmote("");
    engine.input->ParseText("", 0, 1);
    return CountedIterations(engine, n);
}

long Cold(ProfiledEngine& engine, long n) {
    const std::vector<std::string_view> lines = LongLines();
    long allocated = 0;
    for (long i = 0; i < n; ++i) {
        Parse(engine, lines[static_cast<size_t>(i) % lines.size()]);
        const long before = AllocationCount();
        engine.InternalProcessing();
        allocated += AllocationCount() - before;
    }
    return allocated;
}

void Times(ProfiledEngine& engine, long n) {
    const std::vector<std::string_view> lines = LongLines();
    std::vector<double> us;
    us.reserve(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        Parse(engine, lines[static_cast<size_t>(i) % lines.size()]);
        const auto start = std::chrono::steady_clock::now();
        engine.InternalProcessing();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    const auto at = [&us](double q) { return us[static_cast<size_t>(q * static_cast<double>(us.size() - 1))]; };
    std::printf("cold InternalProcessing over %ld iterations: median %.2f us, p99 %.2f us, max %.2f us\n", n, at(0.5),
                at(0.99), us.back());
}

// The stages of InternalProcessing by hand, each timed: the sum runs a little
// over a whole iteration, which also starts and stops the engine's timers.
void Stages(ProfiledEngine& engine, long n) {
    const std::vector<std::string_view> lines = LongLines();
    const char* const names[] = {"estimators", "trackers", "spaces", "generation"};
    std::vector<double> us[4];
    for (long i = 0; i < n; ++i) {
        Parse(engine, lines[static_cast<size_t>(i) % lines.size()]);
        auto at = std::chrono::steady_clock::now();
        auto lap = [&](int stage) {
            const auto now = std::chrono::steady_clock::now();
            us[stage].push_back(std::chrono::duration<double, std::micro>(now - at).count());
            at = now;
        };
        engine.estimators->Update();
        lap(0);
        engine.trackers->BeginIteration(engine.estimators->Changed());
        engine.trackers->UpdateAll();
        engine.trackers->EndIteration();
        lap(1);
        engine.spaces->Update(engine.estimators->Changed());
        lap(2);
        engine.generators->Run();
        lap(3);
    }
    for (int stage = 0; stage < 4; ++stage) {
        std::vector<double>& v = us[stage];
        std::sort(v.begin(), v.end());
        std::printf("cold %-10s median %6.2f us, p99 %6.2f us\n", names[stage], v[v.size() / 2],
                    v[static_cast<size_t>(0.99 * static_cast<double>(v.size() - 1))]);
    }
}

// Large blocks (the allocator maps anything from 128 KB on its own) are not
// in uordblks: count them too.
long HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const long n = argc > 2 ? std::atol(argv[2]) : 1000;
    if (n <= 0 || (mode != "warm" && mode != "silent" && mode != "cold" && mode != "allocs" && mode != "engines" &&
                   mode != "times" && mode != "stages")) {
        std::fprintf(stderr, "usage: %s warm|silent|cold|allocs|engines|times|stages N\n", argv[0]);
        return 2;
    }
    if (mode == "engines") {
        // The first engine pays for whatever the process builds once.
        auto first = std::make_unique<ProfiledEngine>();
        const long before = HeapInUse();
        std::vector<std::unique_ptr<ProfiledEngine>> engines;
        engines.reserve(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) engines.push_back(std::make_unique<ProfiledEngine>());
        const long after = HeapInUse();
        std::printf("engines %ld: first engine and process %ld bytes, each further engine %ld bytes\n", n, before,
                    (after - before) / n);
        return 0;
    }
    ProfiledEngine engine;
    KovaEngine::SeedRandom(7);
    if (mode == "warm") {
        Warm(engine, n);
        std::printf("warm iterations %ld\n", n);
    } else if (mode == "silent") {
        Silent(engine, n);
        std::printf("silent iterations %ld\n", n);
    } else if (mode == "cold") {
        Cold(engine, n);
        std::printf("cold iterations %ld\n", n);
    } else if (mode == "times") {
        Times(engine, n);
    } else if (mode == "stages") {
        Stages(engine, n);
    } else {
        const long warm = Warm(engine, n);
        const long cold = Cold(engine, n);
        std::printf("allocations per iteration: warm %.3f, cold %.3f\n", static_cast<double>(warm) / n,
                    static_cast<double>(cold) / n);
    }
    return 0;
}
