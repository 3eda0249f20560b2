// The window system's inner state, shared by its source files: classes, windows and their tree, the thread
// queues, and the helpers that work on them. Not an interface for the rest of the port.
//
// Locking: the tree, the windows' fields and the classes are guarded by one recursive lock (`lockTree()`). It
// is never held while a window procedure, a timer procedure or the backend runs, because those may call back
// into the window system from this or, through a send, from another thread. A queue's messages are guarded by
// the queue's own mutex, taken after the tree lock when both are needed.
#pragma once

#include "os/kernel/handle_table.h"
#include "os/user/region.h"
#include "os/user/user.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace port::user {

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    WNDCLASSW wc{};
    int windows = 0; // live windows of the class
};

struct ThreadQueue;

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    DWORD thread = 0;
    Window* parent = nullptr; // the desktop for top-level windows; null only for the desktop itself
    Window* owner = nullptr;
    std::vector<Window*> children; // z-order, topmost first
    RECT rect{};                   // relative to the parent's client area (the screen for top-level windows)
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT_PTR id = 0;
    LONG_PTR userData = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    std::vector<unsigned char> extra;
    std::u16string text;
    // Painting state, in client coordinates.
    Region update;
    bool erase = false;
    bool frameDirty = false;
    bool internalPaint = false;
    enum class State { Creating, Alive, Destroying } state = State::Creating;
};

struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    std::atomic<bool> done{false};
    // A call to run on the receiving thread instead of a window procedure (callOnThread). Whoever exchanges
    // `claimed` first decides: the receiver runs the call (and a sender that gives up later still waits for
    // its result), or the sender gave up waiting and it never runs.
    std::function<LRESULT()> call;
    std::atomic<bool> claimed{false};
    std::atomic<bool> ran{false};
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    DWORD due = 0;
    TIMERPROC proc = nullptr;
};

struct ThreadQueue {
    DWORD thread = 0;
    std::mutex mutex; // guards everything below that is not atomic
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimer = 1;
    bool quit = false;
    int quitCode = 0;
    // Only the owning thread touches these.
    std::vector<std::shared_ptr<SentMessage>>
        receiving; // sends from other threads being handled, innermost last

    // Published for waits (wait.h): what the queue holds (QS_* bits) and what arrived since the last look.
    // Writers of `bits` never store it whole: QS_PAINT is set from any thread without `mutex`, so each
    // writer changes its own bits by an atomic read-modify-write.
    std::atomic<UINT> bits{0};
    std::atomic<UINT> changed{0};
    std::atomic<bool> timersSet{false};
    std::atomic<DWORD> nextDue{0};
    std::atomic<bool> alive{true};

    // Recomputes `bits` from the deques; call with `mutex` held.
    void publish();
    // Recomputes nextDue and timersSet; call with `mutex` held.
    void publishTimers();
    // Marks bits as present and new, then wakes waiters (call without `mutex` held).
    void signal(UINT newBits);
};

// ---- the tree
std::unique_lock<std::recursive_mutex> lockTree();
// The calls that reach windows of other processes (setRemoteWindowCalls); empty functions when none is set.
RemoteWindowCalls remoteWindowCalls();
HandleTable<Window>& windowTable();
Window* desktop();
// The live window behind a handle (a window being destroyed counts until its WM_NCDESTROY), or null with
// ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<Window> lookup(HWND hwnd);
std::shared_ptr<Window> lookupQuiet(HWND hwnd);
// As lookup(), but the desktop window, which no caller may change, fails with ERROR_ACCESS_DENIED.
std::shared_ptr<Window> lookupChangeable(HWND hwnd);
Window* find(HWND hwnd); // under the tree lock, no error
// Takes a window out of the handle table (under the tree lock); every lookup of it fails from then on.
void removeFromTable(HWND hwnd);
bool isTopLevel(const Window* w);
bool isDescendant(const Window* ancestor, const Window* w); // w is ancestor or below it
bool visibleChain(const Window* w);
Window* topLevelOf(Window* w);
// The deepest visible window under a screen point, disabled children giving way to their parent; null for
// none.
Window* windowAtPoint(POINT screenPoint);
// Calls fn for every window below `root` in tree order (parents first, topmost siblings first).
template <class Fn> void forEachBelow(Window* root, Fn&& fn) {
    for (Window* c : std::vector<Window*>(root->children)) {
        fn(c);
        forEachBelow(c, fn);
    }
}

