// DIB bits in and out of bitmaps: GetDIBits (32-bit and 16-bit 565) and SetDIBits (1, 4 and 8 bits with a
// colour table, 16 bits as 555 or bit fields, 24 and 32 bits), the calls that turn stored images into
// bitmaps.
#include "os/gdi/objects.h"
#include "os/gdi/raster/raster.h"
#include "os/kernel/kernel.h"

#include <algorithm>
#include <cstring>

namespace port::gdi {

namespace {

// A channel of `v` under `mask`, widened to 8 bits by repeating its high bits.
std::uint32_t channel(std::uint32_t v, std::uint32_t mask) {
    // An empty mask has no set bit for the next loop to find, so it is answered here; the channel
    // then reads as 0.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    // The run of set bits is counted upwards from `shift`. The bound of 32 comes first in the
    // test, so that a mask reaching the top bit never causes a shift by the full width of the
    // word.
    std::uint32_t bitsWide = 0;
    while (shift + bitsWide < 32 && ((mask >> (shift + bitsWide)) & 1))
        ++bitsWide;
    std::uint32_t c = (v & mask) >> shift;
    // Channels of 8 bits or more keep only their top 8: a 10-bit 0x3FF is shifted right by 2 and
    // gives 0xFF.
    if (bitsWide >= 8)
        return c >> (bitsWide - 8);
    // Copies of the channel are appended until at least 8 bits are filled, then the surplus low
    // bits are dropped. With mask 0x7C00 and v = 0x4000, c is 16 in 5 bits; two copies make 528 in
    // 10 bits, and the shift by 2 leaves 132. Full scale 31 thus becomes 255 and 0 stays 0.
    std::uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += static_cast<int>(bitsWide))
        out = (out << bitsWide) | c;
    return (out >> (((8 + bitsWide - 1) / bitsWide) * bitsWide - 8)) & 0xFF;
}

} // namespace

} // namespace port::gdi

using namespace port::gdi;

