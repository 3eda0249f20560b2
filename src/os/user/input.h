// How a backend (or a test) hands the device's input to the window system. Screen coordinates, calls on the
// user-interface thread. The window system routes each event as the platform does (capture, the window under
// the stylus, the focus window) and queues the messages on the owning thread.
#pragma once

#include "os/kernel/types.h"

namespace port::input {

void stylusDown(int x, int y);
void stylusMove(int x, int y);
void stylusUp(int x, int y);
void keyDown(UINT virtualKey);
void keyUp(UINT virtualKey);
// A typed character (WM_CHAR to the focus window), for text that has no key of its own.
void character(WCHAR c);
// Where the stylus is and whether it is down (the last event delivered).
POINT stylusPosition();
bool stylusIsDown();

} // namespace port::input
