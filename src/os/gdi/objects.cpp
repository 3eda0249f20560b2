// GDI objects: the handle table, stock objects, pens, brushes, system colours, bitmaps (device bitmaps and
// DIB sections), GetObjectW, GetObjectType, DeleteObject and GetDIBits.
#include "os/gdi/objects.h"

#include "os/backend/screen.h"
#include "os/gdi/font.h"
#include "os/gdi/raster/raster.h"
#include "os/kernel/kernel.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace port::gdi {

// The lock is recursive because GDI functions nest while holding it: GetStockObject, for one,
// calls stock(), which locks again.
std::recursive_mutex& gdiMutex() {
    // The lock and the tables live to the very end of the process, so that objects released from other static
    // objects' destructors still find them.
    static auto* m = new std::recursive_mutex;
    return *m;
}

HandleTable<GdiObject>& objectTable() {
    static auto* table = new HandleTable<GdiObject>(handle_tag::gdi);
    return *table;
}

void fail(DWORD error) {
    ::SetLastError(error);
}

namespace {

// Limits for each side and for the whole bitmap. At four bytes a pixel the store stays within 128
// MiB: 16384 x 2048 just fits, 16384 x 2049 is refused.
constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 32LL * 1024 * 1024;

// The stock mark makes DeleteObject report success without removing the object, so these handles
// stay valid for the whole run.
template <class T> HGDIOBJ addStock(std::shared_ptr<T> o) {
    o->stock = true;
    return addObject<HGDIOBJ>(std::move(o));
}

HGDIOBJ stockBrush(COLORREF c, bool null = false) {
    auto b = std::make_shared<Brush>();
    b->log = {null ? BS_NULL : BS_SOLID, c, 0};
    return addStock(b);
}
HGDIOBJ stockPen(COLORREF c, bool null = false) {
    auto p = std::make_shared<Pen>();
    p->log = {static_cast<UINT>(null ? PS_NULL : PS_SOLID), {1, 0}, c};
    return addStock(p);
}
// The height is negative, which in a LOGFONT asks for a character height and not a cell height.
// Copying up to std::end includes the terminating null.
HGDIOBJ stockFont(int points, LONG weight) {
    auto f = std::make_shared<Font>();
    f->log.lfHeight = -ptHeight(points);
    f->log.lfWeight = weight;
    f->log.lfCharSet = DEFAULT_CHARSET;
    f->log.lfQuality = CLEARTYPE_QUALITY;
    f->log.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    const char16_t face[] = u"Tahoma";
    std::copy(std::begin(face), std::end(face), f->log.lfFaceName);
    return addStock(f);
}

// `objects` is indexed by the stock object constants. Slots that the constructor does not fill
// stay null, and GetStockObject refuses them. The bitmap is kept apart because only stockBitmap()
// hands it out.
struct Stock {
    std::array<HGDIOBJ, 18> objects{};
    HBITMAP bitmap = nullptr;
    Stock() {
        objects[WHITE_BRUSH] = stockBrush(RGB(255, 255, 255));
        objects[LTGRAY_BRUSH] = stockBrush(RGB(192, 192, 192));
        objects[GRAY_BRUSH] = stockBrush(RGB(128, 128, 128));
        objects[DKGRAY_BRUSH] = stockBrush(RGB(64, 64, 64));
        objects[BLACK_BRUSH] = stockBrush(RGB(0, 0, 0));
        objects[NULL_BRUSH] = stockBrush(0, true);
        objects[WHITE_PEN] = stockPen(RGB(255, 255, 255));
        objects[BLACK_PEN] = stockPen(RGB(0, 0, 0));
        objects[NULL_PEN] = stockPen(0, true);
        objects[SYSTEM_FONT] = stockFont(9, FW_NORMAL);
        objects[DEFAULT_GUI_FONT] = stockFont(8, FW_NORMAL);
        auto bm = makeBitmap(1, 1, PixelFormat::mono);
        bm->stock = true;
        bitmap = addObject<HBITMAP>(bm);
    }
};

Stock& stock() {
    // Locking before the static is initialised keeps one order for all threads. Otherwise one
    // thread could be building the stock objects and waiting for the lock while another holds the
    // lock and waits for the build.
    GdiLock lock(gdiMutex());
    static Stock s;
    return s;
}

// The Pocket PC look: white windows, navy highlight, light grey buttons.
constexpr std::array<COLORREF, 29> kSysColours = {
    RGB(192, 192, 192), // scroll bar
    RGB(255, 255, 255), // background
    RGB(0, 0, 128),     // active caption
    RGB(128, 128, 128), // inactive caption
    RGB(255, 255, 255), // menu
    RGB(255, 255, 255), // window
    RGB(0, 0, 0),       // window frame
    RGB(0, 0, 0),       // menu text
    RGB(0, 0, 0),       // window text
    RGB(255, 255, 255), // caption text
    RGB(192, 192, 192), // active border
    RGB(192, 192, 192), // inactive border
    RGB(128, 128, 128), // application work space
    RGB(0, 0, 128),     // highlight
    RGB(255, 255, 255), // highlight text
    RGB(192, 192, 192), // button face
    RGB(128, 128, 128), // button shadow
    RGB(128, 128, 128), // grey text
    RGB(0, 0, 0),       // button text
    RGB(192, 192, 192), // inactive caption text
    RGB(255, 255, 255), // button highlight
    RGB(0, 0, 0),       // 3-D dark shadow
    RGB(223, 223, 223), // 3-D light
    RGB(0, 0, 0),       // tooltip text
    RGB(255, 255, 225), // tooltip background
    RGB(255, 255, 255), // static background
    RGB(0, 0, 0),       // static text
    RGB(0, 0, 128),     // active caption gradient
    RGB(128, 128, 128), // inactive caption gradient
};

// Accepts an index with or without the flag bit, so both forms of 5 give 5. Anything outside the
// table, such as 29 or a negative number, gives -1.
int sysColourIndex(int index) {
    index &= ~SYS_COLOR_INDEX_FLAG;
    return index >= 0 && index < static_cast<int>(kSysColours.size()) ? index : -1;
}

// Takes 64-bit values so that the product cannot overflow and a DIB height can be negated before
// the check. It also refuses zero and negative sides.
bool sizeOk(long long w, long long h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

} // namespace

// Unpacks the whole of a 16-bit section on every call, since nothing records which bits the
// program has written. Other bitmaps need no work: a 32-bit section's surface is the program's own
// memory, and the rest have no bits that a program can reach.
void Bitmap::beforeAccess() {
    if (!dib || format != PixelFormat::rgb565)
        return;
    const auto* base = reinterpret_cast<const std::uint8_t*>(dibMemory.data());
    const int strideBytes = dibStrideBytes();
    for (int y = 0; y < height; ++y) {
        // The store is top-down whatever the section's order. In a bottom-up section of height 4,
        // row 0 of the store comes from row 3 of the memory.
        const int srcRow = topDown ? y : height - 1 - y;
        const auto* s = base + static_cast<std::ptrdiff_t>(srcRow) * strideBytes;
        std::uint32_t* d = store.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            std::uint16_t v;
            std::memcpy(&v, s + 2 * x, 2);
            d[x] = raster::unpack565(v);
        }
    }
}

