// SHRecognizeGesture: tap-and-hold in a wait loop of its own on the port clock (a thread timer wakes it at
// the hold time, so the virtual clock of tests and scripts moves to exactly that moment).
#include "os/shell/gesture.h"

#include "os/backend/screen.h"
#include "os/kernel/kernel.h"
#include "os/user/user.h"

#include <cstdlib>

namespace {

// Decides whether the stylus stays down near one point for the hold time, and reports a hold as a
// context-menu gesture. SHRecognizeGesture checks its argument and runs waitForHold, which pumps
// the thread's messages while stylusEnds watches the mouse ones. A mouse message that ends the
// wait stays queued for the client's normal handling.
enum class Outcome { Held, NotHeld, Quit };

// Looks at the next stylus message without taking it, unless it is a move within the tolerance, which the
// hold swallows.
bool stylusEnds(HWND client, POINT down, bool& ended) {
    // Returns true when a mouse message was found; ended then tells whether it stops the hold or
    // was a small move, now removed.
    MSG m;
    if (!PeekMessageW(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE))
        return false;
    if (m.message == WM_MOUSEMOVE && m.hwnd == client) {
        POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        if (std::abs(p.x - down.x) <= port::dpX(port::shell::kHoldTolerance) &&
            std::abs(p.y - down.y) <= port::dpY(port::shell::kHoldTolerance)) {
            PeekMessageW(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
            return true;
        }
    }
    ended = true;
    return true;
}

Outcome waitForHold(HWND client, POINT down, DWORD holdMs) {
    const DWORD start = GetTickCount();
    const UINT_PTR timer = SetTimer(nullptr, 0, holdMs, nullptr);
    Outcome outcome = Outcome::NotHeld;
    for (;;) {
        bool ended = false;
        // Mouse messages are checked before the timer, so a lift already queued when the time runs
        // out still counts as not held.
        if (stylusEnds(client, down, ended)) {
            if (ended)
                break;
            continue;
        }
        MSG m;
        // The two ranges leave out the mouse messages, which stylusEnds alone may remove.
        if (PeekMessageW(&m, nullptr, 0, WM_MOUSEFIRST - 1, PM_REMOVE) ||
            PeekMessageW(&m, nullptr, WM_MOUSELAST + 1, 0xFFFFFFFFu, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // Taking WM_QUIT consumed it, so it is posted again for the caller's own loop.
                PostQuitMessage(static_cast<int>(m.wParam));
                outcome = Outcome::Quit;
                break;
            }
            if (m.message == WM_TIMER && m.hwnd == nullptr && m.wParam == timer) {
                outcome = Outcome::Held;
                break;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
            continue;
        }
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (GetTickCount() - start >= holdMs) {
            outcome = Outcome::Held;
            break;
        }
        // A handler dispatched above may have destroyed the window.
        if (!IsWindow(client))
            break;
        WaitMessage();
    }
    if (timer)
        KillTimer(nullptr, timer);
    return outcome;
}

} // namespace

DWORD SHRecognizeGesture(SHRGINFO* info) {
    if (!info || info->cbSize < sizeof(SHRGINFO) || !IsWindow(info->hwndClient)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD holdMs =
        (info->dwFlags & SHRG_LONGDELAY) ? port::shell::kLongHoldTimeMs : port::shell::kHoldTimeMs;
    if (waitForHold(info->hwndClient, info->ptDown, holdMs) != Outcome::Held)
        return 0;
    // This flag wins over SHRG_NOTIFYPARENT: the parent gets no message.
    if (info->dwFlags & SHRG_RETURNCMD)
        return GN_CONTEXTMENU;
    if (info->dwFlags & SHRG_NOTIFYPARENT) {
        HWND parent = GetParent(info->hwndClient);
        if (parent) {
            NMRGINFO n{};
            n.hdr.hwndFrom = info->hwndClient;
            n.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(info->hwndClient));
            n.hdr.code = GN_CONTEXTMENU;
            n.ptAction = info->ptDown;
            // Converts the copy, leaving the caller's point in client coordinates.
            ClientToScreen(info->hwndClient, &n.ptAction);
            SendMessageW(parent, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
        }
    }
    return GN_CONTEXTMENU;
}
