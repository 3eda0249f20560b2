// Focus, activation and capture: SetFocus (WM_KILLFOCUS to the old window carrying the new one, then
// WM_SETFOCUS carrying the old one), GetFocus, SetActiveWindow (WM_ACTIVATE with WA_INACTIVE, then WA_ACTIVE
// or WA_CLICKACTIVE, each carrying the other window), GetActiveWindow, SetForegroundWindow,
// GetForegroundWindow, SetCapture, ReleaseCapture, GetCapture (WM_CAPTURECHANGED to the window that loses the
// capture). The handheld has one foreground application, so the focus, the active window and the capture are
// one state for the process.
#include "os/kernel/kernel.h"
#include "os/user/window_system.h"

using namespace port;
using namespace port::user;

namespace port::user {

FocusState& focusState() {
    static FocusState s;
    return s;
}

void forgetWindow(HWND hwnd) {
    FocusState& s = focusState();
    if (s.focus == hwnd)
        s.focus = nullptr;
    if (s.active == hwnd)
        s.active = nullptr;
    if (s.capture == hwnd)
        s.capture = nullptr;
}

namespace {

// Puts `hwnd` into one slot of the focus state; false (and nothing changed) when it is there already.
bool exchange(HWND FocusState::*slot, HWND hwnd, HWND& old) {
    auto lock = lockTree();
    old = focusState().*slot;
    if (old == hwnd)
        return false;
    focusState().*slot = hwnd;
    return true;
}

// Replaces one window of the focus state and tells the window that had it (when it is still there).
HWND replaceAndTell(HWND FocusState::*slot, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND old;
    if (exchange(slot, hwnd, old) && old && IsWindow(old))
        sendMessage(old, msg, wParam, lParam);
    return old;
}

HWND activate(HWND hwnd, WORD how) {
    HWND old;
    if (!exchange(&FocusState::active, hwnd, old))
        return old;
    if (old && IsWindow(old))
        sendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    if (!hwnd) {
        SetFocus(nullptr);
        return old;
    }
    if (!IsWindow(hwnd))
        return old;
    sendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(old));
    // A window that took the activation without placing the focus inside itself gets the focus.
    bool focusOutside;
    {
        auto lock = lockTree();
        if (focusState().active != hwnd)
            return old;
        Window* w = find(hwnd);
        Window* f = find(focusState().focus);
        focusOutside = w && (!f || topLevelOf(f) != w);
    }
    if (focusOutside)
        SetFocus(hwnd);
    return old;
}

} // namespace

// Activation on a stylus press taken from the queue: the press's top-level window becomes active with
// WA_CLICKACTIVE, unless the stylus is captured or the window is one that is never activated
// (WS_EX_NOACTIVATE, such as the shell's bars).
void activateForPress(HWND target) {
    HWND top = nullptr;
    {
        auto lock = lockTree();
        Window* w = find(target);
        if (!w || focusState().capture)
            return;
        Window* topWindow = topLevelOf(w);
        top = topWindow->hwnd;
        if (focusState().active == top || (topWindow->exStyle & WS_EX_NOACTIVATE))
            return;
    }
    activate(top, WA_CLICKACTIVE);
}

void windowHiding(Window* w) {
    HWND hwnd = w->hwnd;
    HWND next = nullptr;
    bool wasActive;
    {
        auto lock = lockTree();
        wasActive = focusState().active == hwnd;
        if (wasActive) {
            if (w->owner && visibleChain(w->owner) && w->owner->state != Window::State::Destroying)
                next = w->owner->hwnd;
            for (Window* t : desktop()->children) {
                if (next)
                    break;
                if (t != w && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) &&
                    t->state == Window::State::Alive)
                    next = t->hwnd;
            }
        }
    }
    if (wasActive)
        activate(next, WA_ACTIVE);
    HWND parent = nullptr;
    bool focusInside;
    {
        auto lock = lockTree();
        Window* f = find(focusState().focus);
        focusInside = f && isDescendant(w, f);
        if (focusInside && w->parent && w->parent != desktop())
            parent = w->parent->hwnd;
    }
    // The focus goes back to the parent of the hidden window (none for a top-level window).
    if (focusInside)
        SetFocus(parent);
}

} // namespace port::user

HWND SetFocus(HWND hwnd) {
    if (!hwnd)
        return replaceAndTell(&FocusState::focus, nullptr, WM_KILLFOCUS, 0, 0);
    HWND top;
    {
        auto lock = lockTree();
        Window* w = find(hwnd);
        if (!w || w == desktop()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (focusState().focus == hwnd)
            return hwnd;
        top = topLevelOf(w)->hwnd;
    }
    if (GetActiveWindow() != top) {
        activate(top, WA_ACTIVE);
        if (!IsWindow(hwnd))
            return nullptr;
    }
    HWND old;
    if (!exchange(&FocusState::focus, hwnd, old))
        return old;
    if (old && IsWindow(old)) {
        sendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
        if (GetFocus() != hwnd)
            return old; // the old window moved the focus elsewhere while losing it
    }
    if (IsWindow(hwnd))
        sendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    auto lock = lockTree();
    return focusState().focus;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND top;
    {
        auto lock = lockTree();
        Window* w = find(hwnd);
        if (!w || w == desktop()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        top = topLevelOf(w)->hwnd;
    }
    return activate(top, WA_ACTIVE);
}

HWND GetActiveWindow() {
    auto lock = lockTree();
    return focusState().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
    // The lowest bit asks for the window's owned windows to come forward with it; handles never have it set.
    const bool withOwned = (reinterpret_cast<std::uintptr_t>(hwnd) & 1) != 0;
    hwnd = reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(hwnd) & ~std::uintptr_t{1});
    if (!IsWindow(hwnd)) {
        // A window of another process is brought forward by that process.
        BOOL remoteResult = FALSE;
        if (auto remote = remoteWindowCalls().setForeground; remote && remote(hwnd, withOwned, &remoteResult))
            return remoteResult;
    }
    HWND top;
    std::vector<HWND> owned;
    {
        auto lock = lockTree();
        Window* w = find(hwnd);
        if (!w || w == desktop()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        Window* t = topLevelOf(w);
        top = t->hwnd;
        if (withOwned)
            for (Window* o : desktop()->children)
                if (o->owner == t && (o->style & WS_VISIBLE))
                    owned.push_back(o->hwnd);
    }
    SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND activeOwned = nullptr;
    {
        auto lock = lockTree();
        Window* a = find(focusState().active);
        if (a && a->owner && a->owner->hwnd == top)
            activeOwned = a->hwnd; // an owned window that is already active stays active
    }
    if (!activeOwned)
        activate(top, WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow() {
    return GetActiveWindow();
}

HWND SetCapture(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return replaceAndTell(&FocusState::capture, hwnd, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
}

BOOL ReleaseCapture() {
    replaceAndTell(&FocusState::capture, nullptr, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    auto lock = lockTree();
    return focusState().capture;
}