// Decodes each stored line straight into the bitmap's 32-bit pixel rows; no scaling takes place,
// and whatever exceeds the bitmap on the right or at the bottom is dropped. The result is the
// number of lines taken from `bits`, including those that fell outside the bitmap; 0 stands for
// failure or a start beyond the image.
int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
    GdiLock lock(gdiMutex());
    auto b = getObject<Bitmap>(bitmap, OBJ_BITMAP);
    if (!b) {
        fail(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!info || !bits || !knownHeaderSize(info->bmiHeader.biSize) || usage != DIB_RGB_COLORS) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int bpp = h.biBitCount;
    const bool fields = h.biCompression == BI_BITFIELDS || h.biCompression == BI_ALPHABITFIELDS;
    const bool ok = (h.biCompression == BI_RGB &&
                     (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) ||
                    (fields && (bpp == 16 || bpp == 32));
    // Height is negated in 64 bits because the most negative 32-bit value has no positive
    // counterpart. The limit of 16384 on both sides also keeps the stride and row arithmetic below
    // small.
    const long long width = h.biWidth;
    const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    if (!ok || width <= 0 || height == 0 || width > 16384 || height > 16384) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto* tail = reinterpret_cast<const std::uint8_t*>(info) + h.biSize;
    // Bit-field masks sit at byte 40 either way: after a plain header, or inside a version 4 or 5 header.
    const auto* maskBytes = reinterpret_cast<const std::uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F}; // 16-bit BI_RGB is 555
    if (bpp == 32 && !fields)
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
    if (fields)
        std::memcpy(masks, maskBytes, sizeof masks);
    // The colour table follows the header at its declared size, not at the size of the plain
    // header. A count of zero, or one not below 2^bpp, means a full table: 16 entries for 4 bits.
    const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(tail);
    const DWORD paletteSize =
        bpp <= 8 ? (h.biClrUsed && h.biClrUsed < (1u << bpp) ? h.biClrUsed : 1u << bpp) : 0;

    if (start >= height)
        return 0;
    const UINT count = static_cast<UINT>(std::min<long long>(lines, height - start));
    // Lines are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, which round up to 3
    // units or 12 bytes.
    const std::size_t stride = static_cast<std::size_t>(((width * bpp + 31) / 32) * 4);
    const int columns = static_cast<int>(std::min<long long>(width, b->width));
    const bool topDown = h.biHeight < 0;
    b->beforeAccess();
    const auto* src = static_cast<const std::uint8_t*>(bits);
    for (UINT j = 0; j < count; ++j) {
        // Scan lines count from the bottom of a bottom-up image and from the top of a top-down one.
        const long long line = start + j;
        // `bits` begins with scan line `start`, so j indexes the data while `line` indexes the
        // image. In a bottom-up image of height 10, start 2 puts the first stored line into row 7.
        // The flip uses the image's height, not the bitmap's.
        const long long imageRow = topDown ? line : height - 1 - line;
        if (imageRow >= b->height)
            continue;
        const std::uint8_t* s = src + j * stride;
        std::uint32_t* d = port::gdi::raster::row(b->surface, static_cast<int>(imageRow));
        for (int x = 0; x < columns; ++x) {
            std::uint32_t p = 0;
            if (bpp <= 8) {
                // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 2 is
                // byte 1 shifted by 4 and x = 3 is the same byte unshifted. An index beyond the
                // table leaves the pixel 0 rather than reading past the entries.
                const int perByte = 8 / bpp;
                const std::uint32_t index =
                    (s[x / perByte] >> ((perByte - 1 - x % perByte) * bpp)) & ((1u << bpp) - 1);
                if (index < paletteSize) {
                    const RGBQUAD& q = palette[index];
                    p = (static_cast<std::uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
                }
            } else if (bpp == 24) {
                p = (static_cast<std::uint32_t>(s[3 * x + 2]) << 16) | (s[3 * x + 1] << 8) | s[3 * x];
            } else {
                std::uint32_t v = 0;
                // Copying 2 or 4 bytes into a zeroed word avoids any demand on the alignment of
                // the caller's data.
                std::memcpy(&v, s + x * (bpp / 8), static_cast<std::size_t>(bpp / 8));
                p = (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) | channel(v, masks[2]);
                if (bpp == 32 && standardMasks32(masks))
                    p = v; // the alpha byte comes along, as premultiplied images need
            }
            d[x] = p;
        }
    }
    b->afterWrite(b->bounds());
    return static_cast<int>(count);
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage) {
    GdiLock lock(gdiMutex());
    auto b = getObject<Bitmap>(bitmap, OBJ_BITMAP);
    if (!b) {
        fail(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!info || !knownHeaderSize(info->bmiHeader.biSize) || usage != DIB_RGB_COLORS) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    auto* masks = reinterpret_cast<DWORD*>(reinterpret_cast<std::uint8_t*>(info) + sizeof(BITMAPINFOHEADER));
    // A null buffer with a zero bit count asks for a description: the header is filled in from the
    // bitmap. For 16 bits the three masks are written as well, so the caller's structure needs
    // room for them behind the plain header.
    if (!bits && h.biBitCount == 0) {
        const int bpp = b->bitsPerPixel() == 1 ? 1 : b->bitsPerPixel();
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bpp);
        h.biCompression = bpp == 16 ? BI_BITFIELDS : BI_RGB;
        h.biSizeImage = static_cast<DWORD>(((b->width * bpp + 31) / 32) * 4 * b->height);
        if (bpp == 16) {
            masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
        }
        return b->height;
    }
    const bool want32 = h.biBitCount == 32 && (h.biCompression == BI_RGB ||
                                               (h.biCompression == BI_BITFIELDS && standardMasks32(masks)));
    const bool want565 = h.biBitCount == 16 && h.biCompression == BI_BITFIELDS && masks565(masks);
    if ((!want32 && !want565) || h.biWidth <= 0 || h.biHeight == 0) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With a supported format but no buffer, only the line count is reported and no pixel is read.
    if (!bits)
        return b->height;
    if (start >= static_cast<UINT>(b->height))
        return 0;
    const UINT count = std::min<UINT>(lines, static_cast<UINT>(b->height) - start);
    const bool topDown = h.biHeight < 0;
    // The caller's height limits how many lines are written, whatever `lines` says; its sign alone
    // decides the row order.
    const int outRows = static_cast<int>(h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight);
    const int columns = std::min<int>(b->width, h.biWidth);
    const std::size_t strideBytes = static_cast<std::size_t>(((h.biWidth * h.biBitCount + 31) / 32) * 4);
    b->beforeAccess();
    auto* out = static_cast<std::uint8_t*>(bits);
    UINT copied = 0;
    for (UINT j = 0; j < count && static_cast<int>(j) < outRows; ++j) {
        const int line = static_cast<int>(start + j);
        const int srcRow = topDown ? line : b->height - 1 - line;
        const std::uint32_t* s = port::gdi::raster::row(b->surface, srcRow);
        std::uint8_t* d = out + j * strideBytes;
        for (int x = 0; x < columns; ++x) {
            if (want32) {
                // The 32-bit form hands out the stored word whole, top byte included; the 16-bit
                // form packs it first.
                std::memcpy(d + 4 * x, &s[x], 4);
            } else {
                std::uint16_t v = port::gdi::raster::pack565(s[x]);
                std::memcpy(d + 2 * x, &v, 2);
            }
        }
        ++copied;
    }
    return static_cast<int>(copied);
}
