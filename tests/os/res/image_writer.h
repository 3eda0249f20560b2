// Tiny BMP and ICO files made in the test, so that every case shows the bytes that it feeds the loaders.
#pragma once

#include "os/kernel/types.h"

#include <cstdint>
#include <vector>

namespace tess::test {

// Pixels are 0x00RRGGBB (0xAARRGGBB for 32-bit icons), rows top-down.
struct BmpLayout {
    int width = 0;
    int height = 0;
    int bitCount = 24; // 1, 4, 8 (palette of the pixels' colours), 16 (565 bit fields), 24, 32
    bool topDown = false;
    bool fileHeader = true; // false: a bare DIB, as a bitmap resource holds it
    // 40, or 124 (the newer header that image tools write, with its bit-field masks inside it).
    int headerSize = 40;
};
std::vector<BYTE> makeBmp(const BmpLayout& layout, const std::vector<std::uint32_t>& pixels);

struct IcoImage {
    int size = 0;      // square
    int bitCount = 32; // 24 or 32
    std::vector<std::uint32_t> pixels;
    std::vector<bool> transparent; // the AND mask, true where the screen shows through
};
std::vector<BYTE> makeIco(const std::vector<IcoImage>& images);

// Offsets into what makeIco writes: the directory entries and the first image's info header.
constexpr std::size_t icoEntryOffset(std::size_t index) {
    return 6 + 16 * index;
}

void putWord(std::vector<BYTE>& b, std::size_t at, std::uint16_t v);
void putDword(std::vector<BYTE>& b, std::size_t at, std::uint32_t v);

} // namespace tess::test
