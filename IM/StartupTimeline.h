// An opt-in record of the start-up, for writers and developers: with
// KOVA_STARTUP_TIMELINE set (to anything but "" or "0"), each mark prints to
// standard error the milliseconds since the process started, so that the time
// the loader and Qt take before main counts too.
#ifndef IM_STARTUPTIMELINE_H
#define IM_STARTUPTIMELINE_H

namespace im::startup {

bool Enabled();
// Prints "startup: <ms> ms <what>" when enabled; nothing otherwise.
void Mark(const char* what);
// Milliseconds from the kernel's record of the process start (kept to a
// hundredth of a second) to now.
double MillisecondsSinceStart();

}  // namespace im::startup

#endif
