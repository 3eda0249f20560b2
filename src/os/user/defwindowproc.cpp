// DefWindowProcW, the default handling of window messages: WM_NCCREATE (takes the window text), WM_SETTEXT,
// WM_GETTEXT, WM_GETTEXTLENGTH, WM_CLOSE (destroys the window), WM_PAINT (validates), WM_NCPAINT (draws the
// border or the sunken client edge), WM_ERASEBKGND (fills with the class brush; 0 without one), WM_ACTIVATE
// (an activated window takes the focus), WM_CANCELMODE (gives up the capture), WM_MOUSEACTIVATE
// (MA_ACTIVATE). Every other message, WM_NOTIFY, WM_COMMAND, WM_SETFONT and WM_GETFONT included, gives 0.
#include "os/backend/screen.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/user/window_system.h"

#include <algorithm>

using namespace port;
using namespace port::user;

namespace {

constexpr LRESULT MA_ACTIVATE = 1;

// Draws a ring `width` pixels wide just inside `outer`, the top and left sides in one colour and the bottom
// and right in another, onto the screen through `clip`.
void drawRing(port::Surface& s, const RECT& outer, int width, std::uint32_t topLeft,
              std::uint32_t bottomRight, const Region& clip) {
    for (const RECT& c : clip.rects()) {
        for (int y = std::max(c.top, outer.top); y < std::min(c.bottom, outer.bottom); ++y) {
            for (int x = std::max(c.left, outer.left); x < std::min(c.right, outer.right); ++x) {
                int dl = x - outer.left, dt = y - outer.top;
                int dr = outer.right - 1 - x, db = outer.bottom - 1 - y;
                if (std::min({dl, dt, dr, db}) >= width)
                    continue;
                // Pixels nearer the top or left edge take the first colour (the corners split on the
                // diagonal).
                bool first = std::min(dl, dt) < std::min(dr, db) ||
                             (std::min(dl, dt) == std::min(dr, db) && dl + dt <= dr + db);
                s.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.stride) +
                         static_cast<std::size_t>(x)] = first ? topLeft : bottomRight;
            }
        }
    }
}

void paintFrame(HWND hwnd) {
    RECT damage;
    {
        auto lock = lockTree();
        Window* w = find(hwnd);
        if (!w || !visibleChain(w) || !hasFrame(w))
            return;
        Region clip = visibleRegion(w, false);
        RECT r = windowRectOnScreen(w);
        clip.subtract(clientRectOnScreen(w));
        if (clip.empty())
            return;
        port::Surface& s = port::Screen::get().surface();
        const int border = GetSystemMetrics(SM_CXBORDER);
        const int edge = GetSystemMetrics(SM_CXEDGE);
        RECT ring = r;
        if (w->style & (WS_BORDER | WS_DLGFRAME)) {
            drawRing(s, ring, border, 0x000000, 0x000000, clip);
            ring = RECT{ring.left + border, ring.top + border, ring.right - border, ring.bottom - border};
        }
        if (w->exStyle & WS_EX_STATICEDGE) {
            drawRing(s, ring, border, 0x808080, 0xFFFFFF, clip);
            ring = RECT{ring.left + border, ring.top + border, ring.right - border, ring.bottom - border};
        }
        if (w->exStyle & WS_EX_CLIENTEDGE) {
            // The sunken edge: shadow over highlight outside, dark shadow over light inside.
            int outerWidth = (edge + 1) / 2;
            drawRing(s, ring, outerWidth, 0x808080, 0xFFFFFF, clip);
            ring = RECT{ring.left + outerWidth, ring.top + outerWidth, ring.right - outerWidth,
                        ring.bottom - outerWidth};
            drawRing(s, ring, edge - outerWidth, 0x404040, 0xC0C0C0, clip);
        }
        damage = clip.bounds();
    }
    port::Screen::get().addDamage(damage);
}

} // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
            auto lock = lockTree();
            if (Window* w = find(hwnd))
                w->text = cs->lpszName;
        }
        return TRUE;
    }
    case WM_SETTEXT: {
        auto lock = lockTree();
        Window* w = find(hwnd);
        if (!w)
            return FALSE;
        auto* text = reinterpret_cast<LPCWSTR>(lParam);
        w->text = text ? std::u16string(text) : std::u16string();
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        if (!out || wParam == 0)
            return 0;
        auto lock = lockTree();
        Window* w = find(hwnd);
        if (!w) {
            out[0] = 0;
            return 0;
        }
        std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
        std::copy(w->text.begin(), w->text.begin() + static_cast<std::ptrdiff_t>(n), out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        auto lock = lockTree();
        Window* w = find(hwnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCPAINT:
        paintFrame(hwnd);
        return 0;
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        RECT client{};
        {
            auto lock = lockTree();
            Window* w = find(hwnd);
            if (!w || !w->cls)
                return 0;
            brush = w->cls->wc.hbrBackground;
            client = clientRect(w);
        }
        if (!brush || !wParam)
            return 0;
        // A brush that cannot fill leaves the background to the painter (fErase stays TRUE).
        return FillRect(reinterpret_cast<HDC>(wParam), &client, brush) ? 1 : 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            SetFocus(hwnd);
        return 0;
    case WM_CANCELMODE:
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_ACTIVATE;
    default:
        return 0;
    }
}
