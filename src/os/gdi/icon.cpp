// Icons: CreateIconIndirect, GetIconInfo, DrawIconEx, DestroyIcon, and the cursor image for the window
// system.
#include "os/gdi/icon.h"

#include "os/gdi/dc.h"
#include "os/gdi/raster/raster.h"

#include <algorithm>

namespace port::gdi {

namespace {

// Holds its own copy of the pixels, so the bitmaps given to CreateIconIndirect may be deleted
// afterwards. Both vectors have width * height entries, rows top-down with no padding, and are
// indexed alike.
struct Icon {
    int width = 0;
    int height = 0;
    POINT hotspot{0, 0};
    bool isIcon = true;
    bool hasColour = false;
    bool alpha = false; // a 32-bit colour bitmap with some non-zero alpha
    // Colour pixels with their top byte (alpha); 0x00FFFFFF where the mask keeps the screen, else 0.
    std::vector<std::uint32_t> colour;
    std::vector<std::uint32_t> mask;
};

HandleTable<Icon>& iconTable() {
    // Never destroyed, like the other GDI tables.
    static auto* table = new HandleTable<Icon>(handle_tag::icon);
    return *table;
}

// Copies rows [top, top + rows) into a tightly packed top-down array; the caller must keep that
// range inside the bitmap. It reads through the surface and not the store, because a 32-bit DIB
// section leaves its store empty and a bottom-up one has a negative stride.
std::vector<std::uint32_t> copyPixels(Bitmap& b, int top, int rows) {
    // Without this, pixels that a program wrote straight into a 16-bit DIB section would be
    // missing from the copy.
    b.beforeAccess();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(b.width) * rows);
    for (int y = 0; y < rows; ++y)
        std::copy_n(raster::row(b.surface, top + y), b.width,
                    out.data() + static_cast<std::ptrdiff_t>(y) * b.width);
    return out;
}

} // namespace

// On failure `out` is left untouched and no last error is set, unlike in the API functions below.
bool iconImage(HICON handle, IconImage& out) {
    GdiLock lock(gdiMutex());
    auto icon = iconTable().get(HandleTable<Icon>::value(handle));
    if (!icon)
        return false;
    out.width = icon->width;
    out.height = icon->height;
    out.hotspot = icon->hotspot;
    out.isIcon = icon->isIcon;
    out.argb.resize(icon->colour.size());
    // Without alpha, mask and colour together give three cases: mask 0 with colour 0x123456
    // becomes 0xFF123456, mask white with colour 0 becomes fully transparent, and mask white with
    // any other colour would invert the screen and becomes 0xFF000000.
    for (std::size_t i = 0; i < icon->colour.size(); ++i) {
        const std::uint32_t c = icon->colour[i];
        if (icon->alpha)
            out.argb[i] = c;
        else if (!(icon->mask[i] & 0x00FFFFFF))
            out.argb[i] = 0xFF000000 | (c & 0x00FFFFFF);
        else
            out.argb[i] = (c & 0x00FFFFFF) ? 0xFF000000 : 0;
    }
    return true;
}

} // namespace port::gdi

using namespace port::gdi;
namespace raster = port::gdi::raster;
using port::HandleTable;

