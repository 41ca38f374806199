// A cycle-counter stopwatch whose rate is calibrated once, when the first
// engine is built.
#ifndef KOVA_TIMER_H
#define KOVA_TIMER_H

#include <cstdint>

#include <kova/Export.h>

namespace kova {

// The four fields are read directly by hosts, so their order is interface.
struct KOVA_API Timer {
    uint64_t start = 0;
    uint64_t overhead = 0;
    uint64_t elapsed = 0;
    uint64_t ticksPerSecond = 0;

    // Measures the cost of an empty Start/Stop pair, then sleeps calibrationMs
    // to find the counter's rate.
    explicit Timer(int calibrationMs);

    void Start();
    // elapsed = now - overhead - start (unsigned 64-bit arithmetic).
    uint64_t Stop();

    // Whole microseconds of elapsed (64-bit integer division), as seconds.
    double Seconds() const;
};

}  // namespace kova

#endif
