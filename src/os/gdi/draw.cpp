// Drawing on a DC: FillRect, PatBlt, Rectangle, RoundRect, Ellipse, MoveToEx, LineTo, Polyline,
// DrawFocusRect, SetPixel, GetPixel, GradientFill, BitBlt, StretchBlt, TransparentBlt and AlphaBlend.
#include "os/gdi/dc.h"
#include "os/gdi/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace port::gdi {

namespace {

using raster::toPixel;

// Fills the shape (rectangles in target coordinates) inside the DC's clip.
void fillShape(const DeviceContext& d, const std::vector<RECT>& clip, const std::vector<RECT>& shape,
               std::uint32_t pixel, Bounds& bounds) {
    for (const RECT& part : shape)
        fillClipped(d, clip, part, pixel, bounds);
}

// The clip rectangles are disjoint, so the first one that holds the point settles it. A point
// outside them all writes nothing and leaves `bounds` alone, which SetPixel relies on to detect a
// miss.
void plot(const DeviceContext& d, const std::vector<RECT>& clip, int x, int y, std::uint32_t pixel,
          Bounds& bounds) {
    for (const RECT& c : clip)
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
            raster::row(d.surface(), y)[x] = pixel;
            bounds.add({x, y, x + 1, y + 1});
            return;
        }
}

