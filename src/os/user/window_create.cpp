// Creating and destroying windows: CreateWindowExW (WM_NCCREATE, WM_CREATE with CREATESTRUCTW, then WM_SIZE
// and WM_MOVE, then showing for WS_VISIBLE) and DestroyWindow (owned windows first, hiding, WM_DESTROY
// parent-first, WM_NCDESTROY children-first). New children go to the bottom of their siblings, so that the
// first-created child is GW_CHILD; new top-level windows go to the top.
#include "os/backend/screen.h"
#include "os/kernel/kernel.h"
#include "os/user/window_system.h"

#include <algorithm>

namespace port::user {

namespace {

// Index 0 of the desktop's children is the top of the stack. A topmost window goes there, any
// other goes just below the leading run of topmost ones: with T1, T2, A in the list, a plain B
// gives T1, T2, B, A.
void insertTopLevel(Window* w) {
    auto& s = desktop()->children;
    auto it = s.begin();
    if (!(w->exStyle & WS_EX_TOPMOST))
        while (it != s.end() && ((*it)->exStyle & WS_EX_TOPMOST))
            ++it;
    s.insert(it, w);
}

// The children are listed only after the window's own WM_DESTROY has returned, and each handle is
// looked up again before use, because any handler may destroy windows that are still to be
// visited.
void sendDestroy(const std::shared_ptr<Window>& w) {
    sendMessage(w->hwnd, WM_DESTROY, 0, 0);
    for (HWND c : childWindows(w.get()))
        if (auto cw = lookupQuiet(c))
            sendDestroy(cw);
}

// Recurses before sending, so the deepest windows get WM_NCDESTROY first. The caller's shared_ptr
// keeps the object alive after its table entry is gone.
void finalDestroy(const std::shared_ptr<Window>& w) {
    for (HWND c : childWindows(w.get()))
        if (auto cw = lookupQuiet(c))
            finalDestroy(cw);
    sendMessage(w->hwnd, WM_NCDESTROY, 0, 0);
    // Done after WM_NCDESTROY, so that timers and messages the handler itself added go too, and
    // before the handle leaves the table.
    killTimersOf(w->hwnd);
    dropMessagesFor(w->hwnd);
    auto lock = lockTree();
    forgetWindow(w->hwnd);
    // The tree holds raw pointers, so the parent's list must lose this one before the object can
    // be freed.
    if (w->parent) {
        auto& s = w->parent->children;
        s.erase(std::remove(s.begin(), s.end(), w.get()), s.end());
        w->parent = nullptr;
    }
    // Windows may still name this one as owner, for instance those of another thread, which
    // DestroyWindow refuses to destroy; their raw pointer must not outlive it.
    for (auto& [h, other] : windowTable().all())
        if (other->owner == w.get())
            other->owner = nullptr;
    if (w->cls)
        --w->cls->windows;
    removeFromTable(w->hwnd);
}

} // namespace

} // namespace port::user

