// The handheld's chrome: the navigation bar across the top of the screen with the foreground window's title
// and its Done ("ok", command 1) or Cancel ("X", command 2) button, and the shell's own start-up.
//
// Implemented: SHDoneButton (SHDB_SHOW, SHDB_HIDE, SHDB_SHOWCANCEL); the navigation bar window "HHTaskBar"
// (top-most, never activated by a tap, shown in the dump with its title and button); port::shell::start.
//
// A tap on the button posts WM_COMMAND with the button's command (1 for Done, 2 for Cancel) to the
// foreground window. The button is the one that SHDoneButton set for that window; a window that never asked
// shows no button. The bar follows the windows that the shell knows of (those given to SHDoneButton,
// SHInitDialog, SHCreateMenuBar or SHHandleWMActivate) as they change; a tap and the dump look afresh.
#pragma once

#include "os/kernel/types.h"

constexpr DWORD SHDB_SHOW = 0x0001;
constexpr DWORD SHDB_HIDE = 0x0002;
constexpr DWORD SHDB_SHOWCANCEL = 0x0004;

// FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist, ERROR_INVALID_PARAMETER for an
// unknown mode.
BOOL SHDoneButton(HWND hwnd, DWORD state);

namespace port::shell {

// Registers the shell's window classes, its dump content and its soft-key routing, and creates the
// navigation bar, once per process (again if the bar was destroyed since). SHInitExtraControls and
// SHCreateMenuBar call it; the program may call it at start so that the chrome is there before any bar.
// Must run on the user-interface thread.
void start();

// The navigation bar window (null before start).
HWND navigationBar();

// Brings the chrome up to date with the windows: the navigation bar's title and button and which menu bar
// is in front. The shell calls it whenever a window it watches changes; exposed for the program and tests.
void refreshChrome();

} // namespace port::shell
