// SHInitDialog, SHHandleWMActivate, SHHandleWMSettingChange and SHInitExtraControls.
#include "os/shell/shell_dialog.h"

#include "os/backend/screen.h"
#include "os/kernel/kernel.h"
#include "os/shell/chrome.h"
#include "os/shell/chrome_internal.h"
#include "os/shell/sip.h"
#include "os/user/user.h"

namespace {

// Fits dialogs and top-level windows to the room that the chrome and the input panel leave, and
// carries the panel's state across activations in the caller's SHACTIVATEINFO. A dialog is placed
// once, when it is initialised; later panel changes reach a window as WM_SETTINGCHANGE, whose
// handler here adjusts the height alone. Activation can itself move the panel through
// SHSipPreference, which sends that message before it returns.
constexpr DWORD kKnownFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN |
                              SHIDIF_FULLSCREENNOMENUBAR | SHIDIF_EMPTYMENU | SHIDIF_WANTSCROLLBAR |
                              SHIDIF_CANCELBUTTON;

void placeOn(HWND hwnd, const RECT& r) {
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

BOOL SHInitDialog(PSHINITDLGINFO info) {
    // One unknown flag bit refuses the whole call before anything has changed.
    if (!info || !(info->dwMask & SHIDIM_FLAGS) || (info->dwFlags & ~kKnownFlags)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsWindow(info->hDlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    port::shell::start();
    const DWORD f = info->dwFlags;
    // The panel goes down before any sizing, because SHIDIF_SIZEDLG measures the visible desktop,
    // which is shorter while the panel is up.
    if (f & SHIDIF_SIPDOWN)
        SHSipPreference(info->hDlg, SIP_DOWN);
    // Full screen wins when both size flags are set, and it ignores the panel.
    // SHIDIF_FULLSCREENNOMENUBAR counts only together with it.
    if (f & SHIDIF_SIZEDLGFULLSCREEN) {
        RECT r = port::Screen::get().workArea();
        if (f & SHIDIF_FULLSCREENNOMENUBAR)
            r.bottom = port::Screen::get().height();
        placeOn(info->hDlg, r);
    } else if (f & SHIDIF_SIZEDLG) {
        placeOn(info->hDlg, port::shell::visibleDesktop());
    }
    if (f & SHIDIF_DONEBUTTON)
        SHDoneButton(info->hDlg, SHDB_SHOW);
    else if (f & SHIDIF_CANCELBUTTON)
        SHDoneButton(info->hDlg, SHDB_SHOWCANCEL);
    port::shell::detail::watchWindow(info->hDlg);
    port::shell::refreshChrome();
    return TRUE;
}

BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool active = LOWORD(wParam) != WA_INACTIVE;
    // The panel moves only when its state differs from the remembered one, so an unchanged state
    // sends no broadcast. A zeroed structure counts as "was down": its first activation lowers a
    // raised panel.
    if (info) {
        if (!active) {
            info->fSipOnDeactivation = port::shell::sipIsUp() ? 1u : 0u;
        } else if ((info->fSipOnDeactivation != 0) != port::shell::sipIsUp()) {
            SHSipPreference(hwnd, info->fSipOnDeactivation ? SIP_UP : SIP_DOWN);
        }
        info->fActive = active ? 1u : 0u;
        // Read again here, since SHSipPreference above may have changed the state or refused to.
        info->fSipUp = port::shell::sipIsUp() ? 1u : 0u;
    }
    port::shell::detail::watchWindow(hwnd);
    port::shell::detail::scheduleRefresh();
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* info) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (wParam != SPI_SETSIPINFO)
        return TRUE;
    if (info)
        info->fSipUp = port::shell::sipIsUp() ? 1u : 0u;
    // Only a top-level window takes the screen's room; a child follows its parent.
    if (GetWindowLongW(hwnd, GWL_STYLE) & static_cast<LONG>(WS_CHILD))
        return TRUE;
    RECT r{};
    GetWindowRect(hwnd, &r);
    const RECT visible = port::shell::visibleDesktop();
    // With the window's top at 60 and the visible bottom at 214 the height becomes 154. A window
    // that starts at or below the visible bottom keeps its size.
    const int height = visible.bottom - r.top;
    if (height > 0)
        SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

BOOL SHInitExtraControls() {
    port::shell::start();
    return TRUE;
}
