// The window tree and its geometry: IsWindow, IsChild, IsWindowVisible, GetWindow, GetParent, SetParent,
// GetDesktopWindow, FindWindowW, GetDlgItem, GetDlgCtrlID, WindowFromPoint, ChildWindowFromPoint,
// GetWindowRect, GetClientRect, ClientToScreen, ScreenToClient, MapWindowPoints, GetWindowThreadProcessId.
// Non-client frames: WS_BORDER (and the caption and dialog-frame styles, whose bar the shell draws) one
// border width, WS_EX_STATICEDGE one more, WS_EX_CLIENTEDGE two edge widths.
#include "os/backend/screen.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/user/window_system.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace port::user {

namespace {
// Guarded by the tree lock, but copied out before use so that the finder runs without it.
std::function<HWND(LPCWSTR, LPCWSTR)> g_remoteFinder;
RemoteWindowCalls g_remoteCalls;

// The windows that each thread looked up last, kept while no window has left the table since: a control's
// messages look their windows up many times over (the receiver, its state, its parent, its id, the parent
// again for a notification), and the table's lock costs more than the work of a small message. The weak
// reference lets a window go with its last owner as before; a window that has gone is never found here.
std::atomic<std::uint64_t> g_removals{0};
// find() uses the raw pointer, lookupQuiet() the weak reference; `removals` is the count of
// removals at the time of the lookup, and the slot is current only while g_removals still equals
// it.
struct LastFound {
    HWND hwnd = nullptr;
    Window* window = nullptr;
    std::weak_ptr<Window> weak;
    std::uint64_t removals = 0;
};
struct FoundWindows {
    std::array<LastFound, 4> slots;
    std::size_t next = 0; // the slot that the next new window takes
};
thread_local FoundWindows t_found;

// The remembered window while it is still current, else null.
LastFound* remembered(HWND hwnd) {
    // An unused slot has a null handle and count 0, so before the first removal a null handle
    // would match it and yield a slot without a window.
    if (!hwnd)
        return nullptr;
    const std::uint64_t removals = g_removals.load(std::memory_order_acquire);
    // A single removal of any window outdates all slots of all threads: slots taken at count 7
    // stop matching once it is 8.
    for (LastFound& slot : t_found.slots)
        if (slot.hwnd == hwnd && slot.removals == removals)
            return &slot;
    return nullptr;
}

void remember(HWND hwnd, const std::shared_ptr<Window>& w, std::uint64_t removals) {
    FoundWindows& found = t_found;
    found.slots[found.next] = {hwnd, w.get(), w, removals};
    // The slots are reused in turn, 0, 1, 2, 3, 0. An outdated entry for the same handle may
    // remain beside the new one; its older count keeps it from matching.
    found.next = (found.next + 1) % found.slots.size();
}
} // namespace

void removeFromTable(HWND hwnd) {
    // Counted before the window can go, so that no remembered lookup outlives it.
    g_removals.fetch_add(1, std::memory_order_acq_rel);
    windowTable().remove(HandleTable<Window>::value(hwnd));
}

// The caller owns the returned lock and holds the tree until it goes out of scope. The mutex is
// recursive, so a public function may call another that locks again on the same thread.
std::unique_lock<std::recursive_mutex> lockTree() {
    static std::recursive_mutex m;
    return std::unique_lock<std::recursive_mutex>(m);
}

HandleTable<Window>& windowTable() {
    static HandleTable<Window> t(handle_tag::window);
    return t;
}

// Made on first use. It must have WS_VISIBLE, because visibleChain() walks up to it, and its null
// parent is what ends the upward walks. The local reference goes when the lambda returns, so the
// raw pointer relies on the handle table to keep the object.
Window* desktop() {
    static Window* d = [] {
        auto w = std::make_shared<Window>();
        w->style = WS_VISIBLE;
        w->state = Window::State::Alive;
        w->hwnd = HandleTable<Window>::as<HWND>(windowTable().add(w));
        return w.get();
    }();
    return d;
}

std::shared_ptr<Window> lookupQuiet(HWND hwnd) {
    if (LastFound* last = remembered(hwnd))
        if (std::shared_ptr<Window> w = last->weak.lock())
            return w;
    // Read before the table, so that a window that leaves it meanwhile is not remembered as current.
    const std::uint64_t removals = g_removals.load(std::memory_order_acquire);
    // The platform's handle with its lowest bit set (SetForegroundWindow's form) is not a window handle.
    std::shared_ptr<Window> w = windowTable().get(HandleTable<Window>::value(hwnd));
    if (w)
        remember(hwnd, w, removals);
    return w;
}

