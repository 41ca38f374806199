// The engine-wide iteration timer; the Timer type itself is public.
#ifndef KOVA_CORE_TIMER_H
#define KOVA_CORE_TIMER_H

#include <kova/Timer.h>

namespace kova {

// Calibrated while the library loads (a 1000 ms sleep). Every other timer of
// the engine is a copy of it taken where it is used.
extern Timer iterationTimer;

// The raw counter: the time-stamp counter where the compiler offers it, the
// monotonic clock in nanoseconds elsewhere.
uint64_t ReadTicks();

}  // namespace kova

#endif
