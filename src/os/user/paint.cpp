// Painting: InvalidateRect, ValidateRect, GetUpdateRect, UpdateWindow, RedrawWindow (RDW_INVALIDATE,
// RDW_ERASE, RDW_VALIDATE, RDW_NOERASE, RDW_INTERNALPAINT, RDW_FRAME, RDW_ALLCHILDREN, RDW_UPDATENOW,
// RDW_ERASENOW; a region argument counts as the whole window), BeginPaint (WM_NCPAINT when the frame needs
// it, then WM_ERASEBKGND when the update asked for erasing), EndPaint, GetDC, GetWindowDC, ReleaseDC. Every
// DC draws on the screen's framebuffer through the window's visible region; what a DC could have drawn
// becomes the screen's damage when it is released. Invalidating a parent leaves its children alone: every
// window clips its children.
#include "os/backend/screen.h"
#include "os/gdi/surface.h"
#include "os/kernel/kernel.h"
#include "os/user/window_system.h"

#include <map>

namespace port::user {

namespace {

// Tells the window's thread that painting is due. The bit is set before the signal, so a thread
// woken by it finds QS_PAINT already there. This runs without the queue's mutex, which is why the
// change is an atomic OR; a thread without a queue is skipped.
void markPaint(Window* w) {
    if (auto q = queueOf(w->thread)) {
        q->bits.fetch_or(QS_PAINT);
        q->signal(QS_PAINT);
    }
}

// What releaseDC needs to know about a DC once drawing is over. The damage is fixed when the DC is
// made, as the bounds of its clip, whatever is drawn later.
struct OpenDC {
    HWND hwnd;
    RECT damage; // screen coordinates
};

// Guarded by the tree lock: makeDC's callers hold it, and releaseDC takes it.
std::map<HDC, OpenDC>& openDCs() {
    static std::map<HDC, OpenDC> m;
    return m;
}

// The origin is the screen position of the DC's (0, 0), and the clip is in screen coordinates too.
// A DC that could not be created is not recorded, so the null result needs no release.
HDC makeDC(HWND hwnd, POINT origin, const Region& clip) {
    HDC dc = gdi::createSurfaceDC(Screen::get().surface(), origin, clip.rects());
    if (dc)
        openDCs()[dc] = OpenDC{hwnd, clip.bounds()};
    return dc;
}

// The entry is removed under the lock before the surface goes, so a second release of the same
// handle finds nothing and returns false. Damage is reported after the DC is destroyed.
bool releaseDC(HDC dc) {
    OpenDC open;
    {
        auto lock = lockTree();
        auto it = openDCs().find(dc);
        if (it == openDCs().end())
            return false;
        open = it->second;
        openDCs().erase(it);
    }
    gdi::destroySurfaceDC(dc);
    Screen::get().addDamage(open.damage);
    return true;
}

// Looks the handle up afresh, because painting an earlier window may have destroyed or hidden this
// one. The lock is dropped before the send: the window may belong to another thread, which needs
// the tree lock to paint while this one waits.
void sendPaintIfNeeded(HWND hwnd) {
    bool needs;
    {
        auto lock = lockTree();
        Window* w = find(hwnd);
        needs = w && visibleChain(w) && needsPaint(w);
    }
    if (needs)
        sendMessage(hwnd, WM_PAINT, 0, 0);
}

} // namespace

// Adds to the update region, which is kept in client coordinates. The desktop, hidden windows and
// empty areas are ignored. With a 100 by 50 client, a request for (80, 40)-(200, 90) adds (80,
// 40)-(100, 50).
void invalidateClient(Window* w, const Region& clientRegion, bool erase) {
    if (w == desktop() || !visibleChain(w) || clientRegion.empty())
        return;
    Region r = clientRegion;
    r.intersect(clientRect(w));
    if (r.empty())
        return;
    w->update.add(r);
    // The flag covers the whole update region and is sticky: a later call with erase false does
    // not withdraw an earlier request.
    if (erase)
        w->erase = true;
    markPaint(w);
}

// The frame has a flag of its own, because the update region covers the client area alone.
void invalidateFrame(Window* w) {
    if (w == desktop() || !visibleChain(w) || !hasFrame(w))
        return;
    w->frameDirty = true;
    markPaint(w);
}

void invalidateWhole(Window* w) {
    invalidateClient(w, Region(clientRect(w)), true);
    invalidateFrame(w);
}

void invalidateSubtree(Window* w) {
    invalidateWhole(w);
    // Each window below is marked separately, since invalidating the parent leaves its children
    // untouched.
    forEachBelow(w, [](Window* v) {
        if (visibleChain(v))
            invalidateWhole(v);
    });
}

// Any one of the three reasons is enough, so a window with an empty update region can still
// receive WM_PAINT.
bool needsPaint(const Window* w) {
    return !w->update.empty() || w->frameDirty || w->internalPaint;
}

// Finds a window of the calling thread that needs painting, without changing its state. Until
// BeginPaint or a validation clears that state, the next search finds the same window again.
HWND nextPaintWindow(HWND filter) {
    auto lock = lockTree();
    const DWORD self = GetCurrentThreadId();
    Window* f = filter ? find(filter) : nullptr;
    if (filter && !f)
        return nullptr;
    HWND found = nullptr;
    // Parents before children and upper siblings first; a hidden window hides its whole subtree.
    std::function<void(Window*)> walk = [&](Window* w) {
        for (Window* c : w->children) {
            if (found)
                return;
            if (!(c->style & WS_VISIBLE))
                continue;
            if (c->thread == self && needsPaint(c) && (!f || isDescendant(f, c))) {
                found = c->hwnd;
                return;
            }
            walk(c);
        }
    };
    walk(desktop());
    // The bit stands for all windows of the thread, so it can be cleared only after an unfiltered
    // search came up empty. A filtered miss may have passed over others that still need painting.
    if (!found && !filter)
        currentQueue()->bits.fetch_and(~QS_PAINT);
    return found;
}

} // namespace port::user

