// Image lists (imagelist.h): the images as premultiplied 32-bit pixels behind checked HIMAGELIST handles, cut
// from strip bitmaps or taken from icons, and drawn through one AlphaBlend of a prepared 32-bit bitmap.
#include "os/comctl/imagelist.h"
#include "os/gdi/gdi.h"
#include "os/kernel/handle_table.h"
#include "os/kernel/kernel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Pixels = std::vector<std::uint32_t>; // 0xAARRGGBB, premultiplied

// One list's state. ImageList_Create sets cx and cy to at least 1, so the divisions by them in
// addImages and ImageList_ReplaceIcon are valid, and each entry of `images` holds cx * cy pixels,
// row by row from the top. listMutex guards `images` and `background`; the size and the flags do
// not change after creation and are read without it.
struct ImageList {
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    int grow = 1;
    COLORREF background = CLR_NONE;
    std::vector<Pixels> images;

    bool masked() const { return (flags & ILC_MASK) != 0; }
    // ILC_COLOR (0) and ILC_COLORDDB take the device's depth, which is 16 bits.
    bool keepsAlpha() const { return (flags & ILC_COLORDDB) == ILC_COLOR32; }
};

// The table is made at first use and deliberately not freed, so handles still resolve while other
// static objects are being destroyed at exit.
port::HandleTable<ImageList>& lists() {
    static auto* t = new port::HandleTable<ImageList>(port::handle_tag::imagelist);
    return *t;
}

// One mutex serves the contents of every list. Handle lookups, additions and removals in the table
// happen outside it.
std::mutex& listMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Turns a handle into a shared pointer, which keeps the list alive for the rest of the call even
// if another thread destroys the handle meanwhile. A null result has set the last error already,
// so callers just return their failure value.
std::shared_ptr<ImageList> listOf(HIMAGELIST h) {
    auto l = lists().get(port::HandleTable<ImageList>::value(h));
    if (!l)
        SetLastError(ERROR_INVALID_HANDLE);
    return l;
}

// A bitmap read back as 32-bit pixels whatever its own depth. `bitsPerPixel` keeps the source's
// depth, because the conversion hides it and callers need it to decide whether alpha bytes mean
// anything and whether to compare colours at 565 precision.
struct Bitmap32 {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    Pixels px; // top-down, as the bitmap stores them
};

