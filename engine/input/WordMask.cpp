/*
 * Implements the parts of a bit set that depend on its width: copying, moving, growing and the
 * loops for masks beyond the inline words. The words lie either in the mask's own local array or
 * in a heap block it owns, and count never falls below kInlineWords. Two masks may differ in
 * width, so the operations on pairs treat words the shorter one lacks as zero.
 */
#include "input/WordMask.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kova {

WordMask::WordMask(const WordMask& other) {
    if (other.count > kInlineWords) Grow(other.count);
    std::copy_n(other.data, other.count, data);
}

WordMask& WordMask::AssignWide(const WordMask& other) {
    if (this == &other) return *this;
    if (other.count > count) Grow(other.count);
    std::copy_n(other.data, other.count, data);
    // A target wider than the source keeps its width, so its extra words are zeroed; otherwise old
    // bits would survive the assignment.
    std::fill(data + other.count, data + count, 0u);
    return *this;
}

WordMask::WordMask(WordMask&& other) noexcept { *this = std::move(other); }

WordMask& WordMask::operator=(WordMask&& other) noexcept {
    if (this == &other) return *this;
    // An inline source has no block to hand over: its words are copied, and a wide target keeps
    // its own block with the tail cleared.
    if (!other.OnHeap()) {
        std::copy_n(other.local, kInlineWords, data);
        std::fill(data + kInlineWords, data + count, 0u);
        return *this;
    }
    if (OnHeap()) delete[] data;
    std::fill_n(local, kInlineWords, 0u);  // unused while the words are on the heap
    data = other.data;
    count = other.count;
    // The source must point back at its own local words, or both masks would delete the same
    // block.
    other.data = other.local;
    other.count = kInlineWords;
    std::fill_n(other.local, kInlineWords, 0u);
    return *this;
}

void WordMask::Grow(int wordCount) {
    if (wordCount <= count) return;
    uint32_t* grown = new uint32_t[static_cast<size_t>(wordCount)]();
    std::copy_n(data, count, grown);
    if (OnHeap()) delete[] data;
    data = grown;
    count = wordCount;
}

void WordMask::Reserve(int bitCount) {
    if (bitCount < 0 || bitCount > kMaxBitCount) throw std::out_of_range("invalid bitset size");
    // Rounds up to whole words: 384 bits need 12, 385 need 13.
    Grow((bitCount + 31) / 32);
}

void WordMask::Clear() { std::fill_n(data, count, 0u); }

void WordMask::CheckBit(int bit) {
    if (bit < 0 || bit >= kMaxBitCount) throw std::out_of_range("invalid bitset position");
}

void WordMask::Set(int bit) {
    CheckBit(bit);
    // Bit 400 is bit 16 of word 12, so the mask must have 13 words.
    Grow(bit / 32 + 1);
    data[bit / 32] |= 1u << (bit % 32);
}

bool WordMask::Test(int bit) const {
    CheckBit(bit);
    return (Word(bit / 32) >> (bit % 32)) & 1u;
}

WordMask& WordMask::OrWide(const WordMask& other) {
    Grow(other.count);
    for (int i = 0; i < other.count; ++i) data[i] |= other.data[i];
    return *this;
}

WordMask WordMask::operator&(const WordMask& other) const {
    WordMask r;
    const int n = std::min(count, other.count);
    r.Grow(n);
    for (int i = 0; i < n; ++i) r.data[i] = data[i] & other.data[i];
    return r;
}

bool WordMask::EqualsWide(const WordMask& other) const {
    const int n = std::min(count, other.count);
    if (!std::equal(data, data + n, other.data)) return false;
    // Masks of different widths are equal when the longer one's extra words are all zero.
    const WordMask& longer = count > other.count ? *this : other;
    return std::all_of(longer.data + n, longer.data + longer.count, [](uint32_t w) { return w == 0; });
}

bool WordMask::Any() const {
    return std::any_of(data, data + count, [](uint32_t w) { return w != 0; });
}

bool WordMask::Intersects(const WordMask& other) const {
    const int n = std::min(count, other.count);
    for (int i = 0; i < n; ++i)
        if (data[i] & other.data[i]) return true;
    return false;
}

bool WordMask::ContainsAllWide(const WordMask& other) const {
    for (int i = 0; i < other.count; ++i)
        if ((Word(i) & other.data[i]) != other.data[i]) return false;
    return true;
}

}  // namespace kova
