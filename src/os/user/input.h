// How a backend (or a test) hands the device's input to the window system. Screen coordinates, calls on the
// user-interface thread. The window system routes each event as the platform does (capture, the window under
// the stylus, the focus window) and queues the messages on the owning thread.
#pragma once

#include "os/backend/input_sink.h"
#include "os/kernel/types.h"

#include <functional>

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
// The shell's routing of hardware keys: when set, a key for which it names a window goes to that window
// instead of the focus window, as the soft keys go to the menu bar in front. Null restores plain routing.
void setKeyRouter(std::function<HWND(UINT virtualKey)> router);

// The window system as a backend's input sink: the calls above, and a close request that sends WM_CLOSE to
// each visible top-level window, or posts the quit message when there is none.
InputSink& windowSystemInput();

} // namespace port::input
