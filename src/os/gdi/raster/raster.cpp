// Pixel loops for fills, raster operations, stretches, blends, gradients and glyph coverage.
#include "os/gdi/raster/raster.h"

#include <algorithm>
#include <cstring>

namespace port::gdi::raster {

namespace {

int width(const RECT& r) {
    return r.right - r.left;
}

// The general ternary operation: every result bit is the rop3 table entry for its (P, S, D) bits.
inline std::uint32_t rop3Generic(std::uint8_t rop3, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t out = 0;
    for (int i = 0; i < 8; ++i) {
        if (!((rop3 >> i) & 1))
            continue;
        std::uint32_t t = (i & 4) ? p : ~p;
        t &= (i & 2) ? s : ~s;
        t &= (i & 1) ? d : ~d;
        out |= t;
    }
    return out;
}

template <class Op>
void perPixel(const Surface& dst, const RECT& r, const Surface* src, int sx, int sy, Op op) {
    const int w = width(r);
    // Rows go bottom-up and pixels right-to-left when the source lies below or right of the destination in
    // the same memory, so that every source pixel is read before it is overwritten.
    bool sameMemory = src && src->pixels == dst.pixels;
    bool backwardsRows = sameMemory && sy < r.top;
    bool backwardsCols = sameMemory && sy == r.top && sx < r.left;
    for (int k = 0; k < r.bottom - r.top; ++k) {
        int y = backwardsRows ? r.bottom - 1 - k : r.top + k;
        std::uint32_t* d = row(dst, y) + r.left;
        const std::uint32_t* s = src ? row(*src, sy + (y - r.top)) + sx : nullptr;
        if (backwardsCols) {
            for (int i = w - 1; i >= 0; --i)
                d[i] = op(s ? s[i] : 0u, d[i]);
        } else {
            for (int i = 0; i < w; ++i)
                d[i] = op(s ? s[i] : 0u, d[i]);
        }
    }
}

// Stores `n` copies of `pixel` from `d` on. Fills are most of what painting writes (every list clears its
// back buffer before it draws its rows), and the baseline x86-64 instruction set that the build targets gives
// the compiler 16-byte stores only: half the width that the C library's memset uses on current machines, and
// half its speed on a buffer larger than the core's cache. The loop is therefore also built for the wider
// vector units, and the widest that the machine has is chosen when the program is loaded.
#if defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute)
#if __has_attribute(target_clones)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
#endif
void fillRun(std::uint32_t* d, std::size_t n, std::uint32_t pixel) {
    std::fill_n(d, n, pixel);
}

} // namespace

void fill(const Surface& s, const RECT& r, std::uint32_t pixel) {
    const int w = width(r);
    if (w <= 0 || r.bottom <= r.top)
        return;
    // Whole rows of a gap-free surface are one run.
    if (w == s.width && s.stride == s.width) {
        fillRun(row(s, r.top), static_cast<std::size_t>(w) * (r.bottom - r.top), pixel);
        return;
    }
    for (int y = r.top; y < r.bottom; ++y)
        fillRun(row(s, y) + r.left, static_cast<std::size_t>(w), pixel);
}

void rop(const Surface& dst, const RECT& r, const Surface* src, int sx, int sy, std::uint32_t pattern,
         std::uint8_t rop3) {
    if (width(r) <= 0 || r.bottom <= r.top)
        return;
    if (ropUsesSource(rop3) && !src)
        return;
    switch (rop3) {
    case 0x00: // BLACKNESS
        fill(dst, r, 0);
        return;
    case 0xFF: // WHITENESS
        fill(dst, r, 0x00FFFFFF);
        return;
    case 0xF0: // PATCOPY
        fill(dst, r, pattern);
        return;
    case 0xCC: { // SRCCOPY
        const std::size_t bytes = static_cast<std::size_t>(width(r)) * 4;
        bool backwards = src->pixels == dst.pixels && sy < r.top;
        for (int k = 0; k < r.bottom - r.top; ++k) {
            int y = backwards ? r.bottom - 1 - k : r.top + k;
            std::memmove(row(dst, y) + r.left, row(*src, sy + (y - r.top)) + sx, bytes);
        }
        return;
    }
    case 0x88: // SRCAND
        perPixel(dst, r, src, sx, sy, [](std::uint32_t s, std::uint32_t d) { return s & d; });
        return;
    case 0xEE: // SRCPAINT
        perPixel(dst, r, src, sx, sy, [](std::uint32_t s, std::uint32_t d) { return s | d; });
        return;
    case 0x66: // SRCINVERT
        perPixel(dst, r, src, sx, sy, [](std::uint32_t s, std::uint32_t d) { return s ^ d; });
        return;
    case 0x33: // NOTSRCCOPY
        perPixel(dst, r, src, sx, sy, [](std::uint32_t s, std::uint32_t) { return ~s & 0x00FFFFFF; });
        return;
    case 0x55: // DSTINVERT
        perPixel(dst, r, nullptr, 0, 0, [](std::uint32_t, std::uint32_t d) { return d ^ 0x00FFFFFF; });
        return;
    case 0x5A: // PATINVERT
        perPixel(dst, r, nullptr, 0, 0, [pattern](std::uint32_t, std::uint32_t d) { return d ^ pattern; });
        return;
    default:
        perPixel(dst, r, ropUsesSource(rop3) ? src : nullptr, sx, sy,
                 [rop3, pattern](std::uint32_t s, std::uint32_t d) {
                     return rop3Generic(rop3, pattern, s, d) & 0x00FFFFFF;
                 });
        return;
    }
}

int stretchIndex(long long dstOffset, long long dstLen, int srcOrigin, long long srcLen) {
    // The centre of destination pixel i maps to source (i + 0.5) * srcLen / dstLen; its floor is the sample.
    long long num = (2 * dstOffset + 1) * srcLen;
    long long den = 2 * dstLen;
    long long q = num / den;
    if (num % den != 0 && ((num < 0) != (den < 0)))
        --q;
    return srcOrigin + static_cast<int>(q);
}

void stretchRop(const Surface& dst, const RECT& r, const Surface& src, const int* xs, const int* ys,
                std::uint32_t pattern, std::uint8_t rop3) {
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* d = row(dst, y);
        const std::uint32_t* s = row(src, ys[y - r.top]);
        for (int x = r.left; x < r.right; ++x) {
            std::uint32_t sp = s[xs[x - r.left]];
            d[x] = rop3 == 0xCC ? sp : (rop3Generic(rop3, pattern, sp, d[x]) & 0x00FFFFFF);
        }
    }
}

