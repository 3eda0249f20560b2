// The navigation bar ("HHTaskBar"), SHDoneButton, the watch on windows that the chrome follows, and the
// shell's start-up. Messages of the bar: WM_PAINT, WM_LBUTTONDOWN/WM_LBUTTONUP (the Done or Cancel button),
// WM_MOUSEACTIVATE (never activated), and a private message that runs a scheduled refresh.
#include "os/shell/chrome.h"

#include "os/backend/screen.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/shell/chrome_internal.h"
#include "os/user/describe.h"
#include "os/user/input.h"
#include "os/user/user.h"

#include <atomic>
#include <map>
#include <string>

namespace {

constexpr LPCWSTR kNavClass = u"HHTaskBar";
constexpr UINT kRefreshMessage = WM_USER + 0x100;

// Everything below is the shell thread's own (chrome_internal.h).
std::atomic<DWORD> g_shellThread{0};
HWND g_nav = nullptr;
// True while a kRefreshMessage is in the bar's queue, so that a burst of changes to watched
// windows costs one refresh.
bool g_refreshPending = false;
// True while refreshChrome runs; a nested call returns at once instead of starting a second pass.
bool g_refreshing = false;
// The Done button's mode of each window that asked for one.
std::map<HWND, DWORD> g_doneModes;
// The window that the navigation bar stands for, its title and its button's mode.
HWND g_target = nullptr;
std::u16string g_title;
DWORD g_mode = 0;
// The original procedures of the watched windows.
std::map<HWND, WNDPROC> g_watched;

int buttonWidth() {
    return port::dpX(30);
}

// In client coordinates of the bar. Painting and hit testing both use it, so the area that is
// drawn is the area that answers a tap.
RECT buttonRect() {
    RECT r{};
    GetClientRect(g_nav, &r);
    r.left = r.right - buttonWidth();
    return r;
}

// The result is both the command to post and the test for a button: 0 means none, SHDB_SHOW gives
// 1 and SHDB_SHOWCANCEL (4) gives 2.
UINT buttonCommand() {
    return g_mode == SHDB_SHOW ? 1u : g_mode == SHDB_SHOWCANCEL ? 2u : 0u;
}

std::u16string windowTitle(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    // One unit more than the length makes room for the terminator: a title of 5 units gets a
    // buffer of 6 and is cut back to the 5 that were copied. A failed call gives an empty title.
    std::u16string t(static_cast<std::size_t>(n > 0 ? n : 0) + 1, u'\0');
    int got = GetWindowTextW(hwnd, t.data(), static_cast<int>(t.size()));
    t.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return t;
}

void updateNavBar() {
    HWND fg = GetForegroundWindow();
    // When the chrome itself or no window is in front, the bar keeps its present target as long as
    // that window exists; otherwise title and button are cleared.
    if (!fg || port::shell::detail::isChromeWindow(fg))
        fg = IsWindow(g_target) ? g_target : nullptr;
    std::u16string title = fg ? windowTitle(fg) : std::u16string();
    DWORD mode = 0;
    if (fg) {
        auto it = g_doneModes.find(fg);
        if (it != g_doneModes.end())
            mode = it->second;
    }
    // The bar is repainted only when something it shows has changed. The new state is stored first
    // because paintNavBar draws from these globals and does not ask the target.
    if (fg != g_target || title != g_title || mode != g_mode) {
        g_target = fg;
        g_title = std::move(title);
        g_mode = mode;
        InvalidateRect(g_nav, nullptr, TRUE);
    }
}

void paintNavBar(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{};
    GetClientRect(hwnd, &r);
    port::shell::detail::fillSolid(dc, r, RGB(0x10, 0x30, 0x70));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
    RECT text = r;
    text.left += port::dpX(6);
    // The button's width is left free even when there is no button, so the title's space stays the
    // same.
    text.right -= buttonWidth();
    DrawTextW(dc, g_title.c_str(), static_cast<int>(g_title.size()), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (UINT cmd = buttonCommand()) {
        RECT b = buttonRect();
        port::shell::detail::fillSolid(dc, b, RGB(0x30, 0x60, 0xB0));
        const char16_t* label = cmd == 1 ? u"ok" : u"X";
        DrawTextW(dc, label, -1, &b, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(hwnd, &ps);
}

// Set by a press on the button and used up by the next release, so a tap counts only when both
// fall inside the button.
bool g_pressedButton = false;

LRESULT navProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        paintNavBar(hwnd);
        return 0;
    case WM_MOUSEACTIVATE:
        return port::shell::detail::kMaNoActivate;
    case WM_LBUTTONDOWN: {
        RECT b = buttonRect();
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        g_pressedButton = buttonCommand() != 0 && PtInRect(&b, p);
        return 0;
    }
    case WM_LBUTTONUP: {
        RECT b = buttonRect();
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const bool hit = g_pressedButton && PtInRect(&b, p);
        g_pressedButton = false;
        // The window is asked again: it may have changed since the bar was drawn.
        updateNavBar();
        // The command is read after the update, so it matches the present target: if Done was
        // drawn but the window now in front asked for Cancel, 2 is posted, and if that window has
        // no button, nothing is.
        if (hit && buttonCommand() && IsWindow(g_target))
            PostMessageW(g_target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(buttonCommand()), 0), 0);
        return 0;
    }
    case kRefreshMessage:
        // Cleared before the refresh, so that a change arriving while it runs can schedule
        // another.
        g_refreshPending = false;
        port::shell::refreshChrome();
        return 0;
    case WM_DESTROY:
        // With the handle forgotten, the next start() creates a new bar.
        if (hwnd == g_nav)
            g_nav = nullptr;
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT watchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The original procedure is looked up before the switch because WM_NCDESTROY erases the entry,
    // and the message must still be passed on.
    auto it = g_watched.find(hwnd);
    WNDPROC original = it != g_watched.end() ? it->second : DefWindowProcW;
    switch (msg) {
    case WM_SHOWWINDOW:
    case WM_ENABLE:
    case WM_ACTIVATE:
    case WM_SETTEXT:
    case WM_DESTROY:
    case WM_WINDOWPOSCHANGED:
        // The original procedure has not handled the message yet, so a WM_SETTEXT title is not
        // stored at this point. The posted refresh runs later and reads the new state.
        port::shell::detail::scheduleRefresh();
        break;
    case WM_NCDESTROY: {
        // This is a window's last message. Both entries go, so that a later window given the same
        // handle value inherits neither procedure nor button.
        g_watched.erase(hwnd);
        g_doneModes.erase(hwnd);
        // The procedure is put back only while watchProc is still the outermost one; otherwise
        // this would cut out a subclass installed after it.
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == watchProc)
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        return CallWindowProcW(original, hwnd, msg, wParam, lParam);
    }
    default:
        break;
    }
    return CallWindowProcW(original, hwnd, msg, wParam, lParam);
}

void writeNavBar(HWND, port::user::DumpWriter& out) {
    // A window that the shell does not watch may have come forward since the last refresh.
    updateNavBar();
    out.beginObject();
    out.member("title", g_title);
    out.member("target", port::user::dumpHandle(g_target));
    out.key("button");
    if (UINT cmd = buttonCommand()) {
        out.beginObject();
        out.member("text", cmd == 1 ? "ok" : "X");
        out.member("command", cmd);
        out.endObject();
    } else {
        out.null();
    }
    out.endObject();
}

} // namespace