// A pen stroke from a to b (target coordinates), the end point excluded, in the DC's pen.
void stroke(const DeviceContext& d, const std::vector<RECT>& clip, POINT a, POINT b, Bounds& bounds) {
    const Pen& pen = *d.s.pen;
    if (pen.isNull())
        return;
    const std::uint32_t pixel = toPixel(pen.log.lopnColor);
    const int w = pen.width();
    // The pen square covers [x - before, x + after): width 1 gives just x, width 3 gives x - 1 to
    // x + 1, and an even width leans one pixel to the left and top.
    const int before = w / 2, after = w - before;
    // Dashes exist only for pens one pixel wide; a wider PS_DASH pen draws solid.
    const bool dashed = pen.log.lopnStyle == PS_DASH && w == 1;
    // The slack of w covers the overhang of the pen square, so a line just outside the box whose
    // thickness reaches into it is still drawn. It also spares the stepping loop from walking
    // lines that lie wholly to one side.
    const RECT cb = d.clipBox();
    if ((a.x < cb.left - w && b.x < cb.left - w) || (a.x >= cb.right + w && b.x >= cb.right + w) ||
        (a.y < cb.top - w && b.y < cb.top - w) || (a.y >= cb.bottom + w && b.y >= cb.bottom + w))
        return; // wholly outside whatever may be drawn
    if (!dashed && (a.y == b.y || a.x == b.x)) {
        // Straight wide strokes are one rectangle: the square pen stamped at every point of the line.
        RECT r;
        if (a.y == b.y) {
            if (a.x == b.x)
                return;
            // [lo, hi) holds the start but not the end, in either direction. From 10 to 14 it is
            // [10, 14); from 14 back to 10 it is [11, 15). The rectangle then adds the pen's
            // overhang: with width 3 the first case covers x from 9 to 14.
            int lo = a.x < b.x ? a.x : b.x + 1, hi = a.x < b.x ? b.x : a.x + 1;
            r = {lo - before, a.y - before, hi - 1 + after, a.y + after};
        } else {
            int lo = a.y < b.y ? a.y : b.y + 1, hi = a.y < b.y ? b.y : a.y + 1;
            r = {a.x - before, lo - before, a.x + after, hi - 1 + after};
        }
        fillShape(d, clip, {r}, pixel, bounds);
        return;
    }
    // Integer line stepping: dy is kept negative, and err tells which axis may advance, possibly
    // both in one step. The loop condition is tested before drawing, so the end point is never
    // stamped, matching the straight case above.
    int x = a.x, y = a.y;
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    for (int step = 0; x != b.x || y != b.y; ++step) {
        // Dashes are 18 steps on and 6 off. The count starts anew with every call, so each segment
        // of a Polyline begins with a full dash.
        if (!dashed || step % 24 < 18) {
            if (w == 1)
                plot(d, clip, x, y, pixel, bounds);
            else
                fillShape(d, clip, {RECT{x - before, y - before, x + after, y + after}}, pixel, bounds);
        }
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Left inset of row j of the ellipse inscribed in a w x h box: the pixels whose centres lie inside it.
int ellipseInset(int w, int h, int j) {
    // Works with pixel centres: in a 4 x 4 box, row 0 lies 0.75 of the radius from the middle, dx
    // is about 1.32, and 1.5 - 1.32 rounds up to an inset of 1; row 1 gives 0. The 1e-9 keeps
    // rounding noise from pushing an exact whole number up by one, and the max keeps the root's
    // argument from going negative.
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, a = w / 2.0, b = h / 2.0;
    const double dy = std::abs(j - cy) / b;
    const double dx = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    int inset = static_cast<int>(std::ceil(cx - dx - 1e-9));
    return std::clamp(inset, 0, (w + 1) / 2);
}

// One span per row of a rectangle with elliptic corners (ew x eh); an ellipse when they span the box.
// Only rows in [from, to) are made.
std::vector<RECT> roundedShape(int l, int t, int r, int b, int ew, int eh, long long from, long long to) {
    std::vector<RECT> rows;
    const long long w = static_cast<long long>(r) - l, h = static_cast<long long>(b) - t;
    if (w <= 0 || h <= 0 || from >= to)
        return rows;
    // A corner can be no larger than the box, so at most the two halves of the ellipse meet in the
    // middle.
    ew = static_cast<int>(std::clamp<long long>(ew, 0, w));
    eh = static_cast<int>(std::clamp<long long>(eh, 0, h));
    for (int y = static_cast<int>(from); y < to; ++y) {
        int inset = 0;
        if (ew > 0 && eh > 0) {
            // Rows near the top use the upper half of the corner ellipse, rows near the bottom its
            // lower half, and those between run the full width. For an ellipse of odd height 5,
            // rows 0 and 1 are upper, 3 and 4 lower, and row 2 is the full-width middle.
            if (y - t < eh / 2)
                inset = ellipseInset(ew, eh, y - t);
            else if (b - 1 - y < eh / 2)
                inset = ellipseInset(ew, eh, eh - 1 - (b - 1 - y));
        }
        rows.push_back({l + inset, y, r - inset, y + 1});
    }
    return rows;
}

// Splits a one-span-per-row shape into its outline (pixels with a 4-neighbour outside) and its inside,
// `layers` times over for wider pens.
void splitOutline(std::vector<RECT> shape, int layers, std::vector<RECT>& outline,
                  std::vector<RECT>& inside) {
    // Each pass peels one pixel layer and hands the remainder to the next, so `outline` collects
    // all layers and `inside` is what the pen leaves to the brush. If the shape is used up early,
    // `inside` ends up empty.
    for (int k = 0; k < layers && !shape.empty(); ++k) {
        std::vector<RECT> inner;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const RECT& s = shape[i];
            RECT in{s.left + 1, s.top, s.right - 1, s.bottom};
            // The end tests come first and so guard the accesses to the neighbours. A row whose
            // neighbour was wholly consumed by an earlier pass counts as an edge too, which is why
            // the tops are compared instead of trusting adjacent indices.
            if (i == 0 || i + 1 == shape.size() || shape[i - 1].top != s.top - 1 ||
                shape[i + 1].top != s.top + 1) {
                in.right = in.left; // a first or last row is all outline
            } else {
                // A pixel is inside only if the rows above and below cover it as well. In a 4 x 4
                // circle, row 1 spans [0, 4) and row 0 spans [1, 3), so the inside of row 1 is [1,
                // 3) and pixels 0 and 3 go to the outline.
                in.left = std::max({in.left, shape[i - 1].left, shape[i + 1].left});
                in.right = std::min({in.right, shape[i - 1].right, shape[i + 1].right});
            }
            if (in.left >= in.right) {
                outline.push_back(s);
                continue;
            }
            if (s.left < in.left)
                outline.push_back({s.left, s.top, in.left, s.bottom});
            if (in.right < s.right)
                outline.push_back({in.right, s.top, s.right, s.bottom});
            inner.push_back(in);
        }
        shape = std::move(inner);
    }
    inside = std::move(shape);
}

void normalise(int& a, int& b) {
    if (a > b)
        std::swap(a, b);
}

// Builds the figure as one span per row, then fills its inside with the brush and its outline with
// the pen. The pen's whole width is taken from within the box, unlike the centred pen of
// Rectangle.
BOOL drawRounded(HDC dc, int left, int top, int right, int bottom, int ew, int eh, bool ellipse) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    normalise(left, right);
    normalise(top, bottom);
    RECT box = d->toTarget(RECT{left, top, right, bottom});
    const bool nullPen = d->s.pen->isNull();
    if (nullPen) { // the figure loses its right column and bottom row, as on the platform
        --box.right;
        --box.bottom;
    }
    // The corner size is taken after the null-pen shrink, so that the ellipse fits the reduced box
    // exactly.
    if (ellipse) {
        ew = box.right - box.left;
        eh = box.bottom - box.top;
    }
    auto clip = d->clipRects();
    d->beginDraw();
    Bounds bounds;
    // Rows beyond the clip box (with a margin for the pen's layers) are never built.
    const RECT cb = d->clipBox();
    // splitOutline takes the first and last rows it gets for edges, even where the shape was
    // merely cut off. The margin of pen width + 1 keeps these false edges, one row per layer,
    // outside the clip box.
    const int margin = nullPen ? 1 : d->s.pen->width() + 1;
    std::vector<RECT> shape =
        roundedShape(box.left, box.top, box.right, box.bottom, ew, eh,
                     std::max<long long>(box.top, static_cast<long long>(cb.top) - margin),
                     std::min<long long>(box.bottom, static_cast<long long>(cb.bottom) + margin));
    std::vector<RECT> outline, inside;
    if (nullPen)
        inside = shape;
    else
        splitOutline(shape, d->s.pen->width(), outline, inside);
    if (!d->s.brush->isNull())
        fillShape(*d, clip, inside, toPixel(d->s.brush->log.lbColor), bounds);
    if (!nullPen)
        fillShape(*d, clip, outline, toPixel(d->s.pen->log.lopnColor), bounds);
    if (bounds.any)
        d->endDraw(bounds.r);
    return TRUE;
}

