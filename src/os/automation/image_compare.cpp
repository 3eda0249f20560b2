// Implements compareImages (image_compare.h).
#include "os/automation/image_compare.h"

#include <algorithm>
#include <cstdlib>

namespace port::automation {

namespace {
// Compares two images over the larger of their widths and heights and builds a picture of the
// differences on the way. compareImages starts that picture all red, then paints over each pixel
// whose channelDelta is within the tolerance with its faded colour, so whatever stays red counts
// as differing.
int channelDelta(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        d = std::max(d,
                     std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
}

std::uint32_t faded(std::uint32_t c) {
    int grey = (static_cast<int>((c >> 16) & 0xFF) * 30 + static_cast<int>((c >> 8) & 0xFF) * 59 +
                static_cast<int>(c & 0xFF) * 11) /
               100;
    // The weights add up to 100, so grey runs from 0 to 255 and g from 192 to 255: black gives
    // 192, white 192 + 63 = 255. A match can't look red.
    std::uint32_t g = static_cast<std::uint32_t>(192 + grey / 4);
    return (g << 16) | (g << 8) | g;
}
} // namespace

ImageComparison compareImages(const Image& actual, const Image& expected, int tolerance,
                              const std::string& diffPath) {
    ImageComparison result;
    result.sameSize = actual.width == expected.width && actual.height == expected.height;
    const int width = std::max(actual.width, expected.width);
    const int height = std::max(actual.height, expected.height);
    Image diff;
    diff.width = width;
    diff.height = height;
    diff.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x00FF0000u);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Must come before at(), which checks no bounds. For 10x5 against 8x6 the canvas is
            // 10x6 and 40 pixels are shared, so 20 count as differing without touching maxDelta.
            bool inBoth = x < actual.width && y < actual.height && x < expected.width && y < expected.height;
            if (!inBoth) {
                ++result.differing;
                continue;
            }
            int d = channelDelta(actual.at(x, y), expected.at(x, y));
            result.maxDelta = std::max(result.maxDelta, d);
            if (d > tolerance)
                ++result.differing;
            else
                diff.pixels[static_cast<std::size_t>(y) * width + x] = faded(expected.at(x, y));
        }
    }
    if (!result.matches() && !diffPath.empty() && width > 0 && height > 0)
        (void)writePng(diffPath, diff);
    return result;
}

} // namespace port::automation
