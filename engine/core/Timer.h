// The calibrated prototype of every timer of the engine; the Timer type itself
// is public.
#ifndef KOVA_CORE_TIMER_H
#define KOVA_CORE_TIMER_H

#include <kova/Timer.h>

namespace kova {

// The calibrated prototype, read-only once made: the first call of this or
// of BeginCalibration starts the calibration (a 1000 ms sleep on a thread of
// its own); this call waits for it to finish, later calls return at once.
const Timer& CalibratedTimer();
// Starts the calibration if it has not started; returns at once.
void BeginCalibration();
// Whether the calibration has finished in this process.
bool TimerCalibrated();
// A timer for an engine, made without waiting: its rate is the calibrated one
// once that is known, until then the rate measured so far (0 for the first
// millisecond). RefreshRate brings a timer's rate up to date that way.
Timer StartingTimer();
void RefreshRate(Timer& timer);

// The raw counter: the time-stamp counter where the compiler offers it, the
// monotonic clock in nanoseconds elsewhere.
uint64_t ReadTicks();

}  // namespace kova

#endif