// Maps an axis of a stretch: the destination extent [dst, dst + dstLen) (negative lengths mirror) onto the
// source extent, for the destination pixels in [visLo, visHi) only, so that a wild size costs nothing beyond
// the visible part. `src` holds the source pixel of each destination pixel from `start` on; [lo, hi) are the
// offsets whose source lies inside [0, limit).
struct Axis {
    int start = 0;
    std::vector<int> src;
    int lo = 0, hi = 0;
};
Axis mapAxis(long long dst, long long dstLen, long long srcStart, long long srcLen, int limit, int visLo,
             int visHi) {
    // Both axes of a stretch go through here. The result has lo = hi = 0 when nothing is visible,
    // which makes the caller's valid rectangle empty.
    Axis a;
    // Two negative lengths cancel out; only differing signs mirror the image.
    const bool mirror = (dstLen < 0) != (srcLen < 0);
    // A negative extent includes its starting pixel and runs backwards: dst 10 with length -4
    // covers pixels 7 to 10, so `first` is 7.
    const long long first = dstLen < 0 ? dst + dstLen + 1 : dst;
    const long long length = dstLen < 0 ? -dstLen : dstLen;
    const long long sStart = srcLen < 0 ? srcStart + srcLen + 1 : srcStart;
    const long long sLen = srcLen < 0 ? -srcLen : srcLen;
    const long long from = std::max<long long>(first, visLo), to = std::min<long long>(first + length, visHi);
    if (to <= from)
        return a;
    a.start = static_cast<int>(from);
    a.src.resize(static_cast<std::size_t>(to - from));
    // lo starts at the table's length and hi at 0, so if no source pixel is valid, lo stays above
    // hi and the range is empty.
    a.lo = static_cast<int>(to - from);
    for (long long p = from; p < to; ++p) {
        const long long k = raster::stretchIndex(p - first, length, 0, sLen);
        // When mirrored, the offset counts from the far end: with 4 source pixels, k = 0 takes
        // pixel 3.
        const long long sp = sStart + (mirror ? sLen - 1 - k : k);
        const int i = static_cast<int>(p - from);
        // Positions off the source are clamped to -1 or `limit` only so that they fit an int; they
        // lie outside [lo, hi) and must not be used to read pixels.
        a.src[static_cast<std::size_t>(i)] = static_cast<int>(std::clamp<long long>(sp, -1, limit));
        if (sp >= 0 && sp < limit) {
            a.lo = std::min(a.lo, i);
            a.hi = std::max(a.hi, i + 1);
        }
    }
    return a;
}