// ---- geometry (under the tree lock)
RECT frameInsets(const Window* w); // widths of the non-client border on each side
bool hasFrame(const Window* w);
RECT windowRectOnScreen(const Window* w);
RECT clientRectOnScreen(const Window* w);
RECT clientRect(const Window* w); // (0, 0, width, height)
// The part of the window (or its client area) that can be drawn: inside every ancestor's client area and the
// screen, without the visible siblings above it and above its ancestors, and without its visible children.
Region visibleRegion(const Window* w, bool clientOnly);
// True when a is drawn above b.
bool isAbove(const Window* a, const Window* b);

// ---- painting state (under the tree lock)
void invalidateClient(Window* w, const Region& clientRegion, bool erase);
void invalidateFrame(Window* w);
void invalidateWhole(Window* w);   // client and frame, with erase
void invalidateSubtree(Window* w); // w and its visible descendants
// Invalidates the screen rectangle in every visible window for which `affects` is true.
template <class Pred> void exposeScreen(const RECT& screenRect, Pred&& affects);
bool needsPaint(const Window* w);

// ---- queues
std::shared_ptr<ThreadQueue> currentQueue();
std::shared_ptr<ThreadQueue> queueOf(DWORD thread);    // null when the thread has no queue
std::shared_ptr<ThreadQueue> queueOfWindow(HWND hwnd); // the queue of the window's thread, or null
std::vector<HWND> topLevelWindows();                   // a snapshot, topmost first
std::vector<HWND> childWindows(const Window* w);       // a snapshot, topmost first
// Takes the input thread role when nobody has it.
void claimInputThread();
bool isInputThread();
// Asks the backend to return from its wait when `thread` is the input thread and not the caller.
void wakeThread(DWORD thread);
LRESULT callProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void dropMessagesFor(HWND hwnd);
void killTimersOf(HWND hwnd);
// Delivers what other threads sent to this one; true when something was delivered.
bool handleIncomingSends(const std::shared_ptr<ThreadQueue>& q);
// Finds a message to paint for this thread (tree order), or null.
HWND nextPaintWindow(HWND filter);

// ---- focus state (focus.cpp); nulls the state that points into a window being destroyed
struct FocusState {
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
};
FocusState& focusState();     // under the tree lock
void windowHiding(Window* w); // moves focus and activation away from a window that is hidden or destroyed
void forgetWindow(HWND hwnd);
void activateForPress(HWND target);

// ---- input
// Queues a stylus or key message on the window's thread (stylus moves coalesce).
void postInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, POINT screenPoint);

// ---- helpers
bool rectChanged(const RECT& a, const RECT& b);
std::u16string className(LPCWSTR nameOrAtom);
std::shared_ptr<WindowClass> findClass(LPCWSTR nameOrAtom);
LPARAM packPoint(int x, int y);

template <class Pred> void exposeScreen(const RECT& screenRect, Pred&& affects) {
    forEachBelow(desktop(), [&](Window* v) {
        if (!visibleChain(v) || !affects(v))
            return;
        Region part = visibleRegion(v, false);
        part.intersect(screenRect);
        if (part.empty())
            return;
        RECT client = clientRectOnScreen(v);
        Region inClient = part;
        inClient.intersect(client);
        if (hasFrame(v)) {
            Region frame = part;
            frame.subtract(client);
            if (!frame.empty())
                invalidateFrame(v);
        }
        inClient.offset(-client.left, -client.top);
        invalidateClient(v, inClient, true);
    });
}

} // namespace port::user
