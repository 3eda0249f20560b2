// Row conversions between the canonical pixel form and the bitmap formats (pixel_format.h).
#include "os/services/imaging/pixel_format.h"

namespace port::imaging {

namespace {

// Packs and unpacks pixel rows between 0xAARRGGBB words and six bitmap layouts. Both directions
// walk the row once, moving the byte pointer by the size of a pixel, and leave any padding at the
// row's end alone. Multi-byte pixels are built from single bytes, so neither host byte order nor
// alignment matters. Only 32-bit ARGB survives every round trip unchanged; the others lose low
// bits, alpha or precision.
constexpr std::uint32_t alphaOf(std::uint32_t p) {
    return p >> 24;
}
constexpr std::uint32_t redOf(std::uint32_t p) {
    return (p >> 16) & 0xFF;
}
constexpr std::uint32_t greenOf(std::uint32_t p) {
    return (p >> 8) & 0xFF;
}
constexpr std::uint32_t blueOf(std::uint32_t p) {
    return p & 0xFF;
}
// Nothing is masked, so each channel must be at most 255 or it spills into its neighbour.
constexpr std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Widens a channel of `bits` bits to 8 by repeating its high bits below it.
constexpr std::uint32_t widen(std::uint32_t v, int bits) {
    // Works for 4 to 8 bits; fewer would make the second shift negative. With 5 bits, 16 gives 128
    // | 4 = 132; with 6 bits, 32 gives 128 | 2 = 130.
    return (v << (8 - bits)) | (v >> (2 * bits - 8));
}

void put16(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
    out[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t get16(const std::uint8_t* in) {
    return in[0] | (static_cast<std::uint32_t>(in[1]) << 8);
}

std::uint32_t get32(const std::uint8_t* in) {
    // The casts come before the shifts because a byte promotes to signed int, where a high byte
    // shifted by 24 could overflow.
    return in[0] | (static_cast<std::uint32_t>(in[1]) << 8) | (static_cast<std::uint32_t>(in[2]) << 16) |
           (static_cast<std::uint32_t>(in[3]) << 24);
}

} // namespace

bool isBitmapFormat(PixelFormatID format) {
    switch (format) {
    case PixelFormat16bppRGB555:
    case PixelFormat16bppRGB565:
    case PixelFormat24bppRGB:
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
    case PixelFormat32bppPARGB:
        return true;
    default:
        return false;
    }
}

std::size_t strideOf(PixelFormatID format, UINT width) {
    // Widened before multiplying, so that with a 64-bit size_t a large width does not wrap at 32
    // bits.
    std::size_t bits = static_cast<std::size_t>(width) * GetPixelFormatSize(format);
    // Three 24-bit pixels are 72 bits, which round up to 3 words: 12 bytes, of which 3 are
    // padding.
    return (bits + 31) / 32 * 4;
}

void fromCanonical(PixelFormatID format, const std::uint32_t* in, UINT count, std::uint8_t* out) {
    for (UINT i = 0; i < count; ++i) {
        const std::uint32_t p = in[i];
        switch (format) {
        case PixelFormat16bppRGB555:
            // For 0xFFFF8040 the channels become 31, 16 and 8, giving 0x7E08; bit 15 stays clear.
            put16(out, ((redOf(p) >> 3) << 10) | ((greenOf(p) >> 3) << 5) | (blueOf(p) >> 3));
            out += 2;
            break;
        case PixelFormat16bppRGB565:
            // Green keeps six bits here, so 0xFFFF8040 gives 31, 32 and 8, packed as 0xFC08.
            put16(out, ((redOf(p) >> 3) << 11) | ((greenOf(p) >> 2) << 5) | (blueOf(p) >> 3));
            out += 2;
            break;
        case PixelFormat24bppRGB:
            out[0] = static_cast<std::uint8_t>(blueOf(p));
            out[1] = static_cast<std::uint8_t>(greenOf(p));
            out[2] = static_cast<std::uint8_t>(redOf(p));
            out += 3;
            break;
        case PixelFormat32bppRGB:
            put32(out, p | 0xFF000000u);
            out += 4;
            break;
        case PixelFormat32bppARGB:
            put32(out, p);
            out += 4;
            break;
        case PixelFormat32bppPARGB: {
            const std::uint32_t a = alphaOf(p);
            // For 0x80FF8040, alpha 128 scales the channels to 128, 64 and 32, giving 0x80804020.
            put32(out,
                  argb(a, premultiply(redOf(p), a), premultiply(greenOf(p), a), premultiply(blueOf(p), a)));
            out += 4;
            break;
        }
        default:
            // The format is the same for every pixel, so an unsupported one returns at the first
            // and writes nothing.
            return;
        }
    }
}

void toCanonical(PixelFormatID format, const std::uint8_t* in, UINT count, std::uint32_t* out) {
    for (UINT i = 0; i < count; ++i) {
        switch (format) {
        case PixelFormat16bppRGB555: {
            const std::uint32_t v = get16(in);
            // 0x7E08 comes back as 0xFFFF8442: the dropped low bits are filled by repetition, not
            // recovered. Bit 15 is ignored.
            out[i] = argb(0xFF, widen((v >> 10) & 0x1F, 5), widen((v >> 5) & 0x1F, 5), widen(v & 0x1F, 5));
            in += 2;
            break;
        }
        case PixelFormat16bppRGB565: {
            const std::uint32_t v = get16(in);
            out[i] = argb(0xFF, widen((v >> 11) & 0x1F, 5), widen((v >> 5) & 0x3F, 6), widen(v & 0x1F, 5));
            in += 2;
            break;
        }
        case PixelFormat24bppRGB:
            out[i] = argb(0xFF, in[2], in[1], in[0]);
            in += 3;
            break;
        case PixelFormat32bppRGB:
            // The stored top byte has no meaning in this format, so it is overwritten with opaque
            // alpha.
            out[i] = get32(in) | 0xFF000000u;
            in += 4;
            break;
        case PixelFormat32bppARGB:
            out[i] = get32(in);
            in += 4;
            break;
        case PixelFormat32bppPARGB: {
            const std::uint32_t p = get32(in);
            const std::uint32_t a = alphaOf(p);
            // 0x80804020 returns to 0x80FF8040. At alpha 0 the colour cannot be recovered, and the
            // pixel becomes 0.
            out[i] = argb(a, unpremultiply(redOf(p), a), unpremultiply(greenOf(p), a),
                          unpremultiply(blueOf(p), a));
            in += 4;
            break;
        }
        default:
            return;
        }
    }
}

} // namespace port::imaging
