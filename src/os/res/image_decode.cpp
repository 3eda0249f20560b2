// BMP and ICO decoding for the resource loaders: header checks, palettes, bit-field channels, row order, the
// AND mask of icon images, the ICO directory and the choice of its entry, nearest-neighbour scaling.
#include "os/res/image_decode.h"

#include <cstdlib>
#include <cstring>

namespace port::res {

namespace {

constexpr DWORD biRgb = 0;
constexpr DWORD biBitfields = 3;
constexpr DWORD biAlphaBitfields = 6;
// The "BM" file header ahead of the info header; decodeBitmap reads the pixel offset from its byte
// 10.
constexpr std::size_t fileHeaderSize = 14;

// Neither reader checks bounds: the caller must first have shown that the bytes exist. Building
// the value byte by byte makes it independent of alignment and of the host's byte order.
std::uint16_t word(std::span<const BYTE> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t dword(std::span<const BYTE> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// One colour channel of a bit-field pixel, scaled to eight bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // A zero mask leaves max at 0, which marks the channel as absent; the early return also keeps
    // the loop below from running without end. Mask 0x03E0 gives shift 5 and max 31.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        max = m >> shift;
    }
    std::uint32_t operator()(std::uint32_t v) const {
        if (!max)
            return 0;
        // Adding max / 2 rounds to nearest: 16 out of 31 gives (4080 + 15) / 31 = 132. The product
        // is 64-bit because a mask may be up to 32 bits wide. The masked value cannot exceed max,
        // so the result stays within 255 and decodeLayout can shift channels together without
        // overlap.
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>((v & mask) >> shift) * 255 + max / 2) /
                                          max);
    }
};

// Where the parts of a DIB lie in the bytes, after every check.
struct DibLayout {
    int width = 0;
    int rows = 0; // the colour image's rows (an icon's header counts the mask's rows too)
    int bitCount = 0;
    bool topDown = false;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::size_t paletteAt = 0;
    std::size_t paletteCount = 0;
    std::size_t pixelsAt = 0;
    std::size_t stride = 0;
};

// Rows are padded to whole 32-bit units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
// units, 12 bytes.
std::size_t strideOf(int width, int bitCount) {
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
}

// `dib` starts with the info header. `pixelsAt` (file form) is where the pixels start, relative to `all`,
// which the offsets of the layout are relative to; 0 means right after the header, masks and palette.
bool parseDib(std::span<const BYTE> all, std::size_t dibAt, std::size_t pixelsAt, bool icon, DibLayout& l) {
    const std::span<const BYTE> dib = all.subspan(dibAt);
    // The fields read below all lie in the first 40 bytes, the shortest header accepted.
    if (dib.size() < 40)
        return false;
    const std::uint32_t headerSize = dword(dib, 0);
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        return false;
    if (dib.size() < headerSize)
        return false;
    const auto width = static_cast<std::int32_t>(dword(dib, 4));
    const auto height = static_cast<std::int32_t>(dword(dib, 8));
    const std::uint16_t planes = word(dib, 12);
    const std::uint16_t bitCount = word(dib, 14);
    const std::uint32_t compression = dword(dib, 16);
    const std::uint32_t colorsUsed = dword(dib, 32);
    // The height limit is doubled because an icon's header counts two sets of rows; the real limit
    // is applied after halving. Checking the range here also keeps the most negative height, which
    // has no positive counterpart, away from std::abs.
    if (planes != 1 || width <= 0 || width > maxImageSide || height == 0 || height < -maxImageSide * 2 ||
        height > maxImageSide * 2)
        return false;
    l.width = width;
    l.topDown = height < 0;
    l.rows = std::abs(height);
    if (icon) {
        // An icon image's header counts the colour rows and the mask rows; icons run bottom-up.
        if (l.topDown || l.rows < 2)
            return false;
        // A 32-row icon states 64. An odd count is rounded down.
        l.rows /= 2;
    }
    if (l.rows > maxImageSide || static_cast<std::int64_t>(l.width) * l.rows > maxImagePixels)
        return false;
    l.bitCount = bitCount;
    std::size_t at = headerSize;
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (compression != biRgb)
            return false;
        break;
    case 16:
    case 32:
        if (compression == biRgb) {
            // Without explicit masks, 16-bit pixels hold five bits per channel and the top bit is
            // ignored. 32-bit pixels get an alpha mask as well, and decodeLayout finds out whether
            // those bits are used.
            if (bitCount == 16) {
                l.masks[0] = 0x7C00;
                l.masks[1] = 0x03E0;
                l.masks[2] = 0x001F;
            } else {
                l.masks[0] = 0x00FF0000;
                l.masks[1] = 0x0000FF00;
                l.masks[2] = 0x000000FF;
                l.masks[3] = 0xFF000000;
            }
        } else if (compression == biBitfields || compression == biAlphaBitfields) {
            const int count = compression == biBitfields ? 3 : 4;
            // A 40-byte header is followed by its masks; the longer headers hold them.
            std::size_t masksAt = 40;
            if (headerSize == 40)
                at += static_cast<std::size_t>(count) * 4;
            // The header alone may have been 40 bytes, so the masks need their own check: three
            // end at byte 52, four at byte 56.
            if (dib.size() < masksAt + static_cast<std::size_t>(count) * 4)
                return false;
            for (int i = 0; i < count; ++i)
                l.masks[i] = dword(dib, masksAt + static_cast<std::size_t>(i) * 4);
            // Headers of 56 bytes and up have a field for the alpha mask even when the compression
            // names three masks. In a shorter header, byte 52 already belongs to what follows.
            if (headerSize >= 56 && compression == biBitfields)
                l.masks[3] = dword(dib, 52);
        } else {
            return false;
        }
        break;
    default:
        return false;
    }
    if (bitCount <= 8) {
        const std::size_t full = std::size_t{1} << bitCount;
        // This limit also keeps decodeLayout's 256-entry palette from being overrun.
        if (colorsUsed > full)
            return false;
        // Zero stands for a full palette: 16 entries, or 64 bytes, at 4 bits.
        l.paletteCount = colorsUsed ? colorsUsed : full;
    } else {
        // A palette beside direct colours is only a hint for the display; it is skipped.
        if (colorsUsed > 256)
            return false;
        l.paletteCount = 0;
        at += static_cast<std::size_t>(colorsUsed) * 4;
    }
    l.paletteAt = dibAt + at;
    at += l.paletteCount * 4;
    if (dibAt + at > all.size())
        return false;
    // A file may leave a gap before its pixels, so its stated offset wins over the computed end of
    // the palette.
    if (pixelsAt) {
        if (pixelsAt < dibAt + headerSize || pixelsAt > all.size())
            return false;
        l.pixelsAt = pixelsAt;
    } else {
        l.pixelsAt = dibAt + at;
    }
    l.stride = strideOf(l.width, bitCount);
    // The icon's 1-bit mask follows the colour rows and must fit too. For 32 by 32 at 32 bits that
    // is 128 * 32 + 4 * 32 = 4224 bytes.
    std::uint64_t need = static_cast<std::uint64_t>(l.stride) * static_cast<std::uint64_t>(l.rows);
    if (icon)
        need += static_cast<std::uint64_t>(strideOf(l.width, 1)) * static_cast<std::uint64_t>(l.rows);
    // Both branches above leave pixelsAt within the data, so the subtraction cannot wrap.
    // decodeLayout indexes the pixels without further checks and depends on this result.
    return need <= all.size() - l.pixelsAt;
}

