// The calibrated prototype of every timer of the engine; the Timer type itself
// is public.
#ifndef KOVA_CORE_TIMER_H
#define KOVA_CORE_TIMER_H

#include <kova/Timer.h>

namespace kova {

// Shared by every engine and read-only once made: the first call calibrates
// it (a 1000 ms sleep), later calls return it at once. Engines copy it.
const Timer& CalibratedTimer();
// Whether the calibration has run in this process.
bool TimerCalibrated();

// The raw counter: the time-stamp counter where the compiler offers it, the
// monotonic clock in nanoseconds elsewhere.
uint64_t ReadTicks();

}  // namespace kova

#endif