// The counterpart of beforeAccess: call it after drawing, or a 16-bit section's program will not
// see the result and the next beforeAccess will overwrite the drawing with the old bits. A 32-bit
// bitmap needs nothing here.
void Bitmap::afterWrite(const RECT& r0, bool inFormat) {
    // Callers may pass a rectangle that reaches outside the bitmap; the loops and the quantising
    // below rely on this clipping.
    RECT r{std::max<LONG>(r0.left, 0), std::max<LONG>(r0.top, 0), std::min<LONG>(r0.right, width),
           std::min<LONG>(r0.bottom, height)};
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    if (format == PixelFormat::mono) {
        if (!inFormat)
            raster::quantiseToMono(surface, r);
    } else if (format == PixelFormat::rgb565) {
        // Quantising comes before packing, so that the store and the packed bits hold the same
        // colours.
        if (!inFormat)
            raster::quantiseTo565(surface, r);
        if (dib) {
            auto* base = reinterpret_cast<std::uint8_t*>(dibMemory.data());
            const int strideBytes = dibStrideBytes();
            // Only the pixels in `r` are written back, which leaves the rest of the section's
            // memory as it is.
            for (int y = r.top; y < r.bottom; ++y) {
                const int dstRow = topDown ? y : height - 1 - y;
                auto* d = base + static_cast<std::ptrdiff_t>(dstRow) * strideBytes;
                const std::uint32_t* s = raster::row(surface, y);
                for (int x = r.left; x < r.right; ++x) {
                    std::uint16_t v = raster::pack565(s[x]);
                    std::memcpy(d + 2 * x, &v, 2);
                }
            }
        }
    }
}