// The source of a blit in a form that the destination can take: a monochrome source drawn on colour uses the
// destination's text (0) and background (1) colours; colour drawn on monochrome maps the source's background
// colour to white and everything else to black.
struct SourceView {
    // After a conversion this points into `converted`, so the view has to live as long as the
    // surface is used. Moving a view keeps the buffer and the pointer valid; a copy's surface
    // would still point into the original's buffer.
    Surface surface;
    std::vector<std::uint32_t> converted;
};
SourceView viewSource(const DeviceContext& dst, const DeviceContext& src) {
    SourceView v;
    v.surface = src.surface();
    const bool srcMono = src.format() == PixelFormat::mono, dstMono = dst.format() == PixelFormat::mono;
    // Two monochrome or two colour DCs need no translation, and the view then refers to the
    // source's own pixels.
    if (srcMono == dstMono)
        return v;
    const Surface& s = src.surface();
    // The whole source surface is converted, however small the blit, so source coordinates stay
    // the same for the caller. Rows are packed without gaps, hence the stride equal to the width.
    // The top byte is left out of the comparisons, since it is not part of the colour.
    v.converted.resize(static_cast<std::size_t>(s.width) * s.height);
    const std::uint32_t text = toPixel(dst.s.textColour), back = toPixel(dst.s.bkColour);
    const std::uint32_t key = toPixel(src.s.bkColour);
    for (int y = 0; y < s.height; ++y) {
        const std::uint32_t* r = raster::row(s, y);
        std::uint32_t* o = v.converted.data() + static_cast<std::ptrdiff_t>(y) * s.width;
        for (int x = 0; x < s.width; ++x) {
            if (srcMono)
                o[x] = (r[x] & 0x00FFFFFF) ? back : text;
            else
                o[x] = (r[x] & 0x00FFFFFF) == key ? 0x00FFFFFF : 0;
        }
    }
    v.surface = {v.converted.data(), s.width, s.height, s.width};
    return v;
}

// A null brush counts as black here, because a raster operation needs some pattern value even if
// its code ignores it.
std::uint32_t patternOf(const DeviceContext& d) {
    return d.s.brush->isNull() ? 0 : toPixel(d.s.brush->log.lbColor);
}

enum class StretchKind { rop, transparent, blend };

