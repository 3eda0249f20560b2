// A 32-bit pixel surface: the screen's framebuffer, a DIB section's bits or a compatible bitmap's. Pixels are
// 0x00RRGGBB words (B, G, R, X bytes in memory), rows top-down, `stride` in pixels.
#pragma once

#include "os/kernel/types.h"

#include <cstdint>
#include <vector>

namespace port::gdi {

struct Surface {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// A device context that draws onto `target`: logical (0,0) lies at `origin` in target coordinates, and
// nothing outside `clip` (target coordinates, a union of rectangles) is touched. The window system makes its
// window and paint DCs with this; the DC does not own the surface.
HDC createSurfaceDC(Surface target, POINT origin, std::vector<RECT> clip);
// Releases a DC made by createSurfaceDC, restoring the objects selected into it. False for any other handle.
bool destroySurfaceDC(HDC dc);

} // namespace port::gdi