std::shared_ptr<Window> lookup(HWND hwnd) {
    auto w = lookupQuiet(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

std::shared_ptr<Window> lookupChangeable(HWND hwnd) {
    auto w = lookup(hwnd);
    if (w && w.get() == desktop()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return w;
}

// The result is a bare pointer that keeps nothing alive; it is good only while the caller holds
// the tree lock, under which windows leave the table.
Window* find(HWND hwnd) {
    if (LastFound* last = remembered(hwnd))
        return last->window;
    return lookupQuiet(hwnd).get();
}

bool isTopLevel(const Window* w) {
    return w->parent == desktop();
}

bool isDescendant(const Window* ancestor, const Window* w) {
    for (; w; w = w->parent)
        if (w == ancestor)
            return true;
    return false;
}

bool visibleChain(const Window* w) {
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE))
            return false;
    return true;
}

Window* topLevelOf(Window* w) {
    while (w && w->parent && w->parent != desktop())
        w = w->parent;
    return w;
}

bool hasFrame(const Window* w) {
    RECT i = frameInsets(w);
    return i.left || i.top || i.right || i.bottom;
}

RECT frameInsets(const Window* w) {
    // The styles add up: with a border of 1 and an edge of 2, WS_BORDER with WS_EX_CLIENTEDGE
    // gives 3 on each side. WS_BORDER and WS_DLGFRAME together count once.
    int n = 0;
    if (w->style & (WS_BORDER | WS_DLGFRAME))
        n += GetSystemMetrics(SM_CXBORDER);
    if (w->exStyle & WS_EX_STATICEDGE)
        n += GetSystemMetrics(SM_CXBORDER);
    if (w->exStyle & WS_EX_CLIENTEDGE)
        n += GetSystemMetrics(SM_CXEDGE);
    return RECT{n, n, n, n};
}

RECT windowRectOnScreen(const Window* w) {
    if (!w->parent)
        return w->rect;
    if (w->parent == desktop())
        return w->rect;
    // This and clientRectOnScreen() call each other up to the top-level window. With a top-level
    // window at (100, 100) and a border of 1, its client area starts at (101, 101), so a child at
    // (10, 10) lands on (111, 111).
    RECT pc = clientRectOnScreen(w->parent);
    return offsetRect(w->rect, pc.left, pc.top);
}

RECT clientRectOnScreen(const Window* w) {
    RECT r = windowRectOnScreen(w);
    RECT i = frameInsets(w);
    RECT c{r.left + i.left, r.top + i.top, r.right - i.right, r.bottom - i.bottom};
    // A window smaller than its borders gets an empty client area, not a negative one: from 0 to 1
    // with insets of 1, left is 1 and right 0, so right becomes 1.
    if (c.right < c.left)
        c.right = c.left;
    if (c.bottom < c.top)
        c.bottom = c.top;
    return c;
}

RECT clientRect(const Window* w) {
    RECT c = clientRectOnScreen(w);
    return RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

Region visibleRegion(const Window* w, bool clientOnly) {
    Screen& screen = Screen::get();
    RECT r = clientOnly ? clientRectOnScreen(w) : windowRectOnScreen(w);
    Region reg(intersect(r, RECT{0, 0, screen.width(), screen.height()}));
    // Each level clips to the parent's client area and cuts out the visible siblings listed before
    // `a`, which lie above it; later ones lie below and are left alone. The desktop is not used
    // for clipping, as its own rectangle is empty and would leave nothing.
    for (const Window* a = w; a->parent; a = a->parent) {
        const Window* p = a->parent;
        if (p != desktop())
            reg.intersect(clientRectOnScreen(p));
        for (const Window* s : p->children) {
            if (s == a)
                break;
            if (s->style & WS_VISIBLE)
                reg.subtract(windowRectOnScreen(s));
        }
        if (reg.empty())
            return reg;
    }
    for (const Window* c : w->children)
        if (c->style & WS_VISIBLE)
            reg.subtract(windowRectOnScreen(c));
    return reg;
}

bool isAbove(const Window* a, const Window* b) {
    std::vector<const Window*> pa, pb;
    for (const Window* x = a; x; x = x->parent)
        pa.push_back(x);
    for (const Window* x = b; x; x = x->parent)
        pb.push_back(x);
    // Root first, so the paths share a prefix, and the first pair that differs are siblings whose
    // order in `children` decides. For desktop, A, B against desktop, C, A is compared with C,
    // wherever B lies inside A.
    std::reverse(pa.begin(), pa.end());
    std::reverse(pb.begin(), pb.end());
    std::size_t i = 0;
    while (i < pa.size() && i < pb.size() && pa[i] == pb[i])
        ++i;
    if (i == 0 || i == pa.size() || i == pb.size())
        return false; // one contains the other
    const auto& siblings = pa[i - 1]->children;
    auto ia = std::find(siblings.begin(), siblings.end(), pa[i]);
    auto ib = std::find(siblings.begin(), siblings.end(), pb[i]);
    return ia < ib;
}

bool rectChanged(const RECT& a, const RECT& b) {
    return a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom;
}

LPARAM packPoint(int x, int y) {
    // Each coordinate keeps its low 16 bits with its sign: -5 becomes 0xFFFB, which reads back as
    // -5 through a SHORT.
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y)));
}

