// Our Porter stemmer on its own, for a side-by-side run with another
// implementation (bench/compare.py drives it with npm-stemmer.mjs):
//
//   bench_stemmer words [DICT]          the word list: every word of the chat corpus, and the
//                                       lower-case words of DICT (e.g. /usr/share/dict/words)
//   bench_stemmer stems FILE            the stem of each line of FILE
//   bench_stemmer time FILE [SECONDS]   stems per second over FILE, median of 5 rounds
#include "input/Stemmer.h"
#include "parser/ChatCorpus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

using namespace kova;

namespace {

// Lower-case runs of letters: the stemmer folds no case, and the other side
// of the comparison lower-cases everything.
std::set<std::string> CorpusWords() {
    std::set<std::string> words;
    for (const std::string_view line : kChatCorpus) {
        std::string word;
        for (const char c : std::string(line) + ' ') {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                word += static_cast<char>(c | 0x20);
            } else if (!word.empty()) {
                words.insert(word);
                word.clear();
            }
        }
    }
    return words;
}

std::vector<std::string> ReadWords(const char* path) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "bench_stemmer: cannot read %s\n", path);
        std::exit(2);
    }
    std::vector<std::string> words;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line.size() < 256) words.push_back(line);
    if (words.empty()) {
        std::fprintf(stderr, "bench_stemmer: no words in %s\n", path);
        std::exit(2);
    }
    return words;
}

double StemsPerSecond(const std::vector<std::string>& words, double seconds) {
    using Clock = std::chrono::steady_clock;
    char buffer[256];
    std::vector<double> rounds;
    unsigned sink = 0;
    for (int round = 0; round < 5; ++round) {
        long stems = 0;
        const auto start = Clock::now();
        std::chrono::duration<double> elapsed{};
        do {
            for (const std::string& word : words) {
                std::memcpy(buffer, word.c_str(), word.size() + 1);
                StemInPlace(buffer);
                sink += static_cast<unsigned char>(buffer[0]);
            }
            stems += static_cast<long>(words.size());
            elapsed = Clock::now() - start;
        } while (elapsed.count() < seconds / 5);
        rounds.push_back(static_cast<double>(stems) / elapsed.count());
    }
    if (sink == 1) std::fputs("", stderr);  // keeps the loop from being optimised away
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

int Usage() {
    std::fputs("usage: bench_stemmer words [DICT] | stems FILE | time FILE [SECONDS]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    if (mode == "words" && (argc == 2 || argc == 3)) {
        std::set<std::string> words = CorpusWords();
        if (argc == 3)
            for (const std::string& word : ReadWords(argv[2]))
                if (std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                    words.insert(word);
        for (const std::string& word : words) std::cout << word << '\n';
        return 0;
    }
    if (mode == "stems" && argc == 3) {
        char buffer[256];
        for (const std::string& word : ReadWords(argv[2])) {
            std::memcpy(buffer, word.c_str(), word.size() + 1);
            StemInPlace(buffer);
            std::cout << buffer << '\n';
        }
        return 0;
    }
    if (mode == "time" && (argc == 3 || argc == 4)) {
        const double seconds = argc == 4 ? std::atof(argv[3]) : 2.0;
        if (seconds <= 0) return Usage();
        std::printf("%.0f\n", StemsPerSecond(ReadWords(argv[2]), seconds));
        return 0;
    }
    return Usage();
}
