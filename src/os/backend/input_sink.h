// What a backend hands the device's input to: an interface that the window system implements
// (port::input::windowSystemInput in os/user), so that a backend needs nothing above the screen. Screen
// coordinates; every call comes from the user-interface thread.
#pragma once

#include "os/kernel/types.h"

namespace port {

class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void stylusDown(int x, int y) = 0;
    virtual void stylusMove(int x, int y) = 0;
    virtual void stylusUp(int x, int y) = 0;
    // A virtual-key code of os/backend/virtual_keys.h.
    virtual void keyDown(UINT virtualKey) = 0;
    virtual void keyUp(UINT virtualKey) = 0;
    // A typed character, for text that has no key of its own.
    virtual void character(WCHAR c) = 0;
    // The person closed the device's window: the program is asked to end.
    virtual void closeRequested() = 0;
};

} // namespace port
