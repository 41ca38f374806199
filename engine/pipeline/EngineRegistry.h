// The engines of the process by the thread that built them, for the static
// KovaEngine::SeedRandom, whose callers expect "the generator of this thread".
#ifndef KOVA_PIPELINE_ENGINEREGISTRY_H
#define KOVA_PIPELINE_ENGINEREGISTRY_H

namespace kova {

class Random;

void RegisterRandom(Random& random);
void UnregisterRandom(Random& random);
// Reseeds every registered generator that the calling thread registered.
void SeedThreadRandoms(unsigned int seed);

}  // namespace kova

#endif
