// The port's one clock. GetTickCount, timers, waits with time-outs on the user-interface thread and scrolling
// read it. In a window it follows the real monotonic clock; under scripts and tests it is virtual and moves
// only when the driver or the test advances it. Worker threads always run in real time.
#pragma once

#include "os/kernel/types.h"

namespace port::clock {

// Milliseconds since the clock started (wraps like the platform's tick count).
DWORD now();
// Switches between the virtual clock (true; the default, so unit tests never depend on real time) and the
// real one. The virtual clock keeps its current value across the switch.
void setVirtual(bool isVirtual);
bool isVirtual();
// Moves the virtual clock forward; ignored on the real clock.
void advance(DWORD ms);
// Lets `ms` pass for the caller on this clock: on the real clock the thread sleeps; on the virtual clock the
// clock moves forward at once, as the window system's waits do when only the time can end them.
void pause(DWORD ms);

} // namespace port::clock
