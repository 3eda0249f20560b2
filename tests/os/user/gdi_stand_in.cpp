// Stands in for the GDI layer while it is not part of the tree: DCs without pixels, so that the window
// system's painting order, update rectangles and clipping can be tested before drawing exists.
#include "os/gdi/gdi.h"
#include "os/gdi/surface.h"

#include <atomic>

namespace port::gdi {

namespace {
std::atomic<std::uintptr_t> g_next{1};
}

HDC createSurfaceDC(Surface, POINT, std::vector<RECT>) {
    return reinterpret_cast<HDC>((g_next++ << 4) | 0x8);
}
bool destroySurfaceDC(HDC dc) {
    return dc != nullptr;
}

} // namespace port::gdi

int FillRect(HDC dc, const RECT*, HBRUSH) {
    return dc ? 1 : 0;
}
