// Showing and placing windows: ShowWindow (WM_SHOWWINDOW on a change, activation of top-level windows),
// SetWindowPos (SWP_NOSIZE, SWP_NOMOVE, SWP_NOZORDER, SWP_NOREDRAW, SWP_NOACTIVATE, SWP_FRAMECHANGED,
// SWP_SHOWWINDOW, SWP_HIDEWINDOW; HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or a sibling; then
// WM_MOVE and WM_SIZE), MoveWindow, BringWindowToTop. A change repaints the window and the parts of the
// windows below it that it uncovered.
#include "os/kernel/kernel.h"
#include "os/user/window_system.h"

#include <algorithm>

using namespace port;
using namespace port::user;

namespace {

// True for the windows that may show more once `w` goes: not `w` or anything in it, nor anything
// drawn above it. Ancestors pass, because isAbove() is false when one window contains the other,
// and so the parent repaints too.
bool belowOrBeside(Window* v, Window* w) {
    return !isDescendant(w, v) && !isAbove(v, w);
}

// Moves `w` among its siblings; returns -1 when it went up, 1 when it went down, 0 when it stayed.
int reorder(Window* w, HWND insertAfter) {
    Window* p = w->parent;
    auto& s = p->children;
    auto oldIndex = std::find(s.begin(), s.end(), w) - s.begin();
    Window* after = nullptr;
    if (insertAfter == HWND_TOPMOST)
        w->exStyle |= WS_EX_TOPMOST;
    else if (insertAfter == HWND_NOTOPMOST)
        w->exStyle &= ~WS_EX_TOPMOST;
    else if (insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM) {
        // A sibling that cannot be used leaves the order as it was; SetWindowPos() still applies
        // its other changes.
        after = find(insertAfter);
        if (!after || after->parent != p || after == w)
            return 0;
    }
    // The old index is taken before the erase and `after` is searched again after it, since the
    // erase shifts positions. Moving A behind C in A, B, C, D gives B, C, D, then B, C, A, D:
    // index 0 became 2, so the result is 1.
    s.erase(s.begin() + oldIndex);
    if (insertAfter == HWND_BOTTOM) {
        s.push_back(w);
    } else if (after) {
        s.insert(std::find(s.begin(), s.end(), after) + 1, w);
    } else {
        auto it = s.begin();
        // Above the other windows, but below the topmost ones unless it is one of them.
        if (p == desktop() && !(w->exStyle & WS_EX_TOPMOST))
            while (it != s.end() && ((*it)->exStyle & WS_EX_TOPMOST))
                ++it;
        s.insert(it, w);
    }
    auto newIndex = std::find(s.begin(), s.end(), w) - s.begin();
    return newIndex < oldIndex ? -1 : (newIndex > oldIndex ? 1 : 0);
}

void setVisible(Window* w, bool on) {
    if (on) {
        w->style |= WS_VISIBLE;
        if (visibleChain(w))
            invalidateSubtree(w);
        return;
    }
    // Both are read while the window still counts as visible. exposeScreen() must come after the
    // bit is cleared, because visibleRegion() would otherwise still cut this window out of the
    // ones below.
    bool was = visibleChain(w);
    RECT before = windowRectOnScreen(w);
    w->style &= ~WS_VISIBLE;
    if (was)
        exposeScreen(before, [&](Window* v) { return belowOrBeside(v, w); });
}

struct ClientPlace {
    POINT origin; // in the parent's client area
    SIZE size;
};

ClientPlace clientPlace(Window* w) {
    RECT c = clientRectOnScreen(w);
    RECT pc = w->parent && w->parent != desktop() ? clientRectOnScreen(w->parent) : RECT{0, 0, 0, 0};
    return ClientPlace{POINT{c.left - pc.left, c.top - pc.top}, SIZE{c.right - c.left, c.bottom - c.top}};
}

} // namespace