using namespace port;
using namespace port::user;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    auto lock = lockTree();
    if (!hwnd) {
        // A null window means the whole screen: every visible window is marked with its frame and
        // with erasing, whatever rect and erase say.
        forEachBelow(desktop(), [&](Window* v) {
            if (visibleChain(v))
                invalidateWhole(v);
        });
        return TRUE;
    }
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    invalidateClient(w, Region(rect ? *rect : clientRect(w)), erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    auto lock = lockTree();
    if (!hwnd)
        return TRUE;
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (rect)
        w->update.subtract(*rect);
    else
        w->update.clear();
    // Erasing and internal painting are dropped once nothing is left. If (0, 0)-(100, 50) is
    // pending and (0, 0)-(100, 20) is validated, (0, 20)-(100, 50) remains and so does the erase
    // flag. A dirty frame is not affected.
    if (w->update.empty()) {
        w->erase = false;
        w->internalPaint = false;
    }
    return TRUE;
}

// Reports the bounds of the update region, not its exact shape, and leaves the region pending.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
    bool doErase = false;
    bool any;
    {
        auto lock = lockTree();
        Window* w = find(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        RECT b = w->update.bounds();
        if (rect)
            *rect = b;
        any = !w->update.empty();
        doErase = erase && any && w->erase;
    }
    if (doErase) {
        HDC dc = nullptr;
        {
            auto lock = lockTree();
            Window* w = find(hwnd);
            RECT client = clientRectOnScreen(w);
            Region clip = visibleRegion(w, true);
            Region upd = w->update;
            // The update region moves from client to screen coordinates to meet the visible
            // region. With the client at (10, 30), (0, 0)-(50, 20) becomes (10, 30)-(60, 50).
            upd.offset(client.left, client.top);
            clip.intersect(upd);
            // Cleared before the message goes out, so the BeginPaint that follows does not erase a
            // second time unless new erasing is asked for.
            w->erase = false;
            dc = makeDC(hwnd, POINT{client.left, client.top}, clip);
        }
        sendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        if (dc)
            releaseDC(dc);
    }
    return any;
}

