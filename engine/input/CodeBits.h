// The bits of each parser code 0..254. An engine's own table stays empty
// (its codes come from the shared tables), so its storage is made only when
// a bit is first set.
#ifndef KOVA_INPUT_CODEBITS_H
#define KOVA_INPUT_CODEBITS_H

#include <cstddef>
#include <memory>

#include "input/WordMask.h"

namespace kova {

class CodeBits {
public:
    static constexpr int kCodeCount = 255;

    // code must be below kCodeCount.
    const WordMask& operator[](size_t code) const { return masks ? masks[code] : kEmpty; }
    void Set(size_t code, int bit) {
        WordMask::CheckBit(bit);
        if (!masks) masks.reset(new WordMask[kCodeCount]);
        masks[code].Set(bit);
    }
    // False while no bit is set: nothing to add.
    bool Any() const { return masks != nullptr; }

private:
    // Constant-initialised: nothing runs at start-up.
    // NOLINTNEXTLINE(fuchsia-statically-constructed-objects)
    static constexpr WordMask kEmpty{};
    std::unique_ptr<WordMask[]> masks;
};

}  // namespace kova

#endif
