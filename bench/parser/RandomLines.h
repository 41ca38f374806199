#ifndef LINKPARSER_BENCH_RANDOMLINES_H
#define LINKPARSER_BENCH_RANDOMLINES_H

#include <iterator>
#include <random>
#include <string>

// 255 characters of one of four kinds of noise: printable ASCII; letters,
// spaces and sentence punctuation; chat words in random order; any bytes but
// NUL, most of them not UTF-8.
inline std::string RandomLine(std::mt19937& random, int kind) {
    static const char* const kWords[] = {
        "i",      "you",  "we",    "it",    "the",  "a",      "to",     "and",  "but",   "because",
        "hate",   "love", "want",  "dump",  "need", "time",   "space",  "over", "done",  "sorry",
        "please", "why",  "what",  "no",    "yes",  "not",    "really", "just", "think", "know",
        "like",   "so",   "never", "again", "talk", "boring", "lazy",   "job",  "mom",   "home",
        "you're", "i'm",  "don't", "can't", "it's", "lol",    "?",      ":)",   "ok",    "fine"};
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string line;
    while (line.size() < 255) {
        switch (kind) {
            case 0:
                line += static_cast<char>(0x20 + pick(0x7F - 0x20));
                break;
            case 1:
                line += "abcdefghijklmnopqrstuvwxyz      .,?!'"[pick(37)];
                break;
            case 2:
                line += std::string(kWords[pick(std::size(kWords))]) + ' ';
                break;
            default:
                line += pick(4) == 0 ? ' ' : static_cast<char>(1 + pick(255));
                break;
        }
    }
    line.resize(255);
    return line;
}

#endif