BOOL SHDoneButton(HWND hwnd, DWORD state) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The modes are compared as whole values, not as flags: SHDB_SHOW | SHDB_SHOWCANCEL (5) is
    // refused.
    if (state != SHDB_SHOW && state != SHDB_HIDE && state != SHDB_SHOWCANCEL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The maps have no lock, so a call from another thread must be turned away before it reaches
    // them.
    if (!port::shell::detail::refuseOtherThreads())
        return FALSE;
    port::shell::start();
    // Hiding removes the entry, which leaves the window like one that never asked for a button.
    if (state == SHDB_HIDE)
        g_doneModes.erase(hwnd);
    else
        g_doneModes[hwnd] = state;
    port::shell::detail::watchWindow(hwnd);
    port::shell::refreshChrome();
    return TRUE;
}

namespace port::shell {

void start() {
    DWORD none = 0;
    // The first caller claims the shell for its thread; the exchange succeeds only while the owner
    // is 0, so two threads cannot both win.
    g_shellThread.compare_exchange_strong(none, GetCurrentThreadId());
    if (!detail::onShellThread())
        return;
    static bool registered = false;
    if (!registered) {
        registered = true;
        detail::registerChromeClass(kNavClass, navProc);
        detail::registerMenuBarClass();
        detail::registerSipClass();
        port::user::registerDumpContent(kNavClass, writeNavBar);
        port::input::setKeyRouter(detail::softKeyTarget);
    }
    // Registration happens once, but the bar is created again whenever its window is gone.
    if (!IsWindow(g_nav)) {
        Screen& s = Screen::get();
        g_nav = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kNavClass, u"", WS_POPUP, 0, 0, s.width(),
                                s.navBarHeight(), nullptr, nullptr, nullptr, nullptr);
        ShowWindow(g_nav, SW_SHOWNA);
        // A new bar starts from an empty state, so nothing is carried over from a destroyed one
        // before updateNavBar fills it.
        g_target = nullptr;
        g_title.clear();
        g_mode = 0;
        updateNavBar();
    }
}

HWND navigationBar() {
    return IsWindow(g_nav) ? g_nav : nullptr;
}

void refreshChrome() {
    if (g_refreshing || !IsWindow(g_nav))
        return;
    g_refreshing = true;
    updateNavBar();
    detail::updateMenuBars();
    detail::updateSipWindow();
    g_refreshing = false;
}

} // namespace port::shell

namespace port::shell::detail {

bool onShellThread() {
    const DWORD owner = g_shellThread.load();
    // Until start() has claimed a thread, every thread passes.
    return owner == 0 || owner == GetCurrentThreadId();
}

bool refuseOtherThreads() {
    if (onShellThread())
        return true;
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

void registerChromeClass(LPCWSTR name, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

void fillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void watchWindow(HWND hwnd) {
    // A window must not be watched twice: watchProc would be recorded as its own original and call
    // itself without end.
    if (!IsWindow(hwnd) || g_watched.count(hwnd) || isChromeWindow(hwnd))
        return;
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchProc)));
    if (previous)
        g_watched[hwnd] = previous;
}

void scheduleRefresh() {
    if (g_refreshPending || !IsWindow(g_nav))
        return;
    // The flag follows the result of the post, so after a failed one the next change tries again.
    g_refreshPending = PostMessageW(g_nav, kRefreshMessage, 0, 0) != FALSE;
}

bool isChromeWindow(HWND hwnd) {
    return hwnd && (hwnd == g_nav || isMenuBar(hwnd) || isSipWindow(hwnd));
}

HWND topLevelOf(HWND hwnd) {
    // The style is tested at each step because GetParent also returns the owner of a popup, and
    // the climb must stop at the popup itself.
    while (hwnd && (GetWindowLongW(hwnd, GWL_STYLE) & static_cast<LONG>(WS_CHILD))) {
        HWND parent = GetParent(hwnd);
        if (!parent)
            break;
        hwnd = parent;
    }
    return hwnd;
}

} // namespace port::shell::detail
