// Driving the window system from a test on the virtual clock: pumping the calling thread's queue until it is
// idle, advancing the clock with the timers firing as they come due, and stylus and key gestures. Nothing
// here sleeps; every step runs the queue to idle before the next.
#pragma once

#include "os/kernel/types.h"

namespace tess::test {

// Dispatches (and translates) every message of the calling thread until none is left, painting included, and
// returns how many were dispatched. A queue that never empties (a window that never validates) fails the
// test.
int pump();
// Advances the virtual clock by `ms` one millisecond at a time, pumping after each step, so that timers fire
// at their due times and as often as they would.
void advance(DWORD ms);

void press(int x, int y);
void move(int x, int y);
void release(int x, int y);
// A press and a release at one screen point.
void tap(int x, int y);
// Press at the start, `steps` moves spread over `ms` milliseconds of virtual time, release at the end.
void drag(int x1, int y1, int x2, int y2, DWORD ms, int steps = 8);
// Key down and key up of one virtual key (with the shift or control key held when asked).
void key(UINT virtualKey, bool shift = false, bool control = false);

} // namespace tess::test
