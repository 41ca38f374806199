// The engine's one random generator: a 15-bit linear congruential generator
// whose state belongs to the calling thread. Every random choice of the
// engine takes the next draw.
#ifndef KOVA_CORE_RANDOM_H
#define KOVA_CORE_RANDOM_H

namespace kova {

void SeedRandom(unsigned int seed);
// The next draw, 0 to 32767.
int NextRandom();

}  // namespace kova

#endif
