// The GDI objects behind HGDIOBJ handles (bitmaps, brushes, pens, fonts), their checked handle table, the
// stock objects and the one lock that serialises every GDI call.
#pragma once

#include "os/gdi/gdi.h"
#include "os/gdi/surface.h"
#include "os/kernel/handle_table.h"

#include <memory>
#include <mutex>
#include <vector>

namespace port::gdi {

class FontFace;

// Every GDI call holds this lock, so objects may be used from any thread (one at a time, as the platform
// allows) and the caches behind fonts stay consistent.
std::recursive_mutex& gdiMutex();
using GdiLock = std::lock_guard<std::recursive_mutex>;

struct GdiObject {
    explicit GdiObject(DWORD t) : type(t) {}
    virtual ~GdiObject() = default;
    DWORD type;
    bool stock = false;
    // DC states (current and saved) that hold the object; such an object cannot be deleted.
    int holds = 0;
};

enum class PixelFormat { mono, rgb565, rgb32 };

struct Bitmap : GdiObject {
    Bitmap() : GdiObject(OBJ_BITMAP) {}
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::rgb32;
    bool dib = false;
    bool topDown = true;
    BITMAPINFOHEADER header{};
    DWORD masks[3] = {0, 0, 0};
    // The 32-bit pixels that drawing works on. For a 32-bit DIB section these are the caller's bits; for
    // every other bitmap a private store that holds only colours of the bitmap's format.
    std::vector<std::uint32_t> store;
    // The bits that a DIB section's caller sees (a 16-bit section keeps them packed, beside the store).
    std::vector<std::uint32_t> dibMemory;
    Surface surface;
    // The DC that the bitmap is selected into (a bitmap is in at most one).
    HDC selectedInto = nullptr;

    int bitsPerPixel() const {
        return format == PixelFormat::mono ? 1 : format == PixelFormat::rgb565 ? 16 : 32;
    }
    int dibStrideBytes() const { return ((width * bitsPerPixel() + 31) / 32) * 4; }
    void* bits() { return dib ? static_cast<void*>(dibMemory.data()) : nullptr; }
    // A 16-bit DIB section's caller may have written its bits: bring the store up to date before any access.
    void beforeAccess();
    // After drawing into r (surface coordinates): hold only the format's colours and publish 16-bit bits.
    // `inFormat` says that every written pixel is already one of the format's colours (a fill with a
    // quantised colour, a copy between bitmaps of the same format), which saves the quantising pass.
    void afterWrite(const RECT& r, bool inFormat = false);
    RECT bounds() const { return {0, 0, width, height}; }
};

struct Brush : GdiObject {
    Brush() : GdiObject(OBJ_BRUSH) {}
    LOGBRUSH log{BS_SOLID, 0, 0};
    bool isNull() const { return log.lbStyle == BS_NULL; }
};

struct Pen : GdiObject {
    Pen() : GdiObject(OBJ_PEN) {}
    LOGPEN log{PS_SOLID, {1, 0}, 0};
    bool isNull() const { return log.lopnStyle == PS_NULL; }
    // Widths beyond any screen draw as 65536, which keeps the outline arithmetic in range.
    int width() const { return log.lopnWidth.x < 1 ? 1 : log.lopnWidth.x > 65536 ? 65536 : log.lopnWidth.x; }
};

struct Font : GdiObject {
    Font() : GdiObject(OBJ_FONT) {}
    LOGFONTW log{};
    // Realised on first use with the machine's fonts.
    std::shared_ptr<FontFace> face;
};

HandleTable<GdiObject>& objectTable();

template <class T> std::shared_ptr<T> getObject(HGDIOBJ h, DWORD type) {
    auto o = objectTable().get(HandleTable<GdiObject>::value(h));
    if (!o || o->type != type)
        return nullptr;
    return std::static_pointer_cast<T>(o);
}
template <class H> H addObject(std::shared_ptr<GdiObject> o) {
    return HandleTable<GdiObject>::as<H>(objectTable().add(std::move(o)));
}

// Makes a bitmap of the given format with a zeroed store; null when the size is not sensible.
std::shared_ptr<Bitmap> makeBitmap(int width, int height, PixelFormat format);
// The 1 x 1 monochrome bitmap that a new memory DC holds.
HBITMAP stockBitmap();

// The bit-field masks that bitmaps take: 32-bit 0x00RRGGBB and 16-bit RGB 565.
inline bool standardMasks32(const DWORD* m) {
    return m[0] == 0x00FF0000 && m[1] == 0x0000FF00 && m[2] == 0x000000FF;
}
inline bool masks565(const DWORD* m) {
    return m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F;
}

// The header sizes of the bitmap-information versions; any other size is refused, since the colour table
// and masks are found from it.
inline bool knownHeaderSize(DWORD size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Sets the calling thread's last error.
void fail(DWORD error);

} // namespace port::gdi
