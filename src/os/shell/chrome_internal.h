// What the shell's files share among themselves: the watch on windows whose changes move the chrome, the
// chrome's colours, and the menu bars' and input panel's parts of a refresh. Not an interface for others.
#pragma once

#include "os/kernel/types.h"
#include "os/user/messages.h"

namespace port::shell::detail {

// The shell's state (the navigation bar and its Done buttons, the menu bars, the input panel's window) is
// confined to one thread: the first that starts the shell, which owns the chrome's windows and runs their
// procedures. It is kept without locks for that reason; the entry points that change it refuse any other
// thread with ERROR_ACCESS_DENIED and change nothing. Whether the input panel is up may be read anywhere.
bool onShellThread();
// onShellThread(), or FALSE with ERROR_ACCESS_DENIED.
bool refuseOtherThreads();

// Subclasses a window (once) so that its showing, hiding, enabling, activation, title and destruction make
// the chrome refresh soon after.
void watchWindow(HWND hwnd);
// Asks for a refresh when the queue is next pumped (several requests make one refresh).
void scheduleRefresh();
// True for the shell's own top-level windows (navigation bar, menu bars, input panel).
bool isChromeWindow(HWND hwnd);
// The top-level window that a window belongs to (itself for a top-level window).
HWND topLevelOf(HWND hwnd);

// Registers one of the shell's window classes (global, arrow cursor, no background).
void registerChromeClass(LPCWSTR name, WNDPROC proc);
// Fills a rectangle with a colour of the chrome.
void fillSolid(HDC dc, const RECT& rect, COLORREF colour);
// What the chrome's windows answer to WM_MOUSEACTIVATE (MA_NOACTIVATE): a tap on them never takes the
// activation from the program's window.
constexpr LRESULT kMaNoActivate = 3;

void registerMenuBarClass();
void updateMenuBars();
HWND softKeyTarget(UINT virtualKey);
bool isMenuBar(HWND hwnd);

void registerSipClass();
void updateSipWindow();
bool isSipWindow(HWND hwnd);

} // namespace port::shell::detail