std::shared_ptr<Bitmap> makeBitmap(int width, int height, PixelFormat format) {
    if (!sizeOk(width, height))
        return nullptr;
    auto b = std::make_shared<Bitmap>();
    b->width = width;
    b->height = height;
    b->format = format;
    b->store.assign(static_cast<std::size_t>(width) * height, 0);
    // The surface points into the store, so it is set after the store has its final size; resizing
    // the store later would leave it dangling.
    b->surface = {b->store.data(), width, height, width};
    return b;
}

HBITMAP stockBitmap() {
    return stock().bitmap;
}

} // namespace port::gdi

using namespace port::gdi;

// Returns the same handle on every call for a given index.
HGDIOBJ GetStockObject(int index) {
    GdiLock lock(gdiMutex());
    if (index < 0 || index >= static_cast<int>(stock().objects.size()) || !stock().objects[index]) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return stock().objects[index];
}

// An unknown index gives 0, which is also black, and sets no last error. The table is constant, so
// no lock is taken.
DWORD GetSysColor(int index) {
    int i = sysColourIndex(index);
    return i < 0 ? 0 : kSysColours[i];
}

HBRUSH GetSysColorBrush(int index) {
    GdiLock lock(gdiMutex());
    // One brush for each colour, made on first request and then shared by all callers. They are
    // stock objects, so a caller's DeleteObject does not invalidate the cached handle.
    static std::array<HBRUSH, kSysColours.size()> brushes{};
    int i = sysColourIndex(index);
    if (i < 0) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!brushes[i])
        brushes[i] = static_cast<HBRUSH>(stockBrush(kSysColours[i]));
    return brushes[i];
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    GdiLock lock(gdiMutex());
    if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<Pen>();
    // A negative width is stored as 0, and Pen::width() later draws 0 as 1. The colour loses its
    // top byte, which can carry palette flags: 0x020000FF is kept as 0x000000FF.
    p->log = {static_cast<UINT>(style), {width < 0 ? 0 : width, 0}, colour & 0x00FFFFFF};
    return addObject<HPEN>(p);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    GdiLock lock(gdiMutex());
    auto b = std::make_shared<Brush>();
    b->log = {BS_SOLID, colour & 0x00FFFFFF, 0};
    return addObject<HBRUSH>(b);
}

