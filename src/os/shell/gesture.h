// Tap-and-hold recognition.
//
// Implemented: SHRecognizeGesture (SHRG_RETURNCMD, SHRG_NOTIFYPARENT, SHRG_LONGDELAY); GN_CONTEXTMENU.
//
// Called while the stylus is down (from WM_LBUTTONDOWN), it waits in a loop of its own, dispatching other
// messages, until the stylus is released, moves farther than the hold tolerance, or has been held still for
// the hold time on the port clock. Held still: GN_CONTEXTMENU, returned with SHRG_RETURNCMD, otherwise sent
// to the parent of hwndClient as WM_NOTIFY (NMRGINFO) with SHRG_NOTIFYPARENT. Anything else returns 0 and
// leaves the release or the move in the queue, so the tap goes on as an ordinary tap.
#pragma once

#include "os/kernel/types.h"
#include "os/user/messages.h"

constexpr DWORD SHRG_RETURNCMD = 0x00000001;
constexpr DWORD SHRG_NOTIFYPARENT = 0x00000002;
constexpr DWORD SHRG_LONGDELAY = 0x00000008;
constexpr DWORD SHRG_NOANIMATION = 0x00000010;

constexpr UINT GN_CONTEXTMENU = 1000;

struct SHRGINFO {
    DWORD cbSize;
    HWND hwndClient;
    POINT ptDown;
    DWORD dwFlags;
};
using PSHRGINFO = SHRGINFO*;

struct NMRGINFO {
    NMHDR hdr;
    POINT ptAction;
    DWORD dwItemSpec;
};

namespace port::shell {

// How long the stylus must stay still, and how far (in pixels at 96 dpi) it may wander meanwhile.
constexpr DWORD kHoldTimeMs = 500;
constexpr DWORD kLongHoldTimeMs = 1000;
constexpr int kHoldTolerance = 5;

} // namespace port::shell

// ptDown is in hwndClient's client coordinates. 0 with ERROR_INVALID_PARAMETER for a bad structure.
DWORD SHRecognizeGesture(SHRGINFO* info);
