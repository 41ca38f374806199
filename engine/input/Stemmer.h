// Porter's stemming algorithm, without case folding.
#ifndef KOVA_INPUT_STEMMER_H
#define KOVA_INPUT_STEMMER_H

// Stems the NUL-terminated buffer in place.
void StemInPlace(char* buffer);
// Stems at most 255 characters of word in one shared buffer and returns it;
// valid until the next call.
const char* Stem(const char* word);

#endif
