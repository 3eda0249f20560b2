// Writes the little-endian BMP and ICO layouts: file header, info header, palette or masks, padded rows.
#include "image_writer.h"

#include <algorithm>
#include <stdexcept>

namespace tess::test {

// Builds BMP and ICO files as byte vectors, storing numbers least significant byte first at
// offsets the vector must already hold. makeBmp appends the info header, masks, palette and rows
// in that order, and fills in the reserved file header last, when the pixel offset and total size
// are known. makeIco finishes each image body first, because the directory in front needs their
// lengths. Both take rows top-down and share appendInfoHeader and appendRow.
void putWord(std::vector<BYTE>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}

// Nothing grows here, so at + 4 must not exceed b.size(). 0x01020304 is stored as 04 03 02 01.
void putDword(std::vector<BYTE>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

namespace {

void appendDword(std::vector<BYTE>& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    putDword(b, b.size() - 4, v);
}

void appendInfoHeader(std::vector<BYTE>& b, int width, int height, int bitCount, std::uint32_t compression,
                      std::uint32_t colours, int headerSize = 40) {
    // The start is taken before growing, because a BMP file header may already stand in front. The
    // zero fill supplies the fields that are not written below.
    const std::size_t at = b.size();
    b.resize(at + static_cast<std::size_t>(headerSize), 0);
    putDword(b, at, static_cast<std::uint32_t>(headerSize));
    putDword(b, at + 4, static_cast<std::uint32_t>(width));
    // A negative height keeps its bit pattern: -2 becomes 0xFFFFFFFE, which marks rows stored
    // top-down.
    putDword(b, at + 8, static_cast<std::uint32_t>(height));
    putWord(b, at + 12, 1);
    putWord(b, at + 14, static_cast<std::uint16_t>(bitCount));
    putDword(b, at + 16, compression);
    putDword(b, at + 32, colours);
}

// The red, green, blue and alpha masks of the bit-field depths.
std::vector<std::uint32_t> masksOf(int bitCount) {
    if (bitCount == 16)
        return {0xF800, 0x07E0, 0x001F, 0};
    return {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
}

// Rows are padded to whole 32-bit units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
// units, so 12 bytes with 9 used.
std::size_t stride(int width, int bitCount) {
    return static_cast<std::size_t>((width * bitCount + 31) / 32) * 4;
}

// One row of pixels in the given depth; `palette` for the indexed depths.
void appendRow(std::vector<BYTE>& b, const std::uint32_t* row, int width, int bitCount,
               const std::vector<std::uint32_t>& palette) {
    // The zeros serve as row padding and let the indexed depths OR their bits in.
    std::vector<BYTE> out(stride(width, bitCount), 0);
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = row[x];
        const auto ux = static_cast<std::size_t>(x);
        switch (bitCount) {
        case 1:
        case 4:
        case 8: {
            const auto index = static_cast<std::uint32_t>(
                std::find(palette.begin(), palette.end(), p & 0x00FFFFFF) - palette.begin());
            const std::size_t bit = ux * static_cast<std::size_t>(bitCount);
            // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by
            // 0, both in byte 0.
            out[bit / 8] |= static_cast<BYTE>(index << (8 - bitCount - static_cast<int>(bit % 8)));
            break;
        }
        case 16: {
            // Each channel keeps its top 5, 6 or 5 bits: 0x848242 becomes 0x8000 | 0x0400 | 0x0008
            // = 0x8408.
            const std::uint32_t v = ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
            out[2 * ux] = static_cast<BYTE>(v);
            out[2 * ux + 1] = static_cast<BYTE>(v >> 8);
            break;
        }
        case 24:
            out[3 * ux] = static_cast<BYTE>(p);
            out[3 * ux + 1] = static_cast<BYTE>(p >> 8);
            out[3 * ux + 2] = static_cast<BYTE>(p >> 16);
            break;
        case 32:
            for (int i = 0; i < 4; ++i)
                out[4 * ux + static_cast<std::size_t>(i)] = static_cast<BYTE>(p >> (8 * i));
            break;
        default:
            throw std::invalid_argument("bit count");
        }
    }
    b.insert(b.end(), out.begin(), out.end());
}

} // namespace

std::vector<BYTE> makeBmp(const BmpLayout& layout, const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint32_t> palette;
    // Colours enter in order of first appearance, without the top byte, so appendRow finds each
    // pixel's colour and its position is the index.
    if (layout.bitCount <= 8) {
        for (std::uint32_t p : pixels)
            if (std::find(palette.begin(), palette.end(), p & 0x00FFFFFF) == palette.end())
                palette.push_back(p & 0x00FFFFFF);
        if (palette.size() > (std::size_t{1} << layout.bitCount))
            throw std::invalid_argument("too many colours for the depth");
    }
    std::vector<BYTE> b;
    if (layout.fileHeader)
        b.resize(14, 0);
    // 16-bit pixels need masks, since without them readers assume 5-5-5. 32-bit pixels get them
    // only in the longer header.
    const bool bitFields = layout.bitCount == 16 || (layout.bitCount == 32 && layout.headerSize > 40);
    const std::size_t headerAt = b.size();
    appendInfoHeader(b, layout.width, layout.topDown ? -layout.height : layout.height, layout.bitCount,
                     bitFields ? 3u : 0u, static_cast<std::uint32_t>(palette.size()), layout.headerSize);
    if (bitFields) {
        const std::vector<std::uint32_t> masks = masksOf(layout.bitCount);
        // After a 40-byte header three masks follow as extra bytes. A longer header has room for
        // four at offset 40, so nothing is appended and the pixels start right after it.
        if (layout.headerSize == 40) {
            for (int i = 0; i < 3; ++i)
                appendDword(b, masks[static_cast<std::size_t>(i)]);
        } else {
            for (std::size_t i = 0; i < 4; ++i)
                putDword(b, headerAt + 40 + 4 * i, masks[i]);
        }
    }
    for (std::uint32_t c : palette)
        appendDword(b, c);
    const std::size_t pixelsAt = b.size();
    for (int r = 0; r < layout.height; ++r) {
        // r counts rows in the file, y in the source: bottom-up with height 2, file row 0 is
        // source row 1.
        const int y = layout.topDown ? r : layout.height - 1 - r;
        appendRow(b, pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.width),
                  layout.width, layout.bitCount, palette);
    }
    if (layout.fileHeader) {
        b[0] = 'B';
        b[1] = 'M';
        putDword(b, 2, static_cast<std::uint32_t>(b.size()));
        putDword(b, 10, static_cast<std::uint32_t>(pixelsAt));
    }
    return b;
}

std::vector<BYTE> makeIco(const std::vector<IcoImage>& images) {
    std::vector<std::vector<BYTE>> bodies;
    for (const IcoImage& im : images) {
        std::vector<BYTE> d;
        // The doubled height counts the colour rows and the mask rows below them, as ICO requires.
        appendInfoHeader(d, im.size, im.size * 2, im.bitCount, 0, 0);
        for (int r = 0; r < im.size; ++r)
            appendRow(d,
                      im.pixels.data() +
                          static_cast<std::size_t>(im.size - 1 - r) * static_cast<std::size_t>(im.size),
                      im.size, im.bitCount, {});
        const std::size_t maskStride = stride(im.size, 1);
        for (int r = 0; r < im.size; ++r) {
            std::vector<BYTE> row(maskStride, 0);
            const int y = im.size - 1 - r;
            // The highest bit is the leftmost pixel: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
            for (int x = 0; x < im.size; ++x)
                if (im.transparent[static_cast<std::size_t>(y * im.size + x)])
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
            d.insert(d.end(), row.begin(), row.end());
        }
        bodies.push_back(std::move(d));
    }
    // The whole directory is reserved before any body is appended, so offsets stay right: with two
    // images the first body starts at 6 + 32 = 38.
    std::vector<BYTE> b(6 + 16 * images.size(), 0);
    putWord(b, 2, 1);
    putWord(b, 4, static_cast<std::uint16_t>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::size_t e = icoEntryOffset(i);
        b[e] = static_cast<BYTE>(images[i].size);
        b[e + 1] = static_cast<BYTE>(images[i].size);
        putWord(b, e + 4, 1);
        putWord(b, e + 6, static_cast<std::uint16_t>(images[i].bitCount));
        putDword(b, e + 8, static_cast<std::uint32_t>(bodies[i].size()));
        // The offset is the size before this body is appended, so this line must come before the
        // insert.
        putDword(b, e + 12, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), bodies[i].begin(), bodies[i].end());
    }
    return b;
}

} // namespace tess::test
