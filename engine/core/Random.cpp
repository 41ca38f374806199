/*
 * Gives each thread its own sequence of 15-bit draws, starting from 1 until seeded.
 */
#include "core/Random.h"

#include <cstdint>

namespace kova {
namespace {
thread_local uint32_t state = 1;
}

void SeedRandom(unsigned int seed) { state = seed; }

int NextRandom() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 32767u);
}

}  // namespace kova
