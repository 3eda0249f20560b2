// Routing of the device's input (os/user/input.h) and the keyboard state: stylus events go to the capture
// window, else, while the stylus is down, to the window that the press went to (a stylus has no hover, so the
// window that was touched follows the stroke to its end, wherever it goes), else to the deepest enabled
// visible window under the stylus (a disabled top-level window swallows them), as WM_LBUTTONDOWN
// (WM_LBUTTONDBLCLK for a second press of a CS_DBLCLKS class within the double-click time and distance),
// WM_MOUSEMOVE (MK_LBUTTON while down; queued moves coalesce) and WM_LBUTTONUP, in client coordinates packed
// as signed 16-bit values. A press on a top-level window that is not active activates it (WA_CLICKACTIVE)
// when the press is taken from the queue. Keys go to the focus window, else the active window, as WM_KEYDOWN
// and WM_KEYUP; GetKeyState and GetAsyncKeyState report the keys pressed through here.
#include "os/user/input.h"
#include "os/kernel/clock.h"
#include "os/kernel/kernel.h"
#include "os/user/window_system.h"

#include <array>
#include <atomic>
#include <cstdlib>

using namespace port;
using namespace port::user;

namespace {

// The keys and the stylus are read from any thread (GetKeyState, the point of every posted message), so
// they are atomic. The rest of this state, the stroke's window, the last press and the key router, is the
// input thread's own: only the input entry points below change or read it, and they run on the thread that
// feeds the device's input (the backend's, or the script driver's).
std::array<std::atomic<std::uint8_t>, 256> g_keys{}; // bit 0x80 down, bit 0x01 toggled
std::atomic<int> g_x{0};
std::atomic<int> g_y{0};
std::atomic<bool> g_down{false};
// The window that the current stroke's press went to; moves and the release follow it.
HWND g_strokeWindow = nullptr;

struct LastPress {
    HWND hwnd = nullptr;
    DWORD time = 0;
    POINT at{0, 0};
    bool valid = false;
} g_lastPress;

bool keyDown(UINT vk) {
    return (g_keys[vk & 0xFF].load() & 0x80) != 0;
}

WPARAM keyFlags() {
    WPARAM f = 0;
    if (keyDown(VK_SHIFT))
        f |= MK_SHIFT;
    if (keyDown(VK_CONTROL))
        f |= MK_CONTROL;
    return f;
}

struct Target {
    HWND hwnd = nullptr;
    POINT client{0, 0};
};

// The window that a stylus event at a screen point goes to, or none.
Target stylusTarget(POINT p) {
    auto lock = lockTree();
    Target t;
    Window* w = find(focusState().capture);
    if (!w && g_down)
        w = find(g_strokeWindow);
    if (!w) {
        w = windowAtPoint(p);
        if (!w || (w->style & WS_DISABLED))
            return {};
    }
    RECT c = clientRectOnScreen(w);
    t.hwnd = w->hwnd;
    t.client = POINT{p.x - c.left, p.y - c.top};
    return t;
}

std::function<HWND(UINT)> g_keyRouter;

HWND keyTarget(UINT vk) {
    if (g_keyRouter) {
        if (HWND routed = g_keyRouter(vk))
            return routed;
    }
    auto lock = lockTree();
    if (find(focusState().focus))
        return focusState().focus;
    if (find(focusState().active))
        return focusState().active;
    return nullptr;
}

void setKey(UINT vk, bool down) {
    auto& k = g_keys[vk & 0xFF];
    std::uint8_t v = k.load();
    if (down && !(v & 0x80))
        v ^= 0x01;
    v = static_cast<std::uint8_t>(down ? (v | 0x80) : (v & ~0x80));
    k.store(v);
}

// The generic shift and control keys follow their left and right keys.
void setKeyWithGeneric(UINT vk, bool down) {
    setKey(vk, down);
    if (vk == VK_LSHIFT || vk == VK_RSHIFT)
        setKey(VK_SHIFT, down || keyDown(vk == VK_LSHIFT ? VK_RSHIFT : VK_LSHIFT));
    if (vk == VK_LCONTROL || vk == VK_RCONTROL)
        setKey(VK_CONTROL, down || keyDown(vk == VK_LCONTROL ? VK_RCONTROL : VK_LCONTROL));
}

} // namespace