using namespace port;
using namespace port::user;

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    claimInputThread();
    auto cls = findClass(className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    std::shared_ptr<Window> w;
    {
        auto lock = lockTree();
        Window* p = nullptr;
        Window* owner = nullptr;
        if (parent) {
            p = find(parent);
            if (!p) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
        }
        if (style & WS_CHILD) {
            if (!p) {
                SetLastError(ERROR_TLW_WITH_WSCHILD);
                return nullptr;
            }
        } else {
            // A pop-up is owned by the top-level window above the given parent, even when that
            // parent is a nested child; the desktop as parent means no owner.
            owner = p && p != desktop() ? topLevelOf(p) : nullptr;
            p = desktop();
        }
        if (p == desktop()) {
            RECT work = Screen::get().workArea();
            // CW_USEDEFAULT in x replaces y as well, and in width replaces height, whatever the
            // caller passed there.
            if (x == CW_USEDEFAULT) {
                x = work.left;
                y = work.top;
            }
            if (width == CW_USEDEFAULT) {
                width = work.right - work.left;
                height = work.bottom - work.top;
            }
        } else {
            if (x == CW_USEDEFAULT)
                x = y = 0;
            if (width == CW_USEDEFAULT)
                width = height = 0;
        }
        w = std::make_shared<Window>();
        w->cls = cls;
        w->thread = GetCurrentThreadId();
        w->parent = p;
        w->owner = owner;
        // Negative sizes count as 0: x 10 with width -5 gives left and right both 10.
        w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
        // WS_VISIBLE is held back until ShowWindow at the end, so that showing is a real change;
        // CREATESTRUCTW still carries the style as requested.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->id = (style & WS_CHILD) ? reinterpret_cast<UINT_PTR>(menuOrId) : 0;
        w->proc = cls->wc.lpfnWndProc;
        w->instance = instance;
        w->extra.assign(static_cast<std::size_t>(cls->wc.cbWndExtra), 0);
        w->hwnd = HandleTable<Window>::as<HWND>(windowTable().add(w));
        if (p == desktop())
            insertTopLevel(w.get());
        else
            p->children.push_back(w.get());
        // Balanced by the decrement in finalDestroy; UnregisterClassW refuses while windows of the
        // class exist.
        ++cls->windows;
    }
    HWND hwnd = w->hwnd;
    CREATESTRUCTW cs{param,      instance,  menuOrId, parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    // Sent with the tree lock released, as the procedure may call back into the window system. A
    // refusal here goes straight to finalDestroy, so the window gets WM_NCDESTROY but no
    // WM_DESTROY.
    if (!sendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (IsWindow(hwnd))
            finalDestroy(w);
        return nullptr;
    }
    if (sendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        return nullptr;
    }
    // Every handler may destroy the new window, so its handle is checked again after each message.
    if (!IsWindow(hwnd))
        return nullptr;
    RECT client;
    RECT inParent;
    {
        auto lock = lockTree();
        w->state = Window::State::Alive;
        client = clientRect(w.get());
        RECT cs2 = clientRectOnScreen(w.get());
        // A top-level window's origin stays in screen coordinates. For a child, a client area at
        // (30, 50) in a parent whose client area starts at (10, 20) gives (20, 30).
        RECT pc = w->parent == desktop() ? RECT{0, 0, 0, 0} : clientRectOnScreen(w->parent);
        inParent = RECT{cs2.left - pc.left, cs2.top - pc.top, 0, 0};
    }
    sendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    if (!IsWindow(hwnd))
        return nullptr;
    sendMessage(hwnd, WM_MOVE, 0, packPoint(inParent.left, inParent.top));
    if (!IsWindow(hwnd))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    auto w = lookup(hwnd);
    if (!w)
        return FALSE;
    if (w.get() == desktop() || w->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A handler that destroys the window again while it is going down gets success, and no second
    // round of messages starts.
    if (w->state == Window::State::Destroying)
        return TRUE;
    // Handles are collected first, since each nested DestroyWindow takes the lock itself and
    // changes the list being walked.
    std::vector<HWND> owned;
    {
        auto lock = lockTree();
        for (Window* t : desktop()->children)
            if (t->owner == w.get())
                owned.push_back(t->hwnd);
    }
    for (HWND o : owned)
        DestroyWindow(o);
    if (!IsWindow(hwnd))
        return TRUE;
    bool visible;
    bool child;
    {
        auto lock = lockTree();
        visible = (w->style & WS_VISIBLE) != 0;
        child = (w->style & WS_CHILD) != 0;
    }
    // Only child windows are told that they are hidden; top-level ones are hidden without WM_SHOWWINDOW.
    if (visible) {
        if (child)
            ShowWindow(hwnd, SW_HIDE);
        else
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    }
    if (!IsWindow(hwnd))
        return TRUE;
    {
        // The whole subtree is marked before any WM_DESTROY goes out, so that a handler's
        // DestroyWindow on a child inside it also returns at once.
        auto lock = lockTree();
        w->state = Window::State::Destroying;
        forEachBelow(w.get(), [](Window* c) { c->state = Window::State::Destroying; });
    }
    HWND capture = GetCapture();
    {
        auto lock = lockTree();
        Window* c = find(capture);
        if (!c || !isDescendant(w.get(), c))
            capture = nullptr;
    }
    if (capture)
        ReleaseCapture();
    sendDestroy(w);
    if (IsWindow(hwnd))
        finalDestroy(w);
    return TRUE;
}