void stretchTransparent(const Surface& dst, const RECT& r, const Surface& src, const int* xs, const int* ys,
                        std::uint32_t transparentPixel) {
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* d = row(dst, y);
        const std::uint32_t* s = row(src, ys[y - r.top]);
        for (int x = r.left; x < r.right; ++x) {
            std::uint32_t sp = s[xs[x - r.left]];
            if ((sp & 0x00FFFFFF) != transparentPixel)
                d[x] = sp & 0x00FFFFFF;
        }
    }
}

void blendConstant(const Surface& dst, const RECT& r, const Surface& src, const int* xs, const int* ys,
                   std::uint8_t alpha) {
    const std::uint32_t a = alpha, na = 255 - alpha;
    // Two channels at a time in 16-bit lanes; every lane stays below 65536, so the rounding is the same
    // exact div255 as for one channel.
    auto lanes = [a, na](std::uint32_t s, std::uint32_t d) {
        std::uint32_t v = s * a + d * na + 0x00800080;
        return ((v + ((v >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    };
    // An unstretched row reads the source in order, which lets the loop run without the index table.
    const int w = width(r);
    const bool direct = w > 0 && xs[w - 1] - xs[0] == w - 1;
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* d = row(dst, y);
        const std::uint32_t* s = row(src, ys[y - r.top]);
        if (direct) {
            const std::uint32_t* sr = s + xs[0];
            for (int x = r.left; x < r.right; ++x) {
                const std::uint32_t sp = sr[x - r.left], dp = d[x];
                d[x] = lanes(sp & 0x00FF00FF, dp & 0x00FF00FF) |
                       (lanes((sp >> 8) & 0x00FF00FF, (dp >> 8) & 0x00FF00FF) << 8);
            }
            continue;
        }
        for (int x = r.left; x < r.right; ++x) {
            const std::uint32_t sp = s[xs[x - r.left]], dp = d[x];
            d[x] = lanes(sp & 0x00FF00FF, dp & 0x00FF00FF) |
                   (lanes((sp >> 8) & 0x00FF00FF, (dp >> 8) & 0x00FF00FF) << 8);
        }
    }
}

void blendPremultiplied(const Surface& dst, const RECT& r, const Surface& src, const int* xs, const int* ys,
                        std::uint8_t alpha) {
    const std::uint32_t a = alpha;
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* d = row(dst, y);
        const std::uint32_t* s = row(src, ys[y - r.top]);
        for (int x = r.left; x < r.right; ++x) {
            std::uint32_t sp = s[xs[x - r.left]];
            if (a != 255) {
                std::uint32_t scaled = 0;
                for (int sh = 0; sh < 32; sh += 8)
                    scaled |= div255(((sp >> sh) & 0xFF) * a) << sh;
                sp = scaled;
            }
            std::uint32_t sa = sp >> 24;
            if (sa == 255) {
                d[x] = sp;
                continue;
            }
            std::uint32_t dp = d[x], out = 0, na = 255 - sa;
            for (int sh = 0; sh < 32; sh += 8)
                out |= std::min<std::uint32_t>(255, ((sp >> sh) & 0xFF) + div255(((dp >> sh) & 0xFF) * na))
                       << sh;
            d[x] = out;
        }
    }
}

void blendStraight(const Surface& dst, const RECT& r, const Surface& src, const int* xs, const int* ys) {
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* d = row(dst, y);
        const std::uint32_t* s = row(src, ys[y - r.top]);
        for (int x = r.left; x < r.right; ++x) {
            std::uint32_t sp = s[xs[x - r.left]], sa = sp >> 24;
            if (sa == 0)
                continue;
            if (sa == 255) {
                d[x] = sp & 0x00FFFFFF;
                continue;
            }
            std::uint32_t dp = d[x], out = 0;
            for (int sh = 0; sh < 24; sh += 8)
                out |= div255(((sp >> sh) & 0xFF) * sa + ((dp >> sh) & 0xFF) * (255 - sa)) << sh;
            d[x] = out;
        }
    }
}

namespace {
std::uint16_t lerp16(std::uint16_t a, std::uint16_t b, long long k, long long n) {
    if (n <= 0)
        return a;
    long long diff = static_cast<long long>(b) - a;
    long long num = diff * k;
    // Rounded to nearest, halves away from zero, so both ends are exact.
    long long step = (num >= 0 ? num + n / 2 : num - n / 2) / n;
    return static_cast<std::uint16_t>(a + step);
}
std::uint32_t pixel16(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    return (static_cast<std::uint32_t>(r >> 8) << 16) | (static_cast<std::uint32_t>(g >> 8) << 8) | (b >> 8);
}
} // namespace

void gradient(const Surface& dst, const RECT& r, bool vertical, int from, int length, Colour16 c0,
              Colour16 c1) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    const long long n = length - 1;
    auto at = [&](int pos) {
        long long k = pos - from;
        return pixel16(lerp16(c0.r, c1.r, k, n), lerp16(c0.g, c1.g, k, n), lerp16(c0.b, c1.b, k, n));
    };
    if (vertical) {
        for (int y = r.top; y < r.bottom; ++y)
            std::fill_n(row(dst, y) + r.left, r.right - r.left, at(y));
    } else {
        for (int x = r.left; x < r.right; ++x) {
            std::uint32_t p = at(x);
            for (int y = r.top; y < r.bottom; ++y)
                row(dst, y)[x] = p;
        }
    }
}