// Reads the whole bitmap through GetDIBits. `out` may be partly filled when the answer is false,
// so callers use it only after true.
bool readBitmap(HBITMAP bitmap, Bitmap32& out) {
    BITMAP bm{};
    if (!bitmap || GetObjectW(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return false;
    out.width = bm.bmWidth;
    out.height = bm.bmHeight;
    out.bitsPerPixel = bm.bmBitsPixel;
    // The factors are widened before the multiplication, so the pixel count of a large bitmap does
    // not overflow int.
    out.px.assign(static_cast<std::size_t>(bm.bmWidth) * static_cast<std::size_t>(bm.bmHeight), 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    // The negative height asks for top-down rows, so pixel (x, y) is px[y * width + x]. A positive
    // height would deliver the rows bottom first.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows =
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), out.px.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    // GetDIBits returns the number of rows copied, so a partial read counts as a failure too.
    return rows == bm.bmHeight;
}

std::uint32_t rgbOf(std::uint32_t px) {
    return px & 0x00FFFFFF;
}

// Clears the bits that a 5-6-5 pixel cannot hold and leaves each channel in its byte. 0x00FF00FF
// and 0x00F800F8 both become 0x00F800F8, so a full 8-bit key matches whichever way the low bits
// were filled in.
std::uint32_t to565(std::uint32_t rgb) {
    return rgb & 0x00F8FCF8;
}

// COLORREF (0x00BBGGRR) as a pixel's 0x00RRGGBB.
std::uint32_t pixelOf(COLORREF c) {
    // Red and blue change places: RGB(255, 128, 0) is the COLORREF 0x000080FF and becomes
    // 0x00FF8000.
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// Where addImages takes transparency from. With `none` the pixels are opaque unless the source
// brings its own alpha.
enum class MaskFrom { none, bitmap, colour };

// Cuts `image` into whole images of the list's size and appends them. The mask is either a second bitmap
// (set pixels transparent) or a colour.
int addImages(HIMAGELIST handle, HBITMAP image, MaskFrom maskFrom, HBITMAP maskBitmap, COLORREF maskColour) {
    auto list = listOf(handle);
    if (!list)
        return -1;
    Bitmap32 src;
    if (!readBitmap(image, src)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    Bitmap32 mask;
    // A mask that was given but cannot be read fails the call before any image is added.
    if (maskFrom == MaskFrom::bitmap && maskBitmap && !readBitmap(maskBitmap, mask))
        return -1;
    // Both bitmaps are read by now, so the GDI calls above hold up no other user of the lists.
    std::lock_guard lock(listMutex());
    // The division drops a remainder: a strip 50 wide in a list of 16 gives 3 images and leaves
    // its last 2 columns unused. Rows below the list's height are ignored as well, while a strip
    // too small for one image is refused.
    const int count = src.width / list->cx;
    if (count == 0 || src.height < list->cy) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    bool ownAlpha = false;
    // The source's alpha counts only when bitmap and list are both 32-bit and some pixel has a
    // nonzero alpha byte. A 32-bit bitmap whose alpha bytes are all 0 is treated as having none;
    // otherwise all its pixels would have alpha 0.
    if (src.bitsPerPixel == 32 && list->keepsAlpha())
        ownAlpha = std::any_of(src.px.begin(), src.px.end(), [](std::uint32_t p) { return (p >> 24) != 0; });
    // The key gets the same reduction as the pixels in the loop below; the two depth tests must
    // agree or the comparison would miss.
    const std::uint32_t key = src.bitsPerPixel <= 16 ? to565(pixelOf(maskColour)) : pixelOf(maskColour);
    // The lock is held until the return, so the new images occupy the indexes from `first` to
    // first + count - 1 without gaps.
    const int first = static_cast<int>(list->images.size());
    for (int n = 0; n < count; ++n) {
        Pixels px(static_cast<std::size_t>(list->cx) * static_cast<std::size_t>(list->cy));
        for (int y = 0; y < list->cy; ++y) {
            for (int x = 0; x < list->cx; ++x) {
                // The column in the strip: image 2 of a 16-wide list has its column 3 at 2 * 16 +
                // 3 = 35. The row needs no offset, since the images lie side by side.
                const int sx = n * list->cx + x;
                std::uint32_t p = src.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(src.width) +
                                         static_cast<std::size_t>(sx)];
                bool transparent = false;
                // With its own alpha, or in a list without ILC_MASK, no pixel is masked out and
                // neither the key nor the mask is consulted.
                if (list->masked() && !ownAlpha) {
                    if (maskFrom == MaskFrom::colour) {
                        const std::uint32_t rgb = src.bitsPerPixel <= 16 ? to565(rgbOf(p)) : rgbOf(p);
                        transparent = rgb == key;
                    } else if (maskFrom == MaskFrom::bitmap && !mask.px.empty() && sx < mask.width &&
                               y < mask.height) {
                        // The mask is addressed with the strip's column, so each image uses its
                        // own part of the mask. Pixels beyond the edge of a smaller mask stay
                        // opaque.
                        transparent =
                            rgbOf(mask.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.width) +
                                          static_cast<std::size_t>(sx)]) != 0;
                    }
                }
                // Pixels with their own alpha are copied unchanged and so have to arrive
                // premultiplied. A transparent pixel becomes 0 in all four bytes, because
                // AlphaBlend adds the source's colour even at alpha 0. The rest get alpha 255 in
                // place of whatever byte the bitmap gave.
                if (ownAlpha)
                    px[static_cast<std::size_t>(y * list->cx + x)] = p;
                else if (transparent)
                    px[static_cast<std::size_t>(y * list->cx + x)] = 0;
                else
                    px[static_cast<std::size_t>(y * list->cx + x)] = 0xFF000000u | rgbOf(p);
            }
        }
        list->images.push_back(std::move(px));
    }
    return first;
}

// `weight` must lie between 0 and 4; the callers pass 1 or 2. Opaque red 0xFFFF0000 with blue
// 0x000000FF at weight 2 gives 127 in both channels, so 0xFF7F007F. A fully transparent pixel
// stays 0, which keeps the tint inside the image's shape.
std::uint32_t blend(std::uint32_t p, std::uint32_t colour, int weight) {
    // The image's colour moved `weight` parts in four towards `colour`, scaled by the pixel's alpha so that
    // premultiplication holds.
    const std::uint32_t a = p >> 24;
    std::uint32_t out = p & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t s = (p >> shift) & 0xFF;
        const std::uint32_t c = ((colour >> shift) & 0xFF) * a / 255;
        out |= ((s * static_cast<std::uint32_t>(4 - weight) + c * static_cast<std::uint32_t>(weight)) / 4)
               << shift;
    }
    return out;
}

