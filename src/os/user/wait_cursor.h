// The wait cursor for the length of a scope: shown when it is made, and the cursor shown before put back on
// every way out.
#pragma once

#include "os/user/user.h"

namespace port::user {

class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

} // namespace port::user