void setRemoteWindowFinder(std::function<HWND(LPCWSTR, LPCWSTR)> finder) {
    auto lock = lockTree();
    g_remoteFinder = std::move(finder);
}

void setRemoteWindowCalls(RemoteWindowCalls calls) {
    auto lock = lockTree();
    g_remoteCalls = std::move(calls);
}

RemoteWindowCalls remoteWindowCalls() {
    auto lock = lockTree();
    return g_remoteCalls;
}

namespace {
// The deepest visible window under a screen point below `w` (which contains it); disabled children are
// skipped.
Window* deepestAt(Window* w, POINT p) {
    RECT client = clientRectOnScreen(w);
    // A point on the window's frame belongs to the window itself, so its children are not tried.
    if (w != desktop() &&
        (p.x < client.left || p.x >= client.right || p.y < client.top || p.y >= client.bottom))
        return w;
    for (Window* c : w->children) {
        // A hidden or disabled child is passed over and a sibling beneath it may take the point,
        // else `w` does. A disabled top-level window is still found.
        if (!(c->style & WS_VISIBLE) || (c->style & WS_DISABLED && c->parent != desktop()))
            continue;
        RECT r = windowRectOnScreen(c);
        // The first hit is the topmost, and the right and bottom edges lie outside, so touching
        // neighbours do not both claim a point.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return deepestAt(c, p);
    }
    return w;
}
} // namespace

Window* windowAtPoint(POINT p) {
    Window* w = deepestAt(desktop(), p);
    return w == desktop() ? nullptr : w;
}

} // namespace port::user

using namespace port;
using namespace port::user;

