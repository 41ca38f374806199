// A set of 360 bits, each standing for a vocabulary word, a word group or a
// parser code.
#ifndef KOVA_INPUT_WORDMASK_H
#define KOVA_INPUT_WORDMASK_H

#include <cstdint>

class WordMask {
public:
    static constexpr int kBitCount = 360;
    static constexpr int kWordCount = 12;

    void Clear();
    // Bit numbers outside 0..359 throw std::out_of_range: only a catalogue
    // error can produce one.
    void Set(int bit);
    bool Test(int bit) const;
    // Throws as Set does; lets callers reject a bit before changing anything.
    static void CheckBit(int bit);

    WordMask& operator|=(const WordMask& other);
    WordMask operator&(const WordMask& other) const;
    bool operator==(const WordMask& other) const;

    bool Any() const;
    bool Intersects(const WordMask& other) const;
    bool ContainsAll(const WordMask& other) const;

    uint32_t words[kWordCount] = {};
};

#endif
