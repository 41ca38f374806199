// The short conversation the engine benchmarks replay, one chat tick a line
// ("" is a silent tick).
#ifndef KOVA_BENCH_BENCHCONVERSATION_H
#define KOVA_BENCH_BENCHCONVERSATION_H

#include <string>
#include <vector>

inline const std::vector<std::string> kConversation = {
    "hi",
    "",
    "we need to talk",
    "",
    "i think we should break up",
    "",
    "i'm sorry but it's over",
    "you are lazy and you never go out",
    "",
    "no, i really mean it",
    "i need some time apart",
    "it's not you, it's me",
    "",
    "please don't make this harder",
    "yes i'm sure",
    "bye",
};

#endif
