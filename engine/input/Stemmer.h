// Porter's stemming algorithm, without case folding.
#ifndef KOVA_INPUT_STEMMER_H
#define KOVA_INPUT_STEMMER_H

namespace kova {

// Stems the NUL-terminated buffer in place.
void StemInPlace(char* buffer);
// Stems at most 255 characters of word (null counts as "") into out.
void Stem(const char* word, char (&out)[256]);

}  // namespace kova

#endif
