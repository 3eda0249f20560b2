// Decoding the image bytes that resources hold, without touching GDI: BMP data (a file with its header or a
// bare DIB) and ICO files (the directory, the choice of an entry, the entry's colour image and AND mask).
//
// Implemented: DIB headers of 40, 52, 56, 108 and 124 bytes; 1, 4 and 8 bits with a palette, 16 and 32 bits
// uncompressed or with bit fields (BI_BITFIELDS, BI_ALPHABITFIELDS), 24 bits; bottom-up and top-down rows.
// Everything is bounds-checked: truncated data, sizes beyond the limits below and offsets outside the data
// make the call fail.
#pragma once

#include "os/kernel/types.h"

#include <cstdint>
#include <span>
#include <vector>

namespace port::res {

// Images larger than this are refused as corrupt: no resource of the program comes near it.
constexpr int maxImageSide = 8192;
constexpr std::int64_t maxImagePixels = std::int64_t{1} << 24;

struct DecodedImage {
    int width = 0;
    int height = 0;
    // Rows top-down, 0xAARRGGBB. The alpha byte is the source's own for 32-bit data, 0 otherwise.
    std::vector<std::uint32_t> pixels;
    // True when some alpha byte is not zero (only 32-bit data can say so).
    bool hasAlpha = false;
    // Icons only: one byte per pixel, 1 where the AND mask keeps the screen.
    std::vector<std::uint8_t> mask;
};

// A BMP file ("BM" and its file header) or a DIB that starts with its info header.
bool decodeBitmap(std::span<const BYTE> bytes, DecodedImage& out);

// One image of an ICO file as its directory and its own header describe it.
struct IconEntry {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::span<const BYTE> image;
};

// The readable entries of an ICO file, in directory order. Entries in a format that the device does not read
// (PNG) are left out; a directory or entry that does not fit the data fails the whole file.
bool readIconDirectory(std::span<const BYTE> file, std::vector<IconEntry>& out);
// The entry nearest to cx x cy (sum of the differences); among equally near ones the deeper colour, then the
// first. -1 for an empty list.
int chooseIconEntry(const std::vector<IconEntry>& entries, int cx, int cy);
// The entry's colour image and AND mask.
bool decodeIconImage(std::span<const BYTE> image, DecodedImage& out);

// Nearest-neighbour scaling to width x height (the mask too).
DecodedImage scaleImage(const DecodedImage& image, int width, int height);

} // namespace port::res