BOOL IsWindow(HWND hwnd) {
    return lookupQuiet(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
    auto lock = lockTree();
    Window* w = find(hwnd);
    return w && visibleChain(w);
}

BOOL IsChild(HWND parent, HWND hwnd) {
    auto lock = lockTree();
    Window* p = find(parent);
    Window* w = find(hwnd);
    if (!p || !w || p == w)
        return FALSE;
    // Only the chain of child windows counts: a pop-up below a window is owned, not a child.
    for (Window* x = w; x->parent && (x->style & WS_CHILD); x = x->parent)
        if (x->parent == p)
            return TRUE;
    return FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    auto w = lookup(hwnd);
    if (!w)
        return 0;
    if (processId)
        *processId = 1;
    return w->thread;
}

HWND GetDesktopWindow() {
    return desktop()->hwnd;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    auto lock = lockTree();
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (cmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front()->hwnd;
    if (cmd == GW_OWNER)
        return w->owner ? w->owner->hwnd : nullptr;
    // The desktop has no siblings: the sibling commands return null quietly, while a command above
    // GW_CHILD is also reported as invalid.
    if (!w->parent) {
        if (cmd > GW_CHILD)
            SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto& s = w->parent->children;
    auto it = std::find(s.begin(), s.end(), w);
    switch (cmd) {
    case GW_HWNDFIRST:
        return s.front()->hwnd;
    case GW_HWNDLAST:
        return s.back()->hwnd;
    case GW_HWNDNEXT:
        return it + 1 == s.end() ? nullptr : (*(it + 1))->hwnd;
    case GW_HWNDPREV:
        return it == s.begin() ? nullptr : (*(it - 1))->hwnd;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND GetParent(HWND hwnd) {
    auto lock = lockTree();
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The style picks the relation: a child reports its parent, but not the desktop, a pop-up its
    // owner, and other windows nothing. WS_CHILD wins when both bits are set.
    if (w->style & WS_CHILD)
        return w->parent && w->parent != desktop() ? w->parent->hwnd : nullptr;
    if (w->style & WS_POPUP)
        return w->owner ? w->owner->hwnd : nullptr;
    return nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
    auto lock = lockTree();
    Window* w = find(child);
    Window* p = newParent ? find(newParent) : desktop();
    if (!w || !p || w == desktop()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Putting a window under itself or its own descendant would make a loop, and the walks up the
    // tree would not end.
    if (isDescendant(w, p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Window* old = w->parent;
    if (old == p)
        return old->hwnd;
    bool shown = visibleChain(w);
    if (shown) {
        RECT before = windowRectOnScreen(w);
        exposeScreen(before, [&](Window* v) { return !isDescendant(w, v) && !isAbove(v, w); });
    }
    auto& s = old->children;
    s.erase(std::remove(s.begin(), s.end(), w), s.end());
    // `rect` is not converted, so the same numbers now count from the new parent's client area.
    // The window becomes the first, and so the topmost, child.
    w->parent = p;
    p->children.insert(p->children.begin(), w);
    if (visibleChain(w))
        invalidateSubtree(w);
    return old->hwnd;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    std::function<HWND(LPCWSTR, LPCWSTR)> remote;
    {
        auto lock = lockTree();
        std::u16string cls = port::user::className(className);
        // An atom is resolved once and compared by class object; a null result matches no window,
        // since windows without a class were skipped. A name is compared without case, and a null
        // class or title matches any window.
        auto byAtom = className && IS_INTRESOURCE(className) ? findClass(className) : nullptr;
        for (Window* w : desktop()->children) {
            if (w->state != Window::State::Alive || !w->cls)
                continue;
            if (className) {
                if (IS_INTRESOURCE(className) ? w->cls != byAtom : !port::equalsNoCase(w->cls->name, cls))
                    continue;
            }
            if (windowName && !port::equalsNoCase(w->text, windowName))
                continue;
            return w->hwnd;
        }
        // Copied here and called after the lock is released, and only when no window of this tree
        // matched.
        remote = g_remoteFinder;
    }
    HWND found = remote ? remote(className, windowName) : nullptr;
    if (!found)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return found;
}

HWND GetDlgItem(HWND dialog, int id) {
    auto lock = lockTree();
    Window* d = find(dialog);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    for (Window* c : d->children)
        if (static_cast<int>(c->id) == id)
            return c->hwnd;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    auto lock = lockTree();
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

HWND WindowFromPoint(POINT point) {
    auto lock = lockTree();
    Window* w = windowAtPoint(point);
    return w ? w->hwnd : nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
    auto lock = lockTree();
    Window* p = find(parent);
    if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    RECT c = clientRect(p);
    if (point.x < c.left || point.x >= c.right || point.y < c.top || point.y >= c.bottom)
        return nullptr;
    // `point` and each child's `rect` are both in the parent's client coordinates. Unlike
    // WindowFromPoint(), this also returns hidden and disabled children and goes one level deep.
    for (Window* ch : p->children) {
        const RECT& r = ch->rect;
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return ch->hwnd;
    }
    return p->hwnd;
}

namespace {
// A window's rectangle on the screen or its client rectangle; the screen's for the desktop.
BOOL rectOf(HWND hwnd, LPRECT rect, bool client) {
    auto lock = lockTree();
    Window* w = find(hwnd);
    if (!w || !rect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w == desktop()) {
        Screen& s = Screen::get();
        *rect = RECT{0, 0, s.width(), s.height()};
    } else {
        *rect = client ? clientRect(w) : windowRectOnScreen(w);
    }
    return TRUE;
}
} // namespace

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    return rectOf(hwnd, rect, false);
}
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    return rectOf(hwnd, rect, true);
}

namespace {
// The screen position of a window's client origin; the screen's own for null.
bool clientOrigin(HWND hwnd, POINT& origin) {
    origin = POINT{0, 0};
    if (!hwnd)
        return true;
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (w != desktop()) {
        RECT c = clientRectOnScreen(w);
        origin = POINT{c.left, c.top};
    }
    return true;
}
} // namespace

namespace {
// Moves a point by a window's client origin, towards the screen (sign 1) or away from it (sign -1).
BOOL shiftPoint(HWND hwnd, LPPOINT point, int sign) {
    auto lock = lockTree();
    POINT o;
    // clientOrigin() takes null as the screen, which suits MapWindowPoints(), but here null is an
    // error.
    if (!hwnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!clientOrigin(hwnd, o) || !point)
        return FALSE;
    point->x += sign * o.x;
    point->y += sign * o.y;
    return TRUE;
}
} // namespace

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    return shiftPoint(hwnd, point, 1);
}
BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    return shiftPoint(hwnd, point, -1);
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    auto lock = lockTree();
    POINT a, b;
    if (!clientOrigin(from, a) || !clientOrigin(to, b))
        return 0;
    // Both origins are on the screen, so their difference takes a point from one client area to
    // the other: origins (101, 101) and (50, 20) give (51, 81), and (5, 5) becomes (56, 86).
    int dx = a.x - b.x;
    int dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Two windows with the same origin return 0 as a failure does; the cleared last error tells
    // them apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}
