// Pixel rows in the bitmap formats that the imaging factory makes, converted to and from its canonical form:
// 32-bit 0xAARRGGBB with straight (not premultiplied) alpha.
//
// Implemented: PixelFormat16bppRGB555, PixelFormat16bppRGB565, PixelFormat24bppRGB, PixelFormat32bppRGB,
// PixelFormat32bppARGB, PixelFormat32bppPARGB, each stored little-endian as on the device.
#pragma once

#include "os/services/imaging/imaging.h"

#include <cstdint>

namespace port::imaging {

// True for the formats that a bitmap image may have and that LockBits converts between.
[[nodiscard]] bool isBitmapFormat(PixelFormatID format);

// Bytes of one row of `width` pixels, rounded up to whole 32-bit words as the device's bitmaps are.
std::size_t strideOf(PixelFormatID format, UINT width);

// Premultiplies one colour channel: c' = (c * a + 127) / 255, the product divided by 255 rounded to the
// nearest integer (a half rounds down, which a product of two bytes never meets). It keeps c' = c at a = 255
// and c' = 0 at a = 0.
constexpr std::uint8_t premultiply(std::uint32_t c, std::uint32_t a) {
    return static_cast<std::uint8_t>((c * a + 127) / 255);
}

// The inverse, rounded to the nearest integer and clamped: a premultiplied channel above its alpha (which a
// caller's write may leave) saturates at 255.
constexpr std::uint8_t unpremultiply(std::uint32_t c, std::uint32_t a) {
    if (a == 0)
        return 0;
    std::uint32_t v = (c * 255 + a / 2) / a;
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

// Converts `count` canonical pixels into `format` at `out` (count * bits per pixel / 8 bytes). The 16-bit
// formats keep the high bits of each channel; the formats without alpha drop it.
void fromCanonical(PixelFormatID format, const std::uint32_t* in, UINT count, std::uint8_t* out);

// Converts `count` pixels of `format` into canonical pixels. Short channels are widened by repeating their
// high bits (31 becomes 255), so that white stays white; formats without alpha come back opaque.
void toCanonical(PixelFormatID format, const std::uint8_t* in, UINT count, std::uint32_t* out);

} // namespace port::imaging
