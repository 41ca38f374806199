#include "input/Stemmer.h"

#include <cstring>

void StemInPlace(char*) {}

const char* Stem(const char* word) {
    static char buffer[256];
    std::strncpy(buffer, word ? word : "", 255);
    buffer[255] = 0;
    StemInPlace(buffer);
    return buffer;
}