BOOL ShowWindow(HWND hwnd, int cmdShow) {
    // The shared pointer keeps the object alive through the sends below, whose handlers may
    // destroy the window.
    auto w = lookup(hwnd);
    if (!w)
        return FALSE;
    if (w.get() == desktop())
        return TRUE;
    const bool show = cmdShow != SW_HIDE && cmdShow != SW_MINIMIZE;
    bool was;
    bool topLevel;
    {
        auto lock = lockTree();
        was = (w->style & WS_VISIBLE) != 0;
        topLevel = isTopLevel(w.get());
    }
    if (show != was) {
        sendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        // The handler of WM_SHOWWINDOW may have destroyed the window; the visible bit changes only
        // afterwards.
        if (!IsWindow(hwnd))
            return was;
        auto lock = lockTree();
        setVisible(w.get(), show);
    }
    if (!show && was)
        windowHiding(w.get());
    // Does not depend on `was`: showing a top-level window that is already visible still activates
    // it.
    const bool activate = show && topLevel && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE &&
                          cmdShow != SW_SHOWMINNOACTIVE && !(w->exStyle & WS_EX_NOACTIVATE);
    if (activate)
        SetActiveWindow(hwnd);
    return was;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto w = lookupChangeable(hwnd);
    if (!w)
        return FALSE;
    ClientPlace before;
    ClientPlace after;
    bool visibleBefore;
    bool topLevel;
    {
        auto lock = lockTree();
        before = clientPlace(w.get());
        visibleBefore = visibleChain(w.get());
        topLevel = isTopLevel(w.get());
        RECT oldScreen = windowRectOnScreen(w.get());
        RECT r = w->rect;
        if (!(flags & SWP_NOMOVE)) {
            // A move keeps the size and a resize keeps the corner. From {10, 10, 110, 60}, moving
            // to (20, 30) gives {20, 30, 120, 80}; a size of 50 by -5 then gives {20, 30, 70, 30},
            // the negative height being taken as 0.
            r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
        }
        if (!(flags & SWP_NOSIZE)) {
            r.right = r.left + std::max(0, cx);
            r.bottom = r.top + std::max(0, cy);
        }
        const bool placed = rectChanged(r, w->rect);
        w->rect = r;
        int moved = (flags & SWP_NOZORDER) ? 0 : reorder(w.get(), insertAfter);
        if (flags & SWP_SHOWWINDOW)
            w->style |= WS_VISIBLE;
        if (flags & SWP_HIDEWINDOW)
            w->style &= ~WS_VISIBLE;
        const bool visibleNow = visibleChain(w.get());
        if (!(flags & SWP_NOREDRAW)) {
            // By now the tree holds the new state, so the windows below are measured as they show
            // after this one moved, hid or sank. The window itself repaints when it moved,
            // appeared or rose, or when its frame is announced as changed.
            if (visibleBefore && (placed || !visibleNow || moved > 0))
                exposeScreen(oldScreen, [&](Window* v) { return belowOrBeside(v, w.get()); });
            if (visibleNow && (placed || !visibleBefore || moved < 0 || (flags & SWP_FRAMECHANGED)))
                invalidateSubtree(w.get());
        }
        after = clientPlace(w.get());
    }
    if ((flags & SWP_HIDEWINDOW) && visibleBefore)
        windowHiding(w.get());
    if (topLevel && !(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && IsWindowVisible(hwnd))
        SetActiveWindow(hwnd);
    // Sent only for a real difference, and after the lock is released because handlers run. The
    // client areas are compared, not the window rectangles.
    if (before.origin.x != after.origin.x || before.origin.y != after.origin.y)
        sendMessage(hwnd, WM_MOVE, 0, packPoint(after.origin.x, after.origin.y));
    if (before.size.cx != after.size.cx || before.size.cy != after.size.cy)
        sendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<WORD>(after.size.cx), static_cast<WORD>(after.size.cy)));
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // SWP_NOZORDER makes the null `insertAfter` meaningless; without it null would mean HWND_TOP.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
    // Without SWP_NOACTIVATE, this also activates a visible top-level window.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