// Shared core of StretchBlt, TransparentBlt and AlphaBlend. It builds one source index table per
// axis and runs the operation chosen by `kind` on each visible piece. `rop3`, `key` and `blend`
// each matter only to their own kind. An extent of zero succeeds without drawing.
BOOL stretchGeneric(HDC dest, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs,
                    StretchKind kind, std::uint8_t rop3, std::uint32_t key, BLENDFUNCTION blend) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dest);
    if (!d)
        return FALSE;
    auto s = getDC(src);
    if (!s)
        return FALSE;
    if (w == 0 || h == 0 || ws == 0 || hs == 0)
        return TRUE;
    d->beginDraw();
    // A DC that is both source and target is prepared only once.
    if (s != d)
        s->beginDraw();
    SourceView view = viewSource(*d, *s);
    const Surface& ss = view.surface;
    POINT dt = d->toTarget(x, y), st = s->toTarget(xs, ys);
    const RECT vis = d->clipBox();
    Axis ax = mapAxis(dt.x, w, st.x, ws, ss.width, vis.left, vis.right);
    Axis ay = mapAxis(dt.y, h, st.y, hs, ss.height, vis.top, vis.bottom);
    // Blending from a DC onto itself reads a copy, so that no source pixel is read after it was blended.
    std::vector<std::uint32_t> copy;
    Surface source = ss;
    // Pixel pointers are compared rather than DCs, so two DCs on the same pixels are caught as
    // well, and the copy serves all three kinds. A converted view already has its own buffer and
    // needs no second one.
    if (ss.pixels == d->surface().pixels) {
        copy.resize(static_cast<std::size_t>(ss.width) * ss.height);
        for (int yy = 0; yy < ss.height; ++yy)
            std::copy_n(raster::row(ss, yy), ss.width,
                        copy.data() + static_cast<std::ptrdiff_t>(yy) * ss.width);
        source = {copy.data(), ss.width, ss.height, ss.width};
    }
    // The part of the destination that has a source pixel on both axes; everything outside it
    // stays untouched.
    RECT valid{ax.start + ax.lo, ay.start + ay.lo, ax.start + ax.hi, ay.start + ay.hi};
    std::uint32_t keyPixel = toPixel(key);
    // A 565 source holds only reduced colours, so the key is reduced the same way; otherwise a key
    // with finer shades would match no pixel.
    if (s->format() == PixelFormat::rgb565)
        keyPixel = raster::quantise565(keyPixel);
    Bounds bounds;
    for (const RECT& c : d->clipRects()) {
        RECT part = intersect(c, valid);
        if (empty(part))
            continue;
        // The tables begin at ax.start and ay.start. Advancing them by the piece's distance makes
        // entry 0 belong to its left column and top row.
        const int* xsTab = ax.src.data() + (part.left - ax.start);
        const int* ysTab = ay.src.data() + (part.top - ay.start);
        switch (kind) {
        case StretchKind::rop:
            raster::stretchRop(d->surface(), part, source, xsTab, ysTab, patternOf(*d), rop3);
            break;
        case StretchKind::transparent:
            raster::stretchTransparent(d->surface(), part, source, xsTab, ysTab, keyPixel);
            break;
        case StretchKind::blend:
            if (blend.AlphaFormat & AC_SRC_ALPHA)
                raster::blendPremultiplied(d->surface(), part, source, xsTab, ysTab,
                                           blend.SourceConstantAlpha);
            else
                raster::blendConstant(d->surface(), part, source, xsTab, ysTab, blend.SourceConstantAlpha);
            break;
        }
        bounds.add(part);
    }
    if (bounds.any)
        d->endDraw(bounds.r);
    return TRUE;
}

} // namespace

} // namespace port::gdi

using namespace port::gdi;
namespace raster = port::gdi::raster;

// Returns 1 for success even when nothing is painted, as with a null brush or a rectangle that is
// clipped away. The DC's own selected brush plays no part.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return 0;
    if (!rect) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    COLORREF colour;
    // Small handle values are colour indices, so they must be sorted out before the object lookup,
    // which would refuse them.
    const auto value = reinterpret_cast<std::uintptr_t>(brush);
    if (value >= 1 && value <= static_cast<std::uintptr_t>(COLOR_GRADIENTINACTIVECAPTION) + 1) {
        // A system colour index + 1 in place of a brush, as window classes give their backgrounds.
        colour = GetSysColor(static_cast<int>(value - 1));
    } else {
        auto b = getObject<Brush>(brush, OBJ_BRUSH);
        if (!b) {
            fail(ERROR_INVALID_HANDLE);
            return 0;
        }
        if (b->isNull())
            return 1;
        colour = b->log.lbColor;
    }
    RECT r = d->toTarget(*rect);
    d->beginDraw();
    Bounds bounds;
    // The colour is reduced to the target's format beforehand, which is why endDraw is told that
    // the pixels are already in format.
    fillShape(*d, d->clipRects(), {r}, d->inFormat(raster::toPixel(colour)), bounds);
    if (bounds.any)
        d->endDraw(bounds.r, true);
    return 1;
}

