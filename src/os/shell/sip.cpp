// The input panel: SipGetInfo, SHSipPreference and the panel window "SipWndClass" (WM_PAINT,
// WM_MOUSEACTIVATE). The panel is a plain band without keys; typed text comes from the hardware keyboard.
#include "os/shell/sip.h"

#include "os/backend/screen.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/shell/chrome.h"
#include "os/shell/chrome_internal.h"
#include "os/user/describe.h"
#include "os/user/user.h"

#include <atomic>
#include <vector>

namespace {

// Holds one flag for the whole process, whether the panel is up, and derives the rectangles, the
// panel window's visibility and the dump from it. SHSipPreference is the one place that changes
// the flag; it then brings the window into line and tells the other windows. The panel window is
// created when the panel first comes up and is hidden, not destroyed, when it goes down.
constexpr LPCWSTR kSipClass = u"SipWndClass";

// Whether the panel is up is read from any thread (SipGetInfo); the panel's window is the shell thread's own
// (chrome_internal.h).
std::atomic<bool> g_up{false};
HWND g_panel = nullptr;

// The panel stands on the bottom edge of the work area: with a bottom of 294 and a height of 80 it
// spans 214 to 294. The result is the same while the panel is down.
RECT panelRect() {
    RECT wa = port::Screen::get().workArea();
    return RECT{wa.left, wa.bottom - port::shell::sipHeight(), wa.right, wa.bottom};
}

LRESULT sipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT c{};
        GetClientRect(hwnd, &c);
        port::shell::detail::fillSolid(dc, c, RGB(0xC8, 0xC8, 0xD0));
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_MOUSEACTIVATE:
        return port::shell::detail::kMaNoActivate;
    case WM_DESTROY:
        // Forgetting the handle lets updateSipWindow create a new window the next time the panel
        // is up.
        if (hwnd == g_panel)
            g_panel = nullptr;
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void writeSip(HWND, port::user::DumpWriter& out) {
    out.beginObject();
    out.member("up", g_up.load());
    out.endObject();
}

// Every visible top-level window outside the chrome hears of the change, as the platform broadcasts it.
void announce() {
    // The handles are collected first because a handler may create, destroy or reorder windows,
    // which would upset a walk in progress. For the same reason each one is checked again before
    // its message is sent.
    std::vector<HWND> windows;
    for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (IsWindowVisible(h) && !port::shell::detail::isChromeWindow(h))
            windows.push_back(h);
    for (HWND h : windows)
        if (IsWindow(h))
            SendMessageW(h, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
}

} // namespace

BOOL SipGetInfo(SIPINFO* info) {
    if (!info || info->cbSize != sizeof(SIPINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->fdwFlags = (g_up ? SIPF_ON : SIPF_OFF) | SIPF_DOCKED;
    info->rcVisibleDesktop = port::shell::visibleDesktop();
    info->rcSipRect = panelRect();
    info->dwImDataSize = 0;
    info->pvImData = nullptr;
    return TRUE;
}

BOOL SHSipPreference(HWND hwnd, SIPSTATE state) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!port::shell::detail::refuseOtherThreads())
        return FALSE;
    bool up = g_up;
    switch (state) {
    case SIP_UP:
        up = true;
        break;
    case SIP_DOWN:
    case SIP_FORCEDOWN:
        up = false;
        break;
    // These two keep the current state, so they end at the comparison below with TRUE and no
    // broadcast.
    case SIP_UNCHANGED:
    case SIP_INPUTDIALOG:
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Besides saving work, this ends the recursion when a handler of the broadcast asks for the
    // state that has just been set.
    if (up == g_up)
        return TRUE;
    port::shell::start();
    // The flag must change before the broadcast: handlers call visibleDesktop, which would
    // otherwise still give them the old room.
    g_up = up;
    port::shell::detail::updateSipWindow();
    announce();
    return TRUE;
}

namespace port::shell {

int sipHeight() {
    return dpY(80);
}

bool sipIsUp() {
    return g_up;
}

RECT visibleDesktop() {
    RECT r = Screen::get().workArea();
    if (g_up)
        r.bottom -= sipHeight();
    return r;
}

} // namespace port::shell

namespace port::shell::detail {

void registerSipClass() {
    registerChromeClass(kSipClass, sipProc);
    port::user::registerDumpContent(kSipClass, writeSip);
}

// Safe to repeat, as it acts only where the window and the flag disagree. SW_SHOWNA shows the
// panel without activating it, so the window being typed into stays active.
void updateSipWindow() {
    if (g_up && !IsWindow(g_panel)) {
        RECT r = panelRect();
        g_panel = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kSipClass, u"", WS_POPUP, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    }
    if (IsWindow(g_panel)) {
        const bool shown = IsWindowVisible(g_panel) != FALSE;
        if (g_up && !shown)
            ShowWindow(g_panel, SW_SHOWNA);
        else if (!g_up && shown)
            ShowWindow(g_panel, SW_HIDE);
    }
}

bool isSipWindow(HWND hwnd) {
    // Before the panel first comes up g_panel is null, and without the first test a null handle
    // would match it.
    return hwnd && hwnd == g_panel;
}

} // namespace port::shell::detail