// A premultiplied pixel over an opaque colour.
std::uint32_t over(std::uint32_t p, std::uint32_t colour) {
    // Half-transparent red 0x80800000 over blue 0x000000FF keeps red at 128 and lets 127 of the
    // blue through, giving 0xFF80007F.
    const std::uint32_t a = p >> 24;
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t s = (p >> shift) & 0xFF;
        const std::uint32_t d = (colour >> shift) & 0xFF;
        // Adding 127 rounds the division to the nearest value. The cap keeps a channel that
        // exceeds its alpha from carrying into the next channel's bits.
        out |= std::min<std::uint32_t>(255, s + (d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
    if (cx <= 0 || cy <= 0 || initial < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<ImageList>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    list->grow = std::max(grow, 1);
    // `initial` only saves reallocations. The cap stops a huge value from reserving a huge block,
    // and the list can still grow past it.
    list->images.reserve(static_cast<std::size_t>(std::min(initial, 1024)));
    return port::HandleTable<ImageList>::as<HIMAGELIST>(lists().add(std::move(list)));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    // This gives up the table's reference. A call on another thread that already got the list from
    // listOf finishes on its own reference.
    if (!lists().remove(port::HandleTable<ImageList>::value(list))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    // The 0 is a filler: a key colour is compared only in the `colour` mode.
    return addImages(list, image, mask ? MaskFrom::bitmap : MaskFrom::none, mask, 0);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour) {
    return addImages(list, image, MaskFrom::colour, nullptr, maskColour);
}

// Works in three steps: the index is checked under the lock, the icon is converted to the list's
// size without it, and the result is stored under the lock again.
int ImageList_ReplaceIcon(HIMAGELIST handle, int index, HICON icon) {
    auto list = listOf(handle);
    if (!list)
        return -1;
    {
        std::lock_guard lock(listMutex());
        if (index < -1 || index >= static_cast<int>(list->images.size())) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
    }
    ICONINFO ii{};
    if (!GetIconInfo(icon, &ii)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // Opaque pixels come from the colour bitmap where the AND mask is clear (or from its alpha).
    Bitmap32 colour, mask;
    // An icon without a colour bitmap is refused here, since readBitmap rejects a null handle.
    const bool ok = readBitmap(ii.hbmColor, colour) && readBitmap(ii.hbmMask, mask);
    // GetIconInfo creates both bitmaps for its caller. They are deleted before the failure return
    // so that no path leaks them.
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    if (!ok || colour.width <= 0)
        return -1;
    // Unlike in addImages, the icon's alpha is used whatever colour depth the list was created
    // with.
    const bool ownAlpha =
        colour.bitsPerPixel == 32 &&
        std::any_of(colour.px.begin(), colour.px.end(), [](std::uint32_t p) { return (p >> 24) != 0; });
    Pixels px(static_cast<std::size_t>(list->cx) * static_cast<std::size_t>(list->cy), 0);
    for (int y = 0; y < list->cy; ++y) {
        for (int x = 0; x < list->cx; ++x) {
            // Nearest neighbour when the icon's size differs from the list's.
            const int sx = x * colour.width / list->cx;
            // With a 32-pixel icon in a 16-pixel list, row 5 reads source row 10. Since y is below
            // the list's height, the result stays below the icon's height.
            const int sy = y * colour.height / list->cy;
            const std::uint32_t c = colour.px[static_cast<std::size_t>(sy * colour.width + sx)];
            const int mx = x * mask.width / list->cx;
            // Only as many mask rows as the colour bitmap has are used, so a taller mask is read
            // in its upper part alone.
            const int my = y * std::min(mask.height, colour.height) / list->cy;
            const bool transparent = rgbOf(mask.px[static_cast<std::size_t>(my * mask.width + mx)]) != 0;
            // The pixels start at 0, so one that neither branch below writes stays fully
            // transparent.
            std::uint32_t& d = px[static_cast<std::size_t>(y * list->cx + x)];
            if (ownAlpha) {
                const std::uint32_t a = c >> 24;
                d = (a << 24);
                // Icon colours are not premultiplied, so each channel is scaled here: 200 at alpha
                // 128 is stored as 100.
                for (int shift = 0; shift <= 16; shift += 8)
                    d |= (((c >> shift) & 0xFF) * a / 255) << shift;
            } else if (!transparent || !list->masked()) {
                // A list without ILC_MASK takes this path for masked-out pixels too and shows the
                // icon's full rectangle.
                d = 0xFF000000u | rgbOf(c);
            }
        }
    }
    std::lock_guard lock(listMutex());
    // The index is tested again because the list may have shrunk while the lock was free. The icon
    // is then appended, and the returned index differs from the one asked for.
    if (index == -1 || index >= static_cast<int>(list->images.size())) {
        list->images.push_back(std::move(px));
        return static_cast<int>(list->images.size()) - 1;
    }
    list->images[static_cast<std::size_t>(index)] = std::move(px);
    return index;
}

BOOL ImageList_Remove(HIMAGELIST handle, int index) {
    auto list = listOf(handle);
    if (!list)
        return FALSE;
    std::lock_guard lock(listMutex());
    if (index == -1) {
        list->images.clear();
        return TRUE;
    }
    if (index < 0 || index >= static_cast<int>(list->images.size())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The images behind the removed one move down by one, so indexes that callers keep for them
    // change.
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
    auto list = listOf(handle);
    if (!list)
        return 0;
    std::lock_guard lock(listMutex());
    return static_cast<int>(list->images.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy) {
    auto list = listOf(handle);
    if (!list || !cx || !cy)
        return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST handle, COLORREF colour) {
    auto list = listOf(handle);
    if (!list)
        return CLR_NONE;
    std::lock_guard lock(listMutex());
    return std::exchange(list->background, colour);
}

COLORREF ImageList_GetBkColor(HIMAGELIST handle) {
    auto list = listOf(handle);
    if (!list)
        return CLR_NONE;
    std::lock_guard lock(listMutex());
    return list->background;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
    return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

// Works on a copy of the image made under the lock. The style changes only that copy, and the GDI
// calls run after the lock is released.
BOOL ImageList_DrawEx(HIMAGELIST handle, int index, HDC dc, int x, int y, int width, int height,
                      COLORREF background, COLORREF foreground, UINT style) {
    auto list = listOf(handle);
    if (!list)
        return FALSE;
    Pixels px;
    int cx, cy;
    COLORREF bk;
    {
        std::lock_guard lock(listMutex());
        if (index < 0 || index >= static_cast<int>(list->images.size())) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        px = list->images[static_cast<std::size_t>(index)];
        cx = list->cx;
        cy = list->cy;
        bk = background == CLR_DEFAULT ? list->background : background;
    }
    // Sizes only crop. In a 32-wide list a width of 10 draws 10 columns, and a width of 100 draws
    // 32; 0 or less means the full size.
    const int w = width > 0 ? std::min(width, cx) : cx;
    const int h = height > 0 ? std::min(height, cy) : cy;

    // ILD_MASK goes first and leaves out blending and background. A pixel with any alpha at all
    // counts as showing.
    if (style & ILD_MASK) {
        // The mask: black where the image shows, white where it is transparent.
        for (auto& p : px)
            p = (p >> 24) == 0 ? 0xFFFFFFFFu : 0xFF000000u;
    } else {
        // The tint is applied before the background is put in, so it colours the image and not the
        // area around it.
        if (style & (ILD_BLEND25 | ILD_BLEND50)) {
            const std::uint32_t c =
                pixelOf(foreground == CLR_DEFAULT || foreground == CLR_NONE ? GetSysColor(COLOR_HIGHLIGHT)
                                                                            : foreground);
            // 2 parts in 4 are the 50 percent and 1 part the 25 percent; when both bits are set,
            // the stronger one applies.
            const int weight = (style & ILD_BLEND50) ? 2 : 1;
            for (auto& p : px)
                p = blend(p, c, weight);
        }
        if (style & ILD_IMAGE) {
            // The image alone: what the mask hides shows black.
            for (auto& p : px)
                p = over(p, 0);
        } else if (!(style & ILD_TRANSPARENT) && bk != CLR_NONE) {
            // Every pixel is opaque after this, so the blend at the end replaces what was on the
            // target.
            const std::uint32_t c = pixelOf(bk);
            for (auto& p : px)
                p = over(p, c);
        }
    }

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = -cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return FALSE;
    // The section has 32 bits per pixel and hence no row padding, and its negative height makes it
    // top-down, so the pixels match it byte for byte.
    std::memcpy(bits, px.data(), px.size() * sizeof(std::uint32_t));
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    // A constant alpha of 255 leaves the pixels' own alpha as the only weight. Source and target
    // sizes are the same below, so nothing is stretched.
    const BLENDFUNCTION fn{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const BOOL ok = AlphaBlend(dc, x, y, w, h, mem, 0, 0, w, h, fn);
    // The bitmap is taken out of the memory DC first, because GDI does not delete a bitmap that is
    // still selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bitmap);
    return ok;
}
