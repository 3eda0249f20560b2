// Pure pixel functions on a 32-bit surface: fills, ternary raster operations, blits, stretches, blends,
// gradients, glyph coverage and the quantisation that device formats need. Every rectangle given here is in
// surface coordinates and already clipped by the caller to the surface (and, for a source, to its surface);
// nothing here knows about DCs, clipping regions or handles.
#pragma once

#include "os/gdi/surface.h"

#include <cstddef>
#include <cstdint>

namespace port::gdi::raster {

inline std::uint32_t* row(const Surface& s, int y) {
    return s.pixels + static_cast<std::ptrdiff_t>(y) * s.stride;
}

// 0x00BBGGRR (COLORREF) <-> 0x00RRGGBB (pixel).
constexpr std::uint32_t toPixel(std::uint32_t colorref) {
    return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}
constexpr std::uint32_t toColorref(std::uint32_t pixel) {
    return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}

// round(v / 255) for 0 <= v <= 255 * 255 + 127.
constexpr std::uint32_t div255(std::uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// RGB 565: truncating quantisation as the display hardware does, and the expansion that repeats the high bits
// so that white stays white; expand(quantise(x)) is stable.
constexpr std::uint16_t pack565(std::uint32_t p) {
    return static_cast<std::uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
}
constexpr std::uint32_t unpack565(std::uint16_t v) {
    std::uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return (r << 16) | (g << 8) | b;
}
constexpr std::uint32_t quantise565(std::uint32_t p) {
    return unpack565(pack565(p));
}

void fill(const Surface& s, const RECT& r, std::uint32_t pixel);
// The ternary raster operation `rop3` (the index byte of a raster-operation code) of pattern, source and
// destination. `src` may be null when the operation does not read it; `srcX`/`srcY` is the source pixel of
// r's top-left corner. Overlapping source and destination in the same surface are handled.
void rop(const Surface& dst, const RECT& r, const Surface* src, int srcX, int srcY, std::uint32_t pattern,
         std::uint8_t rop3);
// True when the operation reads the source / the destination.
constexpr bool ropUsesSource(std::uint8_t rop3) {
    return ((rop3 >> 2) ^ rop3) & 0x33;
}
constexpr bool ropUsesPattern(std::uint8_t rop3) {
    return ((rop3 >> 4) ^ rop3) & 0x0F;
}

// Nearest-neighbour mapping of a destination span onto source coordinates: for destination pixel i of a span
// of `dstLen` that starts `dstOffset` pixels into the logical destination extent, the source coordinate.
int stretchIndex(long long dstOffset, long long dstLen, int srcOrigin, long long srcLen);

// Stretching copy with a raster operation; the source coordinate of destination (x, y) is
// (mapX(x - dstLeft), mapY(y - dstTop)) as given by the index tables (one per column and row of r).
void stretchRop(const Surface& dst, const RECT& r, const Surface& src, const int* xs, const int* ys,
                std::uint32_t pattern, std::uint8_t rop3);
void stretchTransparent(const Surface& dst, const RECT& r, const Surface& src, const int* xs, const int* ys,
                        std::uint32_t transparentPixel);
// Constant-alpha source-over of all four bytes.
void blendConstant(const Surface& dst, const RECT& r, const Surface& src, const int* xs, const int* ys,
                   std::uint8_t alpha);
// Premultiplied per-pixel alpha, scaled by the constant alpha.
void blendPremultiplied(const Surface& dst, const RECT& r, const Surface& src, const int* xs, const int* ys,
                        std::uint8_t alpha);
// Straight (not premultiplied) per-pixel alpha, as icons carry it.
void blendStraight(const Surface& dst, const RECT& r, const Surface& src, const int* xs, const int* ys);

// A two-colour gradient over the logical extent [from, from + length) along y (vertical) or x; r is the
// clipped part to paint. Colours are 16-bit channels (r, g, b); the first line gets c0 exactly, the last c1.
struct Colour16 {
    std::uint16_t r, g, b;
};
void gradient(const Surface& dst, const RECT& r, bool vertical, int from, int length, Colour16 c0,
              Colour16 c1);

// Blends an 8-bit coverage map (width x height, `pitch` bytes a row) placed with its top-left at (x, y),
// limited to `clip`, in `pixel` colour.
void coverage(const Surface& dst, const RECT& clip, int x, int y, const std::uint8_t* cov, int width,
              int height, int pitch, std::uint32_t pixel);

// Replaces every pixel of r with the nearest colour that the format holds.
void quantiseTo565(const Surface& s, const RECT& r);
void quantiseToMono(const Surface& s, const RECT& r);

} // namespace port::gdi::raster
