#include "input/WordMask.h"

#include <stdexcept>

void WordMask::Clear() {
    for (uint32_t& w : words) w = 0;
}

void WordMask::CheckBit(int bit) {
    if (bit < 0 || bit >= kBitCount) throw std::out_of_range("invalid bitset position");
}

void WordMask::Set(int bit) {
    CheckBit(bit);
    words[bit / 32] |= 1u << (bit % 32);
}

bool WordMask::Test(int bit) const {
    CheckBit(bit);
    return (words[bit / 32] >> (bit % 32)) & 1u;
}

WordMask& WordMask::operator|=(const WordMask& other) {
    for (int i = 0; i < kWordCount; ++i) words[i] |= other.words[i];
    return *this;
}

WordMask WordMask::operator&(const WordMask& other) const {
    WordMask r;
    for (int i = 0; i < kWordCount; ++i) r.words[i] = words[i] & other.words[i];
    return r;
}

bool WordMask::operator==(const WordMask& other) const {
    for (int i = 0; i < kWordCount; ++i)
        if (words[i] != other.words[i]) return false;
    return true;
}

bool WordMask::Any() const {
    for (uint32_t w : words)
        if (w) return true;
    return false;
}

bool WordMask::Intersects(const WordMask& other) const {
    for (int i = 0; i < kWordCount; ++i)
        if (words[i] & other.words[i]) return true;
    return false;
}

bool WordMask::ContainsAll(const WordMask& other) const {
    for (int i = 0; i < kWordCount; ++i)
        if ((words[i] & other.words[i]) != other.words[i]) return false;
    return true;
}
