// A set of bits, each standing for a vocabulary word, a word group or a
// parser code. The vocabulary fixes how many there are: a mask holds up to
// kInlineBits in itself (the built-in character's bits fit), a wider
// vocabulary's masks keep their words on the heap. A mask grows only when
// a bit past its end is set or a wider mask is or-ed in, so once an owner
// has sized its masks to the vocabulary (Reserve), combining them allocates
// nothing. Words a mask does not have read as zero.
#ifndef KOVA_INPUT_WORDMASK_H
#define KOVA_INPUT_WORDMASK_H

#include <cstdint>
#include <cstring>

namespace kova {

class WordMask {
public:
    static constexpr int kInlineWords = 12;
    static constexpr int kInlineBits = 32 * kInlineWords;
    // The furthest a vocabulary may go: the compiled estimator tables number
    // bits and bit sets together in 16 bits.
    static constexpr int kMaxBitCount = 1 << 15;

    constexpr WordMask() = default;
    WordMask(const WordMask& other);
    WordMask& operator=(const WordMask& other);
    // A wide mask's words move with it; the one moved from is left empty at
    // the inline width.
    WordMask(WordMask&& other) noexcept;
    WordMask& operator=(WordMask&& other) noexcept;
    constexpr ~WordMask() {
        if (data != local) delete[] data;
    }

    // Clears every bit; the width stays.
    void Clear();
    // Bit numbers outside 0..kMaxBitCount - 1 throw std::out_of_range: only
    // a content error can produce one.
    void Set(int bit);
    // False for any bit past the mask's width.
    bool Test(int bit) const;
    // Throws as Set does; lets callers reject a bit before changing anything.
    static void CheckBit(int bit);
    // Makes room for bitCount bits, so that no later Set or |= of a mask of
    // that width allocates.
    void Reserve(int bitCount);

    WordMask& operator|=(const WordMask& other);
    WordMask operator&(const WordMask& other) const;
    bool operator==(const WordMask& other) const;

    bool Any() const;
    bool Intersects(const WordMask& other) const;
    bool ContainsAll(const WordMask& other) const;

    // The mask's 32-bit words, bit b in words()[b / 32]; WordCount() of them.
    const uint32_t* words() const { return data; }
    int WordCount() const { return count; }
    // Word i, or 0 past the end.
    uint32_t Word(int i) const { return i < count ? data[i] : 0u; }

private:
    // Masks of the inline width (count never drops below it) take loops of a
    // fixed length; the others go word by word up to their widths.
    bool BothInline(const WordMask& other) const { return count == kInlineWords && other.count == kInlineWords; }
    void Grow(int wordCount);
    bool OnHeap() const { return data != local; }
    WordMask& AssignWide(const WordMask& other);
    WordMask& OrWide(const WordMask& other);
    bool EqualsWide(const WordMask& other) const;
    bool ContainsAllWide(const WordMask& other) const;

    uint32_t local[kInlineWords] = {};
    uint32_t* data = local;
    int count = kInlineWords;
};

inline WordMask& WordMask::operator=(const WordMask& other) {
    if (this == &other) return *this;
    if (!BothInline(other)) return AssignWide(other);
    std::memcpy(local, other.local, sizeof local);
    return *this;
}

inline WordMask& WordMask::operator|=(const WordMask& other) {
    if (!BothInline(other)) return OrWide(other);
    for (int i = 0; i < kInlineWords; ++i) local[i] |= other.local[i];
    return *this;
}

inline bool WordMask::operator==(const WordMask& other) const {
    return BothInline(other) ? std::memcmp(local, other.local, sizeof local) == 0 : EqualsWide(other);
}

inline bool WordMask::ContainsAll(const WordMask& other) const {
    if (!BothInline(other)) return ContainsAllWide(other);
    uint32_t missing = 0;
    for (int i = 0; i < kInlineWords; ++i) missing |= other.local[i] & ~local[i];
    return missing == 0;
}

}  // namespace kova

#endif