// The layout must come from a parseDib call that succeeded on the same bytes with the same icon
// flag. Pixels come out top row first, with alpha in the top byte, then red, green and blue.
bool decodeLayout(std::span<const BYTE> all, const DibLayout& l, bool icon, DecodedImage& out) {
    std::uint32_t palette[256] = {};
    for (std::size_t i = 0; i < l.paletteCount; ++i) {
        const std::size_t p = l.paletteAt + i * 4;
        // Entries are stored as blue, green, red and a fourth byte, which is dropped. Palette
        // colours therefore have zero alpha and never set hasAlpha.
        palette[i] = (static_cast<std::uint32_t>(all[p + 2]) << 16) |
                     (static_cast<std::uint32_t>(all[p + 1]) << 8) | all[p];
    }
    const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
    out.width = l.width;
    out.height = l.rows;
    out.pixels.assign(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.rows), 0);
    out.hasAlpha = false;
    out.mask.clear();
    for (int y = 0; y < l.rows; ++y) {
        // Bottom-up images store the last row first: with 3 rows, output row 0 comes from stored
        // row 2.
        const int sourceRow = l.topDown ? y : l.rows - 1 - y;
        const BYTE* row = all.data() + l.pixelsAt + static_cast<std::size_t>(sourceRow) * l.stride;
        std::uint32_t* dest =
            out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width);
        for (int x = 0; x < l.width; ++x) {
            std::uint32_t v = 0;
            switch (l.bitCount) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
                v = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                // Indices beyond a short palette read as black (the palette is zeroed past its end).
                v = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
                break;
            case 8:
                v = palette[row[x]];
                break;
            case 24:
                v = (static_cast<std::uint32_t>(row[3 * x + 2]) << 16) |
                    (static_cast<std::uint32_t>(row[3 * x + 1]) << 8) | row[3 * x];
                break;
            case 16:
            case 32: {
                const std::uint32_t raw = l.bitCount == 16
                                              ? static_cast<std::uint32_t>(row[2 * x] | (row[2 * x + 1] << 8))
                                              : static_cast<std::uint32_t>(row[4 * x]) |
                                                    (static_cast<std::uint32_t>(row[4 * x + 1]) << 8) |
                                                    (static_cast<std::uint32_t>(row[4 * x + 2]) << 16) |
                                                    (static_cast<std::uint32_t>(row[4 * x + 3]) << 24);
                v = (alpha(raw) << 24) | (red(raw) << 16) | (green(raw) << 8) | blue(raw);
                break;
            }
            default:
                break;
            }
            // A 32-bit image whose alpha bits are all zero keeps hasAlpha false, just as a 24-bit
            // one does.
            if (v >> 24)
                out.hasAlpha = true;
            dest[x] = v;
        }
    }
    if (icon) {
        const std::size_t maskStride = strideOf(l.width, 1);
        // The mask has its own row padding and also runs bottom-up; parseDib has already refused
        // top-down icons, so the flip is unconditional.
        const std::size_t maskAt = l.pixelsAt + l.stride * static_cast<std::size_t>(l.rows);
        out.mask.assign(out.pixels.size(), 0);
        for (int y = 0; y < l.rows; ++y) {
            const BYTE* row = all.data() + maskAt + static_cast<std::size_t>(l.rows - 1 - y) * maskStride;
            for (int x = 0; x < l.width; ++x)
                out.mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width) +
                         static_cast<std::size_t>(x)] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    }
    return true;
}