// Combines the selected brush with the destination only. Codes that need a source are refused,
// because there is no source DC to read.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    // Bits 16 to 23 of the code hold the operation itself: PATCOPY, 0x00F00021, gives 0xF0.
    const auto rop3 = static_cast<std::uint8_t>(rop >> 16);
    if (raster::ropUsesSource(rop3)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A negative extent reaches to the left or upwards: x = 10 with width -4 covers 6 to 9. The
    // sum is formed in 64 bits and clamped, as x + width may not fit an int.
    int l = x, r = DeviceContext::clampCoord(static_cast<long long>(x) + width), t = y,
        b = DeviceContext::clampCoord(static_cast<long long>(y) + height);
    normalise(l, r);
    normalise(t, b);
    RECT target = d->toTarget(RECT{l, t, r, b});
    d->beginDraw();
    Bounds bounds;
    for (const RECT& c : d->clipRects())
        if (RECT i = intersect(c, target); !empty(i)) {
            raster::rop(d->surface(), i, nullptr, 0, 0, patternOf(*d), rop3);
            bounds.add(i);
        }
    if (bounds.any)
        d->endDraw(bounds.r);
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    normalise(left, right);
    normalise(top, bottom);
    RECT box = d->toTarget(RECT{left, top, right, bottom});
    auto clip = d->clipRects();
    d->beginDraw();
    Bounds bounds;
    const Pen& pen = *d->s.pen;
    // Without a pen, the brush fills the box short of its last column and row, the same area that
    // drawRounded leaves.
    if (pen.isNull()) {
        if (!d->s.brush->isNull())
            fillShape(*d, clip, {RECT{box.left, box.top, box.right - 1, box.bottom - 1}},
                      raster::toPixel(d->s.brush->log.lbColor), bounds);
    } else {
        // The pen is centred on the path through the outermost pixels: a pixels out, w - a in.
        const int w = pen.width(), a = w / 2, c = w - a;
        const int l = box.left, t = box.top, r = box.right - 1, b = box.bottom - 1;
        if (!d->s.brush->isNull())
            fillShape(*d, clip, {RECT{l + c, t + c, r - a, b - a}}, raster::toPixel(d->s.brush->log.lbColor),
                      bounds);
        // The top and bottom strips take the corners and the side strips run only between them. An
        // empty box gets no frame, although the pen's width alone would give these strips an area.
        if (box.right > box.left && box.bottom > box.top)
            fillShape(*d, clip,
                      {RECT{l - a, t - a, r + c, t + c}, RECT{l - a, b - a, r + c, b + c},
                       RECT{l - a, t + c, l + c, b - a}, RECT{r - a, t + c, r + c, b - a}},
                      raster::toPixel(pen.log.lopnColor), bounds);
    }
    if (bounds.any)
        d->endDraw(bounds.r);
    return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    return drawRounded(dc, left, top, right, bottom, width, height, false);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    // The zero corner sizes are placeholders; drawRounded replaces them with the size of the box.
    return drawRounded(dc, left, top, right, bottom, 0, 0, true);
}

