// The parse's tail on the chat corpus, in one run:
//   BM_WholeTurns    every corpus line as a player turn of the chat link
//                    (ProcessGameInfo, the parse included), then the turns
//                    that parse Orvel's replies as the link echoes them back;
//   BM_ParserVsRaw   lp_parse against link-grammar used directly on the
//                    whole line, the two timed one after the other on every
//                    line; the counters ending in _ratio are ours over raw;
//   BM_ParserVsRawOnOurText  the same, link-grammar being given the text our
//                    parser gives it (chat words blanked, a lone "i" made
//                    "I"), still as one sentence: what is left of the ratio is
//                    the parser's own work and its cutting lines into pieces.
// Times in milliseconds; this machine is shared, so compare ratios and runs
// side by side rather than absolute figures.
#include "ChatCorpus.h"
#include "LinkParser.h"
#include "ParserText.h"

#include <benchmark/benchmark.h>
#include <link-grammar/link-includes.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <kova/IMInterface.h>
#include <kova/KovaEngine.h>

using namespace kova;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPasses = 3;
// Turns come seconds apart in a chat: a pause after each (not timed) lets
// whatever sleeps between turns fall asleep, as it would.
constexpr std::chrono::milliseconds kPauseBetweenTurns{2};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return values[index];
}

void Report(benchmark::State& state, const std::string& prefix, const std::vector<double>& times) {
    state.counters[prefix + "_median_ms"] = Percentile(times, 0.5);
    state.counters[prefix + "_p99_ms"] = Percentile(times, 0.99);
    state.counters[prefix + "_max_ms"] = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
    state.counters[prefix + "_count"] = static_cast<double>(times.size());
}

template <typename F>
double Milliseconds(F&& f) {
    const Clock::time_point start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each pass replays the corpus from a fresh engine with the same seed. After a
// player turn the link is ticked without a line until Orvel's reply has been
// echoed back and nothing new is waiting, as the chat window's timer does.
void BM_WholeTurns(benchmark::State& state) {
    LinkParserHandle* const dictionary = lp_open();  // its loading is not a turn's
    std::vector<double> player, echo;
    double slowest = 0.0;
    std::string slowestLine;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            KovaEngine engine;
            KovaEngine::SeedRandom(7);
            IMInterface* link = IMInterface::GetInstance();
            link->Connect();
            char input[256];
            char reply[256];
            for (const std::string_view line : kChatCorpus) {
                std::snprintf(input, sizeof input, "%.*s", static_cast<int>(line.size()), line.data());
                link->SendString(input);
                std::this_thread::sleep_for(kPauseBetweenTurns);
                player.push_back(Milliseconds([&] { engine.ProcessGameInfo(link); }));
                if (player.back() > slowest) {
                    slowest = player.back();
                    slowestLine = line;
                }
                for (int tick = 0; tick < 4 && link->ReceiveUtteranceString(reply, sizeof reply) > 0; ++tick) {
                    std::this_thread::sleep_for(kPauseBetweenTurns);
                    echo.push_back(Milliseconds([&] { engine.ProcessGameInfo(link); }));
                }
            }
            link->Disconnect();
            IMInterface::ReleaseAllInstances();
        }
    }
    lp_close(dictionary);
    Report(state, "player", player);
    Report(state, "echo", echo);
    state.SetLabel("slowest player turn: \"" + slowestLine + "\"");
}
BENCHMARK(BM_WholeTurns)->Iterations(1)->Unit(benchmark::kMillisecond);

