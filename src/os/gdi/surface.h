// The surfaces that GDI draws on (the screen's framebuffer, a DIB section's bits or a compatible bitmap's;
// see os/backend/surface.h), and the device contexts that the window system makes on them.
#pragma once

#include "os/backend/surface.h"
#include "os/kernel/types.h"

#include <vector>

namespace port::gdi {

using Surface = port::Surface;

// A device context that draws onto `target`: logical (0,0) lies at `origin` in target coordinates, and
// nothing outside `clip` (target coordinates, a union of rectangles) is touched. The window system makes its
// window and paint DCs with this; the DC does not own the surface.
HDC createSurfaceDC(Surface target, POINT origin, std::vector<RECT> clip);
// Releases a DC made by createSurfaceDC, restoring the objects selected into it. False for any other handle.
bool destroySurfaceDC(HDC dc);

} // namespace port::gdi