// Collects handles under the lock and paints after releasing it, since a window procedure may
// destroy windows still on the list. The given window goes first, then those below it.
BOOL UpdateWindow(HWND hwnd) {
    std::vector<HWND> order;
    {
        auto lock = lockTree();
        Window* w = find(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w != desktop())
            order.push_back(hwnd);
        forEachBelow(w, [&](Window* c) { order.push_back(c->hwnd); });
    }
    for (HWND h : order)
        sendPaintIfNeeded(h);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    std::vector<Window*> targets;
    auto lock = lockTree();
    Window* w = hwnd ? find(hwnd) : desktop();
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w != desktop())
        targets.push_back(w);
    if ((flags & RDW_ALLCHILDREN) || w == desktop())
        forEachBelow(w, [&](Window* c) { targets.push_back(c); });
    for (Window* t : targets) {
        // The rectangle is in the client coordinates of the named window, so it applies to that
        // window alone; other targets are taken whole.
        const bool whole = t != w || !rect || region;
        Region r(whole ? clientRect(t) : *rect);
        if (flags & RDW_INVALIDATE) {
            invalidateClient(t, r, (flags & RDW_ERASE) && !(flags & RDW_NOERASE));
            if (flags & RDW_FRAME)
                invalidateFrame(t);
        }
        if (flags & RDW_INTERNALPAINT && visibleChain(t)) {
            t->internalPaint = true;
            markPaint(t);
        }
        // Validation comes after invalidation, so with both flags the area just added is removed
        // again.
        if (flags & RDW_VALIDATE) {
            for (const RECT& v : r.rects())
                t->update.subtract(v);
            if (flags & RDW_NOINTERNALPAINT)
                t->internalPaint = false;
            if (flags & RDW_NOFRAME)
                t->frameDirty = false;
            if (t->update.empty())
                t->erase = false;
        }
    }
    std::vector<HWND> handles;
    for (Window* t : targets)
        handles.push_back(t->hwnd);
    // Window pointers are good only under the lock, so handles are carried past this point.
    // Painting may run on other threads that need the tree.
    lock.unlock();
    // Either flag sends a full WM_PAINT.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        for (HWND h : handles)
            sendPaintIfNeeded(h);
    return TRUE;
}

// Turns the pending update into a DC clipped to it. The region and flags are copied and cleared in
// one locked step, before any message is sent, so whatever is invalidated while the frame or
// background is drawn stays pending for the next WM_PAINT.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    if (!paint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    bool frame;
    bool erase;
    RECT client;
    Region clip;
    {
        auto lock = lockTree();
        Window* w = find(hwnd);
        if (!w || w == desktop()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        client = clientRectOnScreen(w);
        paint->rcPaint = w->update.bounds();
        clip = visibleRegion(w, true);
        Region upd = w->update;
        upd.offset(client.left, client.top);
        clip.intersect(upd);
        frame = w->frameDirty;
        erase = w->erase;
        w->update.clear();
        w->erase = false;
        w->frameDirty = false;
        w->internalPaint = false;
    }
    // The frame is drawn before the paint DC exists; wParam 1 stands for the whole frame.
    if (frame)
        sendMessage(hwnd, WM_NCPAINT, 1, 0);
    HDC dc;
    {
        auto lock = lockTree();
        dc = makeDC(hwnd, POINT{client.left, client.top}, clip);
    }
    paint->hdc = dc;
    // A zero answer means that nobody erased the background, and fErase then tells the program to
    // do it.
    if (erase)
        paint->fErase = sendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    return dc;
}

// The DC handle alone identifies what to release. The update region was already cleared by
// BeginPaint, so nothing is validated here.
BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (paint && paint->hdc)
        releaseDC(paint->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    auto lock = lockTree();
    if (!hwnd) {
        Screen& s = Screen::get();
        return makeDC(nullptr, POINT{0, 0}, Region(RECT{0, 0, s.width(), s.height()}));
    }
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The nested call takes the tree lock again while it is held, so that lock must stay
    // recursive.
    if (w == desktop())
        return GetDC(nullptr);
    RECT c = clientRectOnScreen(w);
    // A hidden window still gets a DC, with an empty clip, so drawing on it has no effect and the
    // caller need not treat it specially.
    return makeDC(hwnd, POINT{c.left, c.top}, visibleChain(w) ? visibleRegion(w, true) : Region());
}

// Like GetDC, but (0, 0) is the window's outer corner, which lets the program draw on its frame.
HDC GetWindowDC(HWND hwnd) {
    auto lock = lockTree();
    Window* w = hwnd ? find(hwnd) : desktop();
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (w == desktop())
        return GetDC(nullptr);
    RECT r = windowRectOnScreen(w);
    return makeDC(hwnd, POINT{r.left, r.top}, visibleChain(w) ? visibleRegion(w, false) : Region());
}

int ReleaseDC(HWND, HDC dc) {
    return releaseDC(dc) ? 1 : 0;
}