// link-grammar as a program would use it without our library: the whole line,
// every null count from none up, the best linkage and its words.
class RawParser {
public:
    RawParser() {
        std::setlocale(LC_ALL, "C.UTF-8");
        // Its messages would land amid the benchmark's own output.
        lg_error_set_handler([](lg_errinfo*, void*) {}, nullptr);
        dictionary_ = dictionary_create_lang("en");
        options_ = parse_options_create();
        parse_options_set_verbosity(options_, 0);
        parse_options_set_spell_guess(options_, 0);
        parse_options_set_islands_ok(options_, true);
        parse_options_set_min_null_count(options_, 0);
        parse_options_set_max_null_count(options_, 250);
        parse_options_set_linkage_limit(options_, 100);
        parse_options_set_repeatable_rand(options_, true);
        parse_options_set_max_parse_time(options_, 30);
    }
    ~RawParser() {
        parse_options_delete(options_);
        if (dictionary_ != nullptr) dictionary_delete(dictionary_);
    }
    RawParser(const RawParser&) = delete;
    RawParser& operator=(const RawParser&) = delete;

    bool Loaded() const { return dictionary_ != nullptr; }

    size_t Parse(const std::string& line) {
        Sentence sentence = sentence_create(line.c_str(), dictionary_);
        size_t words = 0;
        if (sentence_split(sentence, options_) == 0 && sentence_parse(sentence, options_) > 0) {
            Linkage linkage = linkage_create(0, sentence, options_);
            if (linkage != nullptr) {
                for (WordIdx w = 0; w < linkage_get_num_words(linkage); ++w)
                    words += linkage_get_word(linkage, w)[0] != 0;
                linkage_delete(linkage);
            }
        }
        sentence_delete(sentence);
        return words;
    }

private:
    Dictionary dictionary_ = nullptr;
    Parse_Options options_ = nullptr;
};

// Ours against raw on every line of the corpus, alternating which goes first;
// `rawText` gives the text raw parses for a line.
template <typename RawText>
void CompareWithRaw(benchmark::State& state, RawText rawText) {
    RawParser raw;
    if (!raw.Loaded()) {
        state.SkipWithError("link-grammar's English dictionary is not installed");
        return;
    }
    LinkParserHandle* handle = lp_open();
    std::vector<double> ours, theirs, ratios;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            for (size_t i = 0; i < std::size(kChatCorpus); ++i) {
                const std::string line(kChatCorpus[i]);
                const std::string text = rawText(line);
                const auto timeOurs = [&] {
                    return Milliseconds([&] { benchmark::DoNotOptimize(lp_parse(handle, line.c_str())); });
                };
                const auto timeRaw = [&] { return Milliseconds([&] { benchmark::DoNotOptimize(raw.Parse(text)); }); };
                // Turn about first, so that neither always finds the caches warmed by the other.
                double a = 0.0, b = 0.0;
                if ((i + static_cast<size_t>(pass)) % 2 == 0) {
                    a = timeOurs();
                    b = timeRaw();
                } else {
                    b = timeRaw();
                    a = timeOurs();
                }
                ours.push_back(a);
                theirs.push_back(b);
                ratios.push_back(a / b);
            }
        }
    }
    lp_close(handle);
    Report(state, "ours", ours);
    Report(state, "raw", theirs);
    state.counters["median_ratio"] = Percentile(ours, 0.5) / Percentile(theirs, 0.5);
    state.counters["p99_ratio"] = Percentile(ours, 0.99) / Percentile(theirs, 0.99);
    state.counters["max_ratio"] =
        *std::max_element(ours.begin(), ours.end()) / *std::max_element(theirs.begin(), theirs.end());
    state.counters["line_ratio_median"] = Percentile(ratios, 0.5);
}

void BM_ParserVsRaw(benchmark::State& state) {
    CompareWithRaw(state, [](const std::string& line) { return line; });
}
BENCHMARK(BM_ParserVsRaw)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ParserVsRawOnOurText(benchmark::State& state) {
    CompareWithRaw(state, [](const std::string& line) {
        std::string text, parsed;
        linkparser::MakeParserText(line, text);
        linkparser::MakeParseText(text, parsed);
        return parsed;
    });
}
BENCHMARK(BM_ParserVsRawOnOurText)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
