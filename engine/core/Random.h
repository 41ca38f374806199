// The engine's random generator: a 15-bit linear congruential generator. Each
// engine owns one, and every random choice of that engine takes its next draw.
#ifndef KOVA_CORE_RANDOM_H
#define KOVA_CORE_RANDOM_H

#include <cstdint>

namespace kova {

class Random {
public:
    explicit Random(unsigned int seed = 1) : state(seed) {}

    void Seed(unsigned int seed) { state = seed; }
    // The next draw, 0 to 32767.
    int Next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 32767u);
    }

private:
    uint32_t state;
};

}  // namespace kova

#endif