BOOL DeleteObject(HGDIOBJ object) {
    GdiLock lock(gdiMutex());
    auto o = objectTable().get(port::HandleTable<GdiObject>::value(object));
    if (!o) {
        fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Tested before the holds, so deleting a stock object succeeds even while it is selected into
    // a DC.
    if (o->stock)
        return TRUE;
    // A DC state still refers to the object; it has to be selected out, and saved states that hold
    // it restored, before it can go.
    if (o->holds > 0) {
        fail(ERROR_BUSY);
        return FALSE;
    }
    objectTable().remove(port::HandleTable<GdiObject>::value(object));
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
    GdiLock lock(gdiMutex());
    auto o = objectTable().get(port::HandleTable<GdiObject>::value(object));
    if (!o) {
        fail(ERROR_INVALID_HANDLE);
        return 0;
    }
    return o->type;
}

// Returns the number of bytes copied, or with a null buffer the number needed; 0 means failure.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
    GdiLock lock(gdiMutex());
    auto o = objectTable().get(port::HandleTable<GdiObject>::value(object));
    if (!o) {
        fail(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The copy is all or nothing: a buffer that is too small gets no partial data.
    auto copyOut = [&](const void* data, int n) {
        if (!buffer)
            return n;
        if (size < n) {
            fail(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, data, static_cast<std::size_t>(n));
        return n;
    };
    switch (o->type) {
    case OBJ_PEN:
        return copyOut(&static_cast<Pen&>(*o).log, sizeof(LOGPEN));
    case OBJ_BRUSH:
        return copyOut(&static_cast<Brush&>(*o).log, sizeof(LOGBRUSH));
    case OBJ_FONT:
        return copyOut(&static_cast<Font&>(*o).log, sizeof(LOGFONTW));
    case OBJ_BITMAP: {
        auto& b = static_cast<Bitmap&>(*o);
        DIBSECTION ds{};
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = b.width;
        ds.dsBm.bmHeight = b.height;
        // DIB rows are padded to four bytes and other bitmaps' rows to two. At 16 bits and a width
        // of 3 that gives 8 bytes for a section and 6 for a device bitmap.
        ds.dsBm.bmWidthBytes = b.dib ? b.dibStrideBytes() : ((b.width * b.bitsPerPixel() + 15) / 16) * 2;
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = static_cast<WORD>(b.bitsPerPixel());
        ds.dsBm.bmBits = b.bits();
        // A section also answers callers that only know BITMAP: a buffer too small for a
        // DIBSECTION gets just the BITMAP part. With a null buffer the size of the full DIBSECTION
        // is reported.
        if (!b.dib || (buffer && size < static_cast<int>(sizeof(DIBSECTION))))
            return copyOut(&ds.dsBm, sizeof(BITMAP));
        ds.dsBmih = b.header;
        std::copy(std::begin(b.masks), std::end(b.masks), ds.dsBitfields);
        return copyOut(&ds, sizeof(DIBSECTION));
    }
    default:
        fail(ERROR_INVALID_HANDLE);
        return 0;
    }
}

// Takes 32-bit pixels in the standard channel order and 16-bit pixels in 565 order; other depths
// and layouts fail. 16-bit BI_RGB is among those refused, since it means 555.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    GdiLock lock(gdiMutex());
    // Cleared first, so that every failure below leaves the caller with a null pointer.
    if (bits)
        *bits = nullptr;
    if (!info || !knownHeaderSize(info->bmiHeader.biSize) || usage != DIB_RGB_COLORS) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const long long width = h.biWidth;
    // Widened before negating, because the most negative 32-bit height has no positive counterpart
    // in 32 bits. A negative height means top-down rows.
    const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    if (!sizeOk(width, height)) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD masks[4] = {0, 0, 0, 0};
    // The masks sit at byte 40 either way: after a plain header, or inside a version 4 or 5 header.
    const auto* maskBytes = reinterpret_cast<const std::uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
    // BI_BITFIELDS reads three masks and leaves the alpha mask 0; only BI_ALPHABITFIELDS reads the
    // fourth.
    if (h.biCompression == BI_BITFIELDS || h.biCompression == BI_ALPHABITFIELDS)
        std::memcpy(masks, maskBytes, (h.biCompression == BI_BITFIELDS ? 3 : 4) * sizeof(DWORD));
    PixelFormat format;
    if (h.biBitCount == 32 && h.biCompression == BI_RGB) {
        format = PixelFormat::rgb32;
        // Plain BI_RGB carries no masks, so the implied ones are filled in for GetObjectW to
        // report.
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
    } else if (h.biBitCount == 32 &&
               (h.biCompression == BI_BITFIELDS || h.biCompression == BI_ALPHABITFIELDS) &&
               standardMasks32(masks) && (masks[3] == 0 || masks[3] == 0xFF000000)) {
        format = PixelFormat::rgb32;
    } else if (h.biBitCount == 16 &&
               (h.biCompression == BI_BITFIELDS || h.biCompression == BI_ALPHABITFIELDS) && masks565(masks) &&
               masks[3] == 0) {
        format = PixelFormat::rgb565;
    } else {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<Bitmap>();
    b->width = static_cast<int>(width);
    b->height = static_cast<int>(height);
    b->format = format;
    b->dib = true;
    b->topDown = h.biHeight < 0;
    b->header = h;
    // Only the 40-byte part of a longer header is kept, so its size field must say so.
    b->header.biSize = sizeof(BITMAPINFOHEADER);
    std::copy(masks, masks + 3, b->masks);
    const std::size_t words = (static_cast<std::size_t>(b->dibStrideBytes()) * b->height + 3) / 4;
    b->dibMemory.assign(words, 0);
    if (format == PixelFormat::rgb32) {
        std::uint32_t* base = b->dibMemory.data();
        if (b->topDown)
            b->surface = {base, b->width, b->height, b->width};
        else
            b->surface = {base + static_cast<std::ptrdiff_t>(b->height - 1) * b->width, b->width, b->height,
                          -b->width};
    } else {
        // Drawing needs 32-bit pixels, so a 16-bit section gets a separate store that beforeAccess
        // and afterWrite keep in step with dibMemory.
        b->store.assign(static_cast<std::size_t>(b->width) * b->height, 0);
        b->surface = {b->store.data(), b->width, b->height, b->width};
    }
    HBITMAP handle = addObject<HBITMAP>(b);
    // The pointer leads into dibMemory, so it is valid only while the bitmap lives and that vector
    // is never resized.
    if (bits)
        *bits = b->dibMemory.data();
    return handle;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    GdiLock lock(gdiMutex());
    // An empty size gives a fresh 1 x 1 monochrome bitmap whatever the other arguments are. It is
    // not the stock one, so the caller deletes it as usual.
    if (width == 0 || height == 0)
        return addObject<HBITMAP>(makeBitmap(1, 1, PixelFormat::mono));
    PixelFormat format;
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 16 && bitsPerPixel != 32) ||
        !sizeOk(width, height)) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    format = bitsPerPixel == 1    ? PixelFormat::mono
             : bitsPerPixel == 16 ? PixelFormat::rgb565
                                  : PixelFormat::rgb32;
    auto b = makeBitmap(width, height, format);
    if (bits) {
        const auto* src = static_cast<const std::uint8_t*>(bits);
        // Source rows are top-down and padded to two bytes: 17 monochrome pixels take 4 bytes. The
        // size check above keeps this product in range.
        const std::size_t strideBytes =
            static_cast<std::size_t>((width * static_cast<int>(bitsPerPixel) + 15) / 16) * 2;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* s = src + y * strideBytes;
            std::uint32_t* d = b->store.data() + static_cast<std::ptrdiff_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                if (bitsPerPixel == 1) {
                    // The leftmost pixel is the highest bit of its byte: x = 10 reads bit 5 of
                    // byte 1. A set bit is white.
                    d[x] = ((s[x / 8] >> (7 - x % 8)) & 1) ? 0x00FFFFFF : 0;
                } else if (bitsPerPixel == 16) {
                    std::uint16_t v;
                    std::memcpy(&v, s + 2 * x, 2);
                    d[x] = port::gdi::raster::unpack565(v);
                } else {
                    // The top byte is kept as given, so alpha supplied here still reaches
                    // CreateIconIndirect.
                    std::memcpy(&d[x], s + 4 * x, 4);
                }
            }
        }
    }
    return addObject<HBITMAP>(b);
}