// The position is kept in logical coordinates, so a viewport change before the next LineTo moves
// the start of the line too. `previous` may be null.
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    if (previous)
        *previous = d->s.position;
    d->s.position = {x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    d->beginDraw();
    Bounds bounds;
    stroke(*d, d->clipRects(), d->toTarget(d->s.position.x, d->s.position.y), d->toTarget(x, y), bounds);
    // The position advances even if the line was clipped away entirely. Since a stroke leaves out
    // its end pixel, the next LineTo starts on that pixel and paints it.
    d->s.position = {x, y};
    if (bounds.any)
        d->endDraw(bounds.r);
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    if (!points || count < 2) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto clip = d->clipRects();
    d->beginDraw();
    Bounds bounds;
    // Each segment omits its end and the next begins there, so with a thin pen a joint is not
    // painted twice; the very last point stays unpainted. The DC's current position is neither
    // used nor changed.
    for (int i = 1; i < count; ++i)
        stroke(*d, clip, d->toTarget(points[i - 1].x, points[i - 1].y), d->toTarget(points[i].x, points[i].y),
               bounds);
    if (bounds.any)
        d->endDraw(bounds.r);
    return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    if (!rect) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT r = d->toTarget(*rect);
    if (empty(r))
        return TRUE;
    auto clip = d->clipRects();
    d->beginDraw();
    Bounds bounds;
    const Surface& s = d->surface();
    auto invert = [&](int x, int y) {
        // The pattern is anchored to the rectangle's corner, not to the clip, so repainting
        // through a different clip hits the same alternate pixels.
        if ((static_cast<long long>(x) - r.left + y - r.top) % 2 != 0)
            return;
        for (const RECT& c : clip)
            if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
                raster::row(s, y)[x] ^= 0x00FFFFFF;
                bounds.add({x, y, x + 1, y + 1});
                return;
            }
    };
    // Every outline pixel is visited once, so that a second call restores the first.
    const RECT cb = d->clipBox();
    // The loops are cut to the clip box so that a huge rectangle costs only its visible part. The
    // checks on the opposite edge matter for a rectangle one pixel high or wide, where inverting
    // the same pixel twice would undo it.
    for (int x = std::max(r.left, cb.left); x < std::min(r.right, cb.right); ++x) {
        invert(x, r.top);
        if (r.bottom - 1 > r.top)
            invert(x, r.bottom - 1);
    }
    // The corners belong to the horizontal edges, hence the start one row down and the stop one
    // row short.
    for (int y = std::max(r.top + 1, cb.top); y < std::min(r.bottom - 1, cb.bottom); ++y) {
        invert(r.left, y);
        if (r.right - 1 > r.left)
            invert(r.right - 1, y);
    }
    if (bounds.any)
        d->endDraw(bounds.r);
    return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return CLR_INVALID;
    POINT p = d->toTarget(x, y);
    d->beginDraw();
    Bounds bounds;
    plot(*d, d->clipRects(), p.x, p.y, raster::toPixel(colour), bounds);
    if (!bounds.any)
        return CLR_INVALID;
    d->endDraw(bounds.r);
    // Read back after endDraw, so the caller learns the colour that the target's format really
    // holds, which may differ from the one requested.
    return raster::toColorref(raster::row(d->surface(), p.y)[p.x] & 0x00FFFFFF);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return CLR_INVALID;
    POINT p = d->toTarget(x, y);
    for (const RECT& c : d->clipRects())
        if (p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom) {
            // The pixels must be brought up to date before reading. As nothing is changed, there
            // is no endDraw to match.
            d->beginDraw();
            return raster::toColorref(raster::row(d->surface(), p.y)[p.x] & 0x00FFFFFF);
        }
    return CLR_INVALID;
}

