// What every fuzz target shares: a check that stops the run where a property
// fails (libFuzzer records the input as a crash; the regression runner fails),
// and the split of an input into lines.
#ifndef KOVA_FUZZ_FUZZCHECK_H
#define KOVA_FUZZ_FUZZCHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition, ...)                                                             \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                                 \
            std::fputc('\n', stderr);                                                          \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace fuzz {

inline std::string_view Bytes(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// The input cut at line feeds, at most maxLines of them (the rest is dropped):
// several lines make one input for the targets that take lines.
inline std::vector<std::string> Lines(const uint8_t* data, size_t size, size_t maxLines) {
    std::vector<std::string> lines;
    std::string_view rest = Bytes(data, size);
    while (!rest.empty() && lines.size() < maxLines) {
        const size_t end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return lines;
}

}  // namespace fuzz

#endif
