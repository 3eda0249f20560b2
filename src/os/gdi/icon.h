// The image behind an HICON/HCURSOR, for the window system's cursors: the icon's pixels as straight ARGB with
// its hot spot.
#pragma once

#include "os/kernel/types.h"

#include <cstdint>
#include <vector>

namespace port::gdi {

struct IconImage {
    int width = 0;
    int height = 0;
    POINT hotspot{0, 0};
    bool isIcon = true;
    // 0xAARRGGBB, straight alpha, rows top-down. Pixels that the mask would invert are drawn opaque black.
    std::vector<std::uint32_t> argb;
};

// False for a stale or foreign handle.
bool iconImage(HICON icon, IconImage& out);

} // namespace port::gdi
