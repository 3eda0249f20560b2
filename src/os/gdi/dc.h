// The device context behind an HDC: what it draws on (a window system surface or the bitmap selected into a
// memory DC), its selected objects, colours, modes, viewport origin and clipping, and its saved states.
#pragma once

#include "os/gdi/objects.h"
#include "os/gdi/surface.h"

#include <memory>
#include <vector>

namespace port::gdi {

struct DcState {
    std::shared_ptr<Bitmap> bitmap;
    HBITMAP hBitmap = nullptr;
    std::shared_ptr<Brush> brush;
    HBRUSH hBrush = nullptr;
    std::shared_ptr<Pen> pen;
    HPEN hPen = nullptr;
    std::shared_ptr<Font> font;
    HFONT hFont = nullptr;
    COLORREF textColour = 0;
    COLORREF bkColour = 0x00FFFFFF;
    int bkMode = OPAQUE;
    POINT position{0, 0};
    POINT viewport{0, 0};
    // The clip set by IntersectClipRect/ExcludeClipRect, in target coordinates; none means unclipped.
    bool clipped = false;
    std::vector<RECT> clip;
};

struct DeviceContext {
    bool memory = false;
    // For a surface DC: the target, where logical (0, 0) lies on it, and the window system's clip.
    Surface target;
    POINT origin{0, 0};
    std::vector<RECT> baseClip;
    DcState s;
    std::vector<DcState> saved;

    const Surface& surface() const { return memory ? s.bitmap->surface : target; }
    PixelFormat format() const { return memory ? s.bitmap->format : PixelFormat::rgb565; }
    // Logical to target coordinates. The sum saturates at +-2^30, far outside any surface, so that wild
    // coordinates clip away instead of overflowing.
    POINT toTarget(LONG x, LONG y) const {
        return {clampCoord(static_cast<long long>(x) + s.viewport.x + origin.x),
                clampCoord(static_cast<long long>(y) + s.viewport.y + origin.y)};
    }
    RECT toTarget(const RECT& r) const {
        POINT a = toTarget(r.left, r.top), b = toTarget(r.right, r.bottom);
        return {a.x, a.y, b.x, b.y};
    }
    static LONG clampCoord(long long v) {
        constexpr long long limit = 1LL << 30;
        return static_cast<LONG>(v < -limit ? -limit : v > limit ? limit : v);
    }
    // The rectangles (target coordinates, disjoint) that drawing may touch.
    std::vector<RECT> clipRects() const;
    // Their bounding box; empty when nothing may be drawn.
    RECT clipBox() const;
    // Brackets every drawing call: keeps a 16-bit DIB section's store current and, after drawing into
    // `bounds` (target coordinates), reduces the pixels to the bitmap's format.
    void beginDraw() const;
    void endDraw(const RECT& bounds, bool inFormat = false) const;
    // The colour that the target's format holds nearest to `pixel`.
    std::uint32_t inFormat(std::uint32_t pixel) const;
};

std::shared_ptr<DeviceContext> getDC(HDC dc);

// The box around what a drawing call changed (target coordinates), for endDraw.
struct Bounds {
    RECT r{0, 0, 0, 0};
    bool any = false;
    void add(const RECT& x);
};

// Fills the part of `r` (target coordinates) that lies in `clip` with `pixel`.
void fillClipped(const DeviceContext& d, const std::vector<RECT>& clip, const RECT& r, std::uint32_t pixel,
                 Bounds& bounds);

// Disjoint-rectangle set helpers.
RECT intersect(const RECT& a, const RECT& b);
bool empty(const RECT& r);
std::vector<RECT> intersect(const std::vector<RECT>& set, const RECT& r);
std::vector<RECT> intersect(const std::vector<RECT>& a, const std::vector<RECT>& b);
std::vector<RECT> subtract(const std::vector<RECT>& set, const RECT& r);

} // namespace port::gdi
