// A 32-bit pixel surface: the screen's framebuffer, a DIB section's bits or a compatible bitmap's. Pixels are
// 0x00RRGGBB words (B, G, R, X bytes in memory), rows top-down, `stride` in pixels. It belongs to the
// screen's library, below GDI and the window system, so that the screen can hold its framebuffer as one
// without knowing GDI; GDI draws on it under the name gdi::Surface.
#pragma once

#include <cstdint>

namespace port {

struct Surface {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

} // namespace port