void coverage(const Surface& dst, const RECT& clip, int x, int y, const std::uint8_t* cov, int w, int h,
              int pitch, std::uint32_t pixel) {
    const int x0 = std::max<int>(x, clip.left), x1 = std::min<int>(x + w, clip.right);
    const int y0 = std::max<int>(y, clip.top), y1 = std::min<int>(y + h, clip.bottom);
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::uint32_t cr = (pixel >> 16) & 0xFF, cg = (pixel >> 8) & 0xFF, cb = pixel & 0xFF;
    for (int yy = y0; yy < y1; ++yy) {
        const std::uint8_t* c = cov + static_cast<std::ptrdiff_t>(yy - y) * pitch + (x0 - x);
        std::uint32_t* d = row(dst, yy) + x0;
        for (int i = 0; i < x1 - x0; ++i) {
            std::uint32_t a = c[i];
            if (a == 0)
                continue;
            if (a == 255) {
                d[i] = pixel;
                continue;
            }
            std::uint32_t dp = d[i], na = 255 - a;
            d[i] = (div255(cr * a + ((dp >> 16) & 0xFF) * na) << 16) |
                   (div255(cg * a + ((dp >> 8) & 0xFF) * na) << 8) | div255(cb * a + (dp & 0xFF) * na);
        }
    }
}

void quantiseTo565(const Surface& s, const RECT& r) {
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* d = row(s, y);
        for (int x = r.left; x < r.right; ++x)
            d[x] = quantise565(d[x]);
    }
}

void quantiseToMono(const Surface& s, const RECT& r) {
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* d = row(s, y);
        for (int x = r.left; x < r.right; ++x) {
            std::uint32_t p = d[x];
            std::uint32_t sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
            d[x] = sum >= 384 ? 0x00FFFFFF : 0;
        }
    }
}

} // namespace port::gdi::raster