namespace port::input {

void stylusDown(int x, int y) {
    g_x = x;
    g_y = y;
    g_down = true;
    setKey(VK_LBUTTON, true);
    POINT p{x, y};
    g_strokeWindow = nullptr;
    Target t = stylusTarget(p);
    g_strokeWindow = t.hwnd;
    if (!t.hwnd)
        return;
    UINT msg = WM_LBUTTONDOWN;
    const DWORD now = port::clock::now();
    bool dblClk = false;
    {
        auto lock = lockTree();
        Window* w = find(t.hwnd);
        dblClk = w && w->cls && (w->cls->wc.style & CS_DBLCLKS) && g_lastPress.valid &&
                 g_lastPress.hwnd == t.hwnd && now - g_lastPress.time <= GetDoubleClickTime() &&
                 std::abs(p.x - g_lastPress.at.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                 std::abs(p.y - g_lastPress.at.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // A double click ends the sequence: a third press starts a new one.
        g_lastPress = dblClk ? LastPress{} : LastPress{t.hwnd, now, p, true};
    }
    if (dblClk)
        msg = WM_LBUTTONDBLCLK;
    postInput(t.hwnd, msg, MK_LBUTTON | keyFlags(), packPoint(t.client.x, t.client.y), p);
}

void stylusMove(int x, int y) {
    g_x = x;
    g_y = y;
    POINT p{x, y};
    Target t = stylusTarget(p);
    if (!t.hwnd)
        return;
    postInput(t.hwnd, WM_MOUSEMOVE, (g_down ? MK_LBUTTON : 0) | keyFlags(), packPoint(t.client.x, t.client.y),
              p);
}

void stylusUp(int x, int y) {
    g_x = x;
    g_y = y;
    POINT p{x, y};
    Target t = stylusTarget(p);
    g_down = false;
    g_strokeWindow = nullptr;
    setKey(VK_LBUTTON, false);
    if (!t.hwnd)
        return;
    postInput(t.hwnd, WM_LBUTTONUP, keyFlags(), packPoint(t.client.x, t.client.y), p);
}

void keyDown(UINT virtualKey) {
    const bool wasDown = ::keyDown(virtualKey);
    setKeyWithGeneric(virtualKey, true);
    HWND target = keyTarget(virtualKey);
    if (!target)
        return;
    LPARAM lp = 1 | (wasDown ? (LPARAM{1} << 30) : 0);
    postInput(target, WM_KEYDOWN, virtualKey, lp, stylusPosition());
}

void keyUp(UINT virtualKey) {
    setKeyWithGeneric(virtualKey, false);
    HWND target = keyTarget(virtualKey);
    if (!target)
        return;
    LPARAM lp = static_cast<LPARAM>(static_cast<LONG>(0xC0000001u));
    postInput(target, WM_KEYUP, virtualKey, lp, stylusPosition());
}

void character(WCHAR c) {
    HWND target = keyTarget(0);
    if (!target)
        return;
    postInput(target, WM_CHAR, c, 1, stylusPosition());
}

POINT stylusPosition() {
    return POINT{g_x.load(), g_y.load()};
}
bool stylusIsDown() {
    return g_down.load();
}

void setKeyRouter(std::function<HWND(UINT virtualKey)> router) {
    g_keyRouter = std::move(router);
}

} // namespace port::input

SHORT GetKeyState(int virtualKey) {
    std::uint8_t v = g_keys[static_cast<unsigned>(virtualKey) & 0xFF].load();
    return static_cast<SHORT>(((v & 0x80) ? 0x8000 : 0) | (v & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey) {
    std::uint8_t v = g_keys[static_cast<unsigned>(virtualKey) & 0xFF].load();
    return static_cast<SHORT>((v & 0x80) ? 0x8000 : 0);
}