BOOL GradientFill(HDC dc, TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount, ULONG mode) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    if (!vertices || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    // All indices are checked before the first rectangle is painted, so a bad mesh entry leaves
    // the DC unchanged.
    for (ULONG i = 0; i < meshCount; ++i)
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount) {
            fail(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    const bool vertical = mode == GRADIENT_FILL_RECT_V;
    auto clip = d->clipRects();
    d->beginDraw();
    Bounds bounds;
    for (ULONG i = 0; i < meshCount; ++i) {
        const TRIVERTEX* a = &vertices[rects[i].UpperLeft];
        const TRIVERTEX* b = &vertices[rects[i].LowerRight];
        // The colour of the vertex nearer the top (left) is the first line's.
        if (vertical ? a->y > b->y : a->x > b->x)
            std::swap(a, b);
        // The vertices may be any two opposite corners; the swap above orders them along the
        // gradient's axis only, so the other axis is sorted here.
        RECT r = d->toTarget(
            RECT{std::min(a->x, b->x), std::min(a->y, b->y), std::max(a->x, b->x), std::max(a->y, b->y)});
        const raster::Colour16 c0{a->Red, a->Green, a->Blue}, c1{b->Red, b->Green, b->Blue};
        for (const RECT& c : clip)
            if (RECT part = intersect(c, r); !empty(part)) {
                // The ramp's start and length come from the whole rectangle, not from the clipped
                // piece, so the colours run on unbroken across several clip rectangles.
                raster::gradient(d->surface(), part, vertical, vertical ? r.top : r.left,
                                 vertical ? r.bottom - r.top : r.right - r.left, c0, c1);
                bounds.add(part);
            }
    }
    if (bounds.any)
        d->endDraw(bounds.r);
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    GdiLock lock(gdiMutex());
    const auto rop3 = static_cast<std::uint8_t>(rop >> 16);
    // Without a source operand the source DC is never looked up and may be null. PatBlt takes the
    // lock again, so the mutex has to allow the same thread to hold it twice.
    if (!raster::ropUsesSource(rop3))
        return PatBlt(dest, x, y, width, height, rop);
    auto d = getDC(dest);
    if (!d)
        return FALSE;
    auto s = getDC(src);
    if (!s)
        return FALSE;
    if (width <= 0 || height <= 0)
        return TRUE;
    d->beginDraw();
    if (s != d)
        s->beginDraw();
    SourceView view = viewSource(*d, *s);
    POINT dt = d->toTarget(x, y), st = s->toTarget(xSrc, ySrc);
    // dx and dy lead from source to destination coordinates; subtracting them below finds the
    // source pixel of each piece. With st.x = -3, dt.x = 10 and width 20, dx is 13 and copying
    // starts at destination 13, leaving 10 to 12 as they were.
    const int dx = dt.x - st.x, dy = dt.y - st.y;
    // Only the part of the source rectangle that lies on the source surface is copied.
    RECT sourceOnDest{
        std::max(st.x, 0) + dx, std::max(st.y, 0) + dy,
        static_cast<LONG>(std::min<long long>(static_cast<long long>(st.x) + width, view.surface.width)) + dx,
        static_cast<LONG>(std::min<long long>(static_cast<long long>(st.y) + height, view.surface.height)) +
            dy};
    RECT r = intersect(RECT{dt.x, dt.y, DeviceContext::clampCoord(static_cast<long long>(dt.x) + width),
                            DeviceContext::clampCoord(static_cast<long long>(dt.y) + height)},
                       sourceOnDest);
    Bounds bounds;
    for (const RECT& c : d->clipRects())
        if (RECT part = intersect(c, r); !empty(part)) {
            raster::rop(d->surface(), part, &view.surface, part.left - dx, part.top - dy, patternOf(*d),
                        rop3);
            bounds.add(part);
        }
    // A plain copy between bitmaps of one format writes only colours of that format.
    const bool sameFormat = rop3 == 0xCC && s->memory && d->format() == s->format();
    if (bounds.any)
        d->endDraw(bounds.r, sameFormat);
    return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
    // Equal sizes need no index tables. Equal negative sizes must not take this way, because
    // BitBlt draws nothing for them, while stretchGeneric handles them.
    if (width == wSrc && height == hSrc && width > 0 && height > 0)
        return BitBlt(dest, x, y, width, height, src, xSrc, ySrc, rop);
    const auto rop3 = static_cast<std::uint8_t>(rop >> 16);
    if (!raster::ropUsesSource(rop3))
        return PatBlt(dest, x, y, width, height, rop);
    return stretchGeneric(dest, x, y, width, height, src, xSrc, ySrc, wSrc, hSrc, StretchKind::rop, rop3, 0,
                          {});
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc,
                    int hSrc, UINT transparent) {
    // Mirroring is refused here, unlike in StretchBlt. Zero extents pass and end as a success
    // without drawing.
    if (width < 0 || height < 0 || wSrc < 0 || hSrc < 0) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return stretchGeneric(dest, x, y, width, height, src, xSrc, ySrc, wSrc, hSrc, StretchKind::transparent, 0,
                          transparent & 0x00FFFFFF, {});
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc,
                int hSrc, BLENDFUNCTION blend) {
    {
        // This block only validates. Its lock ends with it, and stretchGeneric takes the lock and
        // looks up both DCs itself.
        GdiLock lock(gdiMutex());
        auto d = getDC(dest);
        auto s = d ? getDC(src) : nullptr;
        if (!d || !s)
            return FALSE;
        if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 ||
            (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0 || width < 0 || height < 0 || wSrc < 0 || hSrc < 0) {
            fail(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        POINT st = s->toTarget(xSrc, ySrc);
        const Surface& ss = s->surface();
        // The source rectangle has to lie wholly on its surface, whereas the other blits just skip
        // what lies outside. On a surface 32 wide, xSrc 20 with wSrc 16 reaches 36 and fails. The
        // sums are 64-bit so that large sizes cannot wrap past the test.
        if (st.x < 0 || st.y < 0 || static_cast<long long>(st.x) + wSrc > ss.width ||
            static_cast<long long>(st.y) + hSrc > ss.height) {
            fail(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    return stretchGeneric(dest, x, y, width, height, src, xSrc, ySrc, wSrc, hSrc, StretchKind::blend, 0, 0,
                          blend);
}