bool isPng(std::span<const BYTE> b) {
    static constexpr BYTE signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return b.size() >= 8 && std::memcmp(b.data(), signature, 8) == 0;
}

} // namespace

// Accepts a whole BMP file or a bare DIB. The two cannot be confused: a bare DIB begins with its
// header size, and no accepted size has 'B' (66) as its low byte.
bool decodeBitmap(std::span<const BYTE> bytes, DecodedImage& out) {
    DibLayout l;
    if (bytes.size() >= fileHeaderSize && bytes[0] == 'B' && bytes[1] == 'M') {
        const std::uint32_t pixels = dword(bytes, 10);
        // Zero is refused here because parseDib would take it to mean that the pixels follow the
        // palette.
        if (pixels == 0 || !parseDib(bytes, fileHeaderSize, pixels, false, l))
            return false;
    } else if (!parseDib(bytes, 0, 0, false, l)) {
        return false;
    }
    return decodeLayout(bytes, l, false, out);
}

// The directory is a 6-byte header and 16-byte entries, each with its image's size at byte 8 and
// offset at byte 12. One bad entry fails the whole file, and entries added before it stay in the
// output, so check the result before using them.
bool readIconDirectory(std::span<const BYTE> file, std::vector<IconEntry>& out) {
    out.clear();
    if (file.size() < 6 || word(file, 0) != 0 || word(file, 2) != 1)
        return false;
    const std::size_t count = word(file, 4);
    if (count == 0 || file.size() < 6 + count * 16)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t d = 6 + i * 16;
        const std::uint64_t size = dword(file, d + 8);
        const std::uint64_t offset = dword(file, d + 12);
        // The values are held in 64 bits so that offset + size cannot wrap past the check. An
        // offset inside the directory itself is refused.
        if (offset < 6 + count * 16 || offset + size > file.size())
            return false;
        const std::span<const BYTE> image =
            file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
        // PNG images are passed over, so positions in the output may differ from those in the
        // directory; a file that holds nothing else returns false.
        if (isPng(image))
            continue;
        DibLayout l;
        if (!parseDib(image, 0, 0, true, l))
            return false;
        // The image's own header decides its size; the directory's bytes say 0 for 256 and may be stale.
        out.push_back({l.width, l.rows, l.bitCount, image});
    }
    return !out.empty();
}

// Picks the entry with the smallest sum of width and height differences, or -1 for an empty list.
// For 32 by 32, entries of 16 and 48 both score 32, and the deeper one wins; at equal depth the
// earlier one stays.
int chooseIconEntry(const std::vector<IconEntry>& entries, int cx, int cy) {
    int best = -1;
    long bestDistance = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IconEntry& e = entries[i];
        const long distance =
            std::labs(static_cast<long>(e.width) - cx) + std::labs(static_cast<long>(e.height) - cy);
        if (best < 0 || distance < bestDistance ||
            (distance == bestDistance && e.bitCount > entries[static_cast<std::size_t>(best)].bitCount)) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

bool decodeIconImage(std::span<const BYTE> image, DecodedImage& out) {
    DibLayout l;
    return parseDib(image, 0, 0, true, l) && decodeLayout(image, l, true, out);
}

// The target sides must not be negative, and the source must have pixels if the target does.
DecodedImage scaleImage(const DecodedImage& image, int width, int height) {
    if (width == image.width && height == image.height)
        return image;
    DecodedImage out;
    out.width = width;
    out.height = height;
    out.hasAlpha = image.hasAlpha;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (!image.mask.empty())
        out.mask.resize(out.pixels.size());
    for (int y = 0; y < height; ++y) {
        // Dividing rounds down, so the source row stays below the image's height: going from 2
        // rows to 4 reads rows 0, 0, 1, 1, and from 4 to 2 reads rows 0 and 2.
        const std::size_t sy = static_cast<std::size_t>(static_cast<std::int64_t>(y) * image.height / height);
        for (int x = 0; x < width; ++x) {
            const std::size_t sx =
                static_cast<std::size_t>(static_cast<std::int64_t>(x) * image.width / width);
            const std::size_t from = sy * static_cast<std::size_t>(image.width) + sx;
            const std::size_t to =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            // Pixel and mask are taken from the same source position, so the mask still lines up
            // after scaling.
            out.pixels[to] = image.pixels[from];
            if (!image.mask.empty())
                out.mask[to] = image.mask[from];
        }
    }
    return out;
}

} // namespace port::res