// With a colour bitmap, the icon takes its size from that and the mask only says where the screen
// stays. Without one, the mask bitmap carries both halves of a monochrome icon. The caller keeps
// ownership of both bitmaps.
HICON CreateIconIndirect(ICONINFO* info) {
    GdiLock lock(gdiMutex());
    if (!info) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mask = getObject<Bitmap>(info->hbmMask, OBJ_BITMAP);
    auto colour = info->hbmColor ? getObject<Bitmap>(info->hbmColor, OBJ_BITMAP) : nullptr;
    // The mask is required even for an icon with alpha, and a colour handle that does not resolve
    // is an error instead of being treated as absent.
    if (!mask || (info->hbmColor && !colour)) {
        fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto icon = std::make_shared<Icon>();
    icon->isIcon = info->fIcon != FALSE;
    icon->hotspot = {static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
    if (colour) {
        icon->width = colour->width;
        icon->height = colour->height;
        icon->hasColour = true;
        icon->colour = copyPixels(*colour, 0, colour->height);
        // A single non-zero top byte switches the whole icon to alpha blending, and pixels whose
        // top byte is 0 are then transparent.
        if (colour->format == PixelFormat::rgb32)
            icon->alpha = std::any_of(icon->colour.begin(), icon->colour.end(),
                                      [](std::uint32_t p) { return p >> 24; });
        if (!icon->alpha)
            for (auto& p : icon->colour)
                p &= 0x00FFFFFF;
        // A mask smaller than the colour image keeps the screen nowhere outside it.
        icon->mask.assign(icon->colour.size(), 0);
        auto m = copyPixels(*mask, 0, std::min(mask->height, colour->height));
        // The two images may differ in width, so each is indexed with its own: `m` by the mask's,
        // `icon->mask` by the icon's.
        for (int y = 0; y < std::min(mask->height, icon->height); ++y)
            for (int x = 0; x < std::min(mask->width, icon->width); ++x)
                icon->mask[static_cast<std::size_t>(y) * icon->width + x] =
                    (m[static_cast<std::size_t>(y) * mask->width + x] & 0x00FFFFFF) ? 0x00FFFFFF : 0;
    } else {
        // The upper half is the AND mask and the lower half the XOR image, so a 32 x 64 mask makes
        // a 32 x 32 icon. A height of 1 would halve to an empty icon; the last row of an odd
        // height is ignored.
        if (mask->height < 2) {
            fail(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        icon->width = mask->width;
        icon->height = mask->height / 2;
        auto andBits = copyPixels(*mask, 0, icon->height);
        auto xorBits = copyPixels(*mask, icon->height, icon->height);
        icon->mask.resize(andBits.size());
        icon->colour.resize(xorBits.size());
        for (std::size_t i = 0; i < andBits.size(); ++i) {
            icon->mask[i] = (andBits[i] & 0x00FFFFFF) ? 0x00FFFFFF : 0;
            icon->colour[i] = (xorBits[i] & 0x00FFFFFF) ? 0x00FFFFFF : 0;
        }
    }
    return HandleTable<Icon>::as<HICON>(iconTable().add(icon));
}

// Each call makes new bitmaps that the caller owns and releases with DeleteObject; changing them
// does not affect the icon.
BOOL GetIconInfo(HICON handle, ICONINFO* info) {
    GdiLock lock(gdiMutex());
    auto icon = iconTable().get(HandleTable<Icon>::value(handle));
    if (!icon) {
        fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!info) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A monochrome icon goes back into the double-height layout that CreateIconIndirect takes, so
    // the result can be passed to it again.
    const int maskRows = icon->hasColour ? icon->height : icon->height * 2;
    auto mask = makeBitmap(icon->width, maskRows, PixelFormat::mono);
    // The direct copy needs no afterWrite: a new bitmap's store has the same packed layout, and
    // the mask holds only the two monochrome colours.
    std::copy(icon->mask.begin(), icon->mask.end(), mask->store.begin());
    if (!icon->hasColour)
        std::copy(icon->colour.begin(), icon->colour.end(),
                  mask->store.begin() + static_cast<std::ptrdiff_t>(icon->mask.size()));
    info->fIcon = icon->isIcon ? TRUE : FALSE;
    info->xHotspot = static_cast<DWORD>(icon->hotspot.x);
    info->yHotspot = static_cast<DWORD>(icon->hotspot.y);
    info->hbmMask = addObject<HBITMAP>(mask);
    info->hbmColor = nullptr;
    if (icon->hasColour) {
        // The colour bitmap is 32-bit whatever the source's format was, which keeps the alpha
        // bytes.
        auto colour = makeBitmap(icon->width, icon->height, PixelFormat::rgb32);
        std::copy(icon->colour.begin(), icon->colour.end(), colour->store.begin());
        info->hbmColor = addObject<HBITMAP>(colour);
    }
    return TRUE;
}

BOOL DestroyIcon(HICON handle) {
    GdiLock lock(gdiMutex());
    if (!iconTable().remove(HandleTable<Icon>::value(handle))) {
        fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Draws the icon scaled to width x height, either by blending its alpha or by the classic AND then
// XOR pair, once for each visible clip rectangle.
BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int width, int height, UINT, HBRUSH, UINT flags) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    auto icon = iconTable().get(HandleTable<Icon>::value(handle));
    if (!icon) {
        fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(flags & DI_NORMAL)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A size of zero or less means the icon's own size, separately for each axis.
    if (width <= 0)
        width = icon->width;
    if (height <= 0)
        height = icon->height;
    POINT t = d->toTarget(x, y);
    // The sums are made in 64 bits, since a large position plus a large width would overflow an
    // int before the clamp.
    const RECT box{t.x, t.y, DeviceContext::clampCoord(static_cast<long long>(t.x) + width),
                   DeviceContext::clampCoord(static_cast<long long>(t.y) + height)};
    // Tables only for the visible part, so that a wild size costs nothing.
    const RECT vis = intersect(box, d->clipBox());
    if (empty(vis))
        return TRUE;
    std::vector<int> xs(static_cast<std::size_t>(vis.right - vis.left)),
        ys(static_cast<std::size_t>(vis.bottom - vis.top));
    // The position is counted from the full box, not from its visible part, so clipping does not
    // shift the image: with box.left at -10 and vis.left at 0, the first entry is for position 10.
    for (std::size_t i = 0; i < xs.size(); ++i)
        xs[i] = raster::stretchIndex(vis.left - box.left + static_cast<long long>(i), width, 0, icon->width);
    for (std::size_t i = 0; i < ys.size(); ++i)
        ys[i] = raster::stretchIndex(vis.top - box.top + static_cast<long long>(i), height, 0, icon->height);
    const Surface colour{icon->colour.data(), icon->width, icon->height, icon->width};
    const Surface mask{icon->mask.data(), icon->width, icon->height, icon->width};
    d->beginDraw();
    RECT drawn{0, 0, 0, 0};
    for (const RECT& c : d->clipRects()) {
        RECT part = intersect(c, box);
        if (empty(part))
            continue;
        // The tables begin at the corner of `vis`; moving the pointers makes entry 0 belong to the
        // corner of this part.
        const int* xt = xs.data() + (part.left - vis.left);
        const int* yt = ys.data() + (part.top - vis.top);
        if (icon->alpha && (flags & DI_IMAGE) && (flags & DI_MASK)) {
            raster::blendStraight(d->surface(), part, colour, xt, yt);
        } else {
            // The AND must come first: it blackens the screen where the mask is 0, so the XOR then
            // puts the plain colour there. Where the mask is white, XOR with 0 keeps the screen
            // and XOR with white inverts it, 0x123456 becoming 0xEDCBA9. The image without the
            // mask is a plain copy.
            if (flags & DI_MASK)
                raster::stretchRop(d->surface(), part, mask, xt, yt, 0, 0x88);
            if (flags & DI_IMAGE)
                raster::stretchRop(d->surface(), part, colour, xt, yt, 0, (flags & DI_MASK) ? 0x66 : 0xCC);
        }
        drawn = empty(drawn) ? part
                             : RECT{std::min(drawn.left, part.left), std::min(drawn.top, part.top),
                                    std::max(drawn.right, part.right), std::max(drawn.bottom, part.bottom)};
    }
    // The union of the drawn parts is reported once, after the last of them.
    if (!empty(drawn))
        d->endDraw(drawn);
    return TRUE;
}
