// Virtual-key codes of the device's keys (defined with the backends, which produce them) and the keyboard
// state calls.
#pragma once

#include "os/backend/virtual_keys.h"
#include "os/kernel/types.h"

// Keyboard state: the high bit (negative result) means down; GetKeyState's low bit is the toggle.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);
