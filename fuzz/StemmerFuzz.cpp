// The stemmer on any word: in place on a buffer of exactly the word's size
// (so that the sanitizers see a read or write past it), never longer than the
// word, and the same through the shared buffer.
#include <cstring>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "input/Stemmer.h"

using namespace kova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string word(fuzz::Bytes(data, size));
    word.resize(std::strlen(word.c_str()));

    const std::unique_ptr<char[]> buffer(new char[word.size() + 1]);
    std::memcpy(buffer.get(), word.c_str(), word.size() + 1);
    StemInPlace(buffer.get());
    const size_t length = std::strlen(buffer.get());
    FUZZ_CHECK(length <= word.size(), "stem of %zu bytes from a word of %zu", length, word.size());

    // Stem works on at most 255 characters.
    const std::string cut = word.substr(0, 255);
    std::string inPlace = cut;
    StemInPlace(inPlace.data());
    inPlace.resize(std::strlen(inPlace.c_str()));
    char stem[256];
    Stem(word.c_str(), stem);
    FUZZ_CHECK(inPlace == stem, "Stem gave \"%s\", StemInPlace \"%s\"", stem, inPlace.c_str());
    return 0;
}
