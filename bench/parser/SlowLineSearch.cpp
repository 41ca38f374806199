// Searches for chat lines that take the parser long: starting from the chat
// corpus and known slow lines, it mutates the slowest lines found so far
// (apostrophes, contraction fragments, repeated words, cuts and splices) and
// keeps whatever parses more slowly. Prints the slowest lines found, with the
// wall time of lp_parse (the best of three runs).
//
//   search_slow_lines [SECONDS] [SEED]      (defaults: 60 s, seed 1)
#include "ChatCorpus.h"
#include "LinkParser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxLine = 255;
constexpr size_t kElite = 16;

const char* const kKnownSlow[] = {
    "''''you''''''' ''''''' ''''''' ''''''' ''''''me",
    "i'm ivery 'btito 'm i'm i'mm t'i'm m i'm i'm 'm i'm i'mm t'i'm m i'm ivery 'btito 'm i'm i'mm t'i'm m",
};

const char* const kFragments[] = {"'",     "''",    "'''",  "'m",  "i'm", "i'mm", "t'i'm", "'s",
                                  "n't",   "'re",   "'ll",  "'ve", "'d",  "m",    "i",     "you",
                                  "me",    "'you'", " ",    ",",   "-",   ".",    "?",     "!",
                                  "don't", "can't", "it's", "u",   "r",   "lol",  ":)",    "\xE2\x80\x99"};

// Keeps a small pool of the slowest lines seen and breeds new ones from it. Run seeds the pool and
// then loops over Mutate and Offer; Report has lines to print only after that.
class Search {
public:
    explicit Search(unsigned seed) : random_(seed), handle_(lp_open()) {}
    ~Search() { lp_close(handle_); }
    // A copy would hand the same handle to lp_close a second time.
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    double Time(const std::string& line) {
        const Clock::time_point start = Clock::now();
        const WordEntry* head = lp_parse(handle_, line.c_str());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (head == nullptr) std::abort();
        return ms;
    }

    // The smallest of three times sheds delays that came from the machine and not from the line.
    double BestOfThree(const std::string& line) { return std::min({Time(line), Time(line), Time(line)}); }

    void Offer(const std::string& line) {
        const double ms = Time(line);
        ++tried_;
        // The pool is sorted slowest first, so back() is the time to beat once all 16 places are
        // taken: if it is 3 ms, a line of 3 ms is dropped and a new one of 3.5 ms pushes the last
        // out.
        if (elite_.size() == kElite && ms <= elite_.back().ms) return;
        // A line already in the pool keeps its first time; a second copy would crowd out a
        // different line.
        for (const Found& found : elite_)
            if (found.line == line) return;
        elite_.push_back({line, ms});
        std::sort(elite_.begin(), elite_.end(), [](const Found& a, const Found& b) { return a.ms > b.ms; });
        if (elite_.size() > kElite) elite_.pop_back();
    }

    std::string Mutate(std::string line) {
        const int steps = 1 + Pick(4);
        for (int s = 0; s < steps; ++s) {
            // One past the last character is allowed, so text can also be appended.
            const size_t at = line.empty() ? 0 : Pick(line.size() + 1);
            switch (Pick(6)) {
                case 0:
                case 1:
                    line.insert(at, kFragments[Pick(std::size(kFragments))]);
                    break;
                case 2:
                    if (!line.empty()) {
                        const size_t from = Pick(line.size());
                        // substr copies the piece before the insert moves the text, and it stops
                        // at the end of the line if fewer characters are left.
                        line.insert(at, line.substr(from, 1 + Pick(20)));
                    }
                    break;
                case 3:
                    if (!line.empty()) line.erase(Pick(line.size()), 1 + Pick(8));
                    break;
                case 4:
                    if (!line.empty()) line[Pick(line.size())] = static_cast<char>(' ' + Pick(95));
                    break;
                default:
                    line.insert(at, std::string(kChatCorpus[Pick(std::size(kChatCorpus))]) + ' ');
                    break;
            }
            if (line.size() > kMaxLine) line.resize(kMaxLine);
        }
        return line;
    }

    void Run(double seconds) {
        for (const std::string_view line : kChatCorpus) Offer(std::string(line));
        for (const char* line : kKnownSlow) Offer(line);
        // The end is set after the seed lines are timed, so they take nothing from the given
        // seconds. It is checked only between lines, so a slow parse can run past it.
        const Clock::time_point end =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < end) Offer(Mutate(elite_[Pick(elite_.size())].line));
    }

    void Report() {
        std::printf("%zu lines tried; the slowest, best of three runs:\n", tried_);
        for (size_t i = 0; i < std::min<size_t>(5, elite_.size()); ++i) {
            const std::string& line = elite_[i].line;
            // Timed afresh here, while the order comes from the single times taken in Offer, so
            // the printed figures need not descend.
            std::printf("%8.1f ms  %3zu bytes  %s\n", BestOfThree(line), line.size(), line.c_str());
        }
    }

private:
    struct Found {
        std::string line;
        double ms;
    };

    // n must be at least 1, since n - 1 would wrap round at 0; hence the checks for an empty line
    // in Mutate.
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    std::mt19937 random_;
    LinkParserHandle* handle_;
    std::vector<Found> elite_;
    size_t tried_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    // The seed fixes the random draws but not the whole search, since measured times decide which
    // lines survive to be mutated.
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1u;
    Search search(seed);
    search.Run(seconds);
    search.Report();
    return 0;
}
