// Copies into the fixed text fields the engine and its links share.
#ifndef KOVA_CORE_BOUNDEDCOPY_H
#define KOVA_CORE_BOUNDEDCOPY_H

#include <cstddef>
#include <cstring>

namespace kova {

// Copies at most size-1 bytes of text (null counts as "") into buffer and
// terminates it; reads no further than that. Returns the bytes copied.
inline size_t CopyBounded(char* buffer, size_t size, const char* text) {
    if (!buffer || size == 0) return 0;
    if (!text) text = "";
    const size_t n = strnlen(text, size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return n;
}

template <size_t N>
size_t CopyBounded(char (&field)[N], const char* text) {
    return CopyBounded(field, N, text);
}

}  // namespace kova

#endif
