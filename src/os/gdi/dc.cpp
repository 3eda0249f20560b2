// Device contexts: surface DCs for the window system, memory DCs, SelectObject, GetCurrentObject, SaveDC,
// RestoreDC, clipping, the viewport origin, colours and modes, CreateCompatibleBitmap and GetDeviceCaps.
#include "os/gdi/dc.h"

#include "os/backend/screen.h"
#include "os/gdi/raster/raster.h"
#include "os/kernel/handle_table.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace port::gdi {

namespace {

// Device contexts are kept in a table that maps an HDC to a record holding the current drawing
// state and a stack of saved ones. The public calls take the GDI lock first and then resolve the
// handle through getDC, which does no locking itself. Each state, current or saved, adds a hold to
// the objects it names, and every path that discards a state has to give those holds back. Clip
// rectangles are stored in the coordinates of the target surface, while callers pass and receive
// logical ones shifted by the origins. A memory DC draws into its selected bitmap and a surface DC
// into the surface it was created with.
HandleTable<DeviceContext>& dcTable() {
    // Never destroyed, so that a DC released from another static object's destructor still finds its table.
    static auto* table = new HandleTable<DeviceContext>(handle_tag::dc);
    return *table;
}

// Stands for "no clip yet" as a rectangle that can be cut. At 2^28 on each side, its width of 2^29
// still fits in an int.
constexpr RECT kEverywhere{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28};

// Holds count the DC states that name an object. They are separate from the shared_ptr count,
// which also rises for temporary references.
void hold(GdiObject* o) {
    if (o)
        ++o->holds;
}
void release(GdiObject* o) {
    if (o)
        --o->holds;
}
void holdState(DcState& s) {
    hold(s.bitmap.get());
    hold(s.brush.get());
    hold(s.pen.get());
    hold(s.font.get());
}
void releaseState(DcState& s) {
    release(s.bitmap.get());
    release(s.brush.get());
    release(s.pen.get());
    release(s.font.get());
}

// A surface DC gets no bitmap, so its `bitmap` stays null and code must check `memory` before
// using it.
void initState(DcState& s, bool memory) {
    s.hBrush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    s.brush = getObject<Brush>(s.hBrush, OBJ_BRUSH);
    s.hPen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    s.pen = getObject<Pen>(s.hPen, OBJ_PEN);
    s.hFont = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    s.font = getObject<Font>(s.hFont, OBJ_FONT);
    if (memory) {
        s.hBitmap = stockBitmap();
        s.bitmap = getObject<Bitmap>(s.hBitmap, OBJ_BITMAP);
    }
    holdState(s);
}

// The bitmap of a memory DC counts as selected into it by every state that names it.
void dropState(DcState& s, HDC self) {
    // The holds are released first, so that a count of 0 below means no other state still names
    // the bitmap. The comparison with `self` leaves a bitmap alone that is tied to another DC.
    releaseState(s);
    if (s.bitmap && s.bitmap->holds == 0 && s.bitmap->selectedInto == self)
        s.bitmap->selectedInto = nullptr;
}

int regionType(const std::vector<RECT>& set) {
    return set.empty() ? NULLREGION : set.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace

// Rectangles that don't meet give an inverted result, not a zero one: {0,0,10,10} with
// {20,0,30,10} gives {20,0,10,10}. Callers have to test it with empty().
RECT intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}
bool empty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

std::vector<RECT> intersect(const std::vector<RECT>& set, const RECT& r) {
    std::vector<RECT> out;
    for (const RECT& a : set)
        if (RECT i = intersect(a, r); !empty(i))
            out.push_back(i);
    return out;
}

// Clips every rectangle of one set against every one of the other. If neither set overlaps itself,
// the result doesn't either, so no pixel is drawn twice.
std::vector<RECT> intersect(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    std::vector<RECT> out;
    for (const RECT& r : b)
        for (const RECT& i : intersect(a, r))
            out.push_back(i);
    return out;
}

// The pieces don't overlap. Cutting {2,3,5,6} out of {0,0,10,10} leaves {0,0,10,3} above,
// {0,6,10,10} below, {0,3,2,6} left and {5,3,10,6} right: 91 of 100 pixels, with the 9 of the hole
// gone.
std::vector<RECT> subtract(const std::vector<RECT>& set, const RECT& r) {
    std::vector<RECT> out;
    for (const RECT& a : set) {
        RECT i = intersect(a, r);
        if (empty(i)) {
            // A rectangle the hole misses is kept whole; the inverted intersection must not reach
            // the tests below.
            out.push_back(a);
            continue;
        }
        // Up to four pieces: the bands above and below the hole, and the parts left and right of it.
        if (a.top < i.top)
            out.push_back({a.left, a.top, a.right, i.top});
        if (i.bottom < a.bottom)
            out.push_back({a.left, i.bottom, a.right, a.bottom});
        if (a.left < i.left)
            out.push_back({a.left, i.top, i.left, i.bottom});
        if (i.right < a.right)
            out.push_back({i.right, i.top, a.right, i.bottom});
    }
    return out;
}

std::vector<RECT> DeviceContext::clipRects() const {
    const Surface& t = surface();
    RECT bounds{0, 0, t.width, t.height};
    // The 1 x 1 stock bitmap of a fresh memory DC is shared by every such DC, so nothing draws into it.
    if (memory && s.bitmap->stock)
        return {};
    // A memory DC may draw on its whole bitmap, whereas a surface DC starts from the clip given at
    // creation, cut to the surface.
    std::vector<RECT> base = memory ? std::vector<RECT>{bounds} : intersect(baseClip, bounds);
    // `clipped` tells "no clip set" from "a clip that is empty"; the second one lets nothing
    // through.
    return s.clipped ? intersect(base, s.clip) : base;
}

RECT DeviceContext::clipBox() const {
    RECT box{0, 0, 0, 0};
    // Without the flag, the initial zero rectangle would join the union and pull the box to the
    // surface's origin.
    bool first = true;
    for (const RECT& r : clipRects()) {
        box = first ? r
                    : RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                           std::max(box.bottom, r.bottom)};
        first = false;
    }
    return box;
}

// Drawing into a bitmap is bracketed by this call and endDraw, which tell the bitmap about the
// access and the area written. For a surface DC both do nothing.
void DeviceContext::beginDraw() const {
    if (memory)
        s.bitmap->beforeAccess();
}

void DeviceContext::endDraw(const RECT& bounds, bool alreadyInFormat) const {
    if (memory)
        s.bitmap->afterWrite(bounds, alreadyInFormat);
}

std::uint32_t DeviceContext::inFormat(std::uint32_t pixel) const {
    switch (memory ? s.bitmap->format : PixelFormat::rgb32) {
    case PixelFormat::rgb565:
        return raster::quantise565(pixel);
    case PixelFormat::mono: {
        const std::uint32_t sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
        // The limit is three times 128: grey 0x80 sums to 384 and turns white, while grey 0x7F
        // sums to 381 and turns black.
        return sum >= 384 ? 0x00FFFFFF : 0;
    }
    default:
        return pixel;
    }
}

void Bounds::add(const RECT& x) {
    // An empty rectangle would still stretch the union towards its corners, so it is ignored.
    if (empty(x))
        return;
    r = any ? RECT{std::min(r.left, x.left), std::min(r.top, x.top), std::max(r.right, x.right),
                   std::max(r.bottom, x.bottom)}
            : x;
    any = true;
}

// The pixel is written as given, without conversion to the target's format. `bounds` grows only by
// what was really filled, not by the whole of `r`.
void fillClipped(const DeviceContext& d, const std::vector<RECT>& clip, const RECT& r, std::uint32_t pixel,
                 Bounds& bounds) {
    for (const RECT& c : clip)
        if (RECT i = intersect(c, r); !empty(i)) {
            raster::fill(d.surface(), i, pixel);
            bounds.add(i);
        }
}

// Sets the last error on an unknown handle, so callers just return their failure value. The shared
// pointer keeps the record alive even if it leaves the table meanwhile.
std::shared_ptr<DeviceContext> getDC(HDC dc) {
    auto d = dcTable().get(HandleTable<DeviceContext>::value(dc));
    if (!d)
        fail(ERROR_INVALID_HANDLE);
    return d;
}

// `clip` is in target coordinates, the same ones as the surface's bounds, and isn't shifted by
// `origin`.
HDC createSurfaceDC(Surface target, POINT origin, std::vector<RECT> clip) {
    GdiLock lock(gdiMutex());
    auto d = std::make_shared<DeviceContext>();
    d->memory = false;
    d->target = target;
    d->origin = origin;
    d->baseClip = std::move(clip);
    initState(d->s, false);
    return HandleTable<DeviceContext>::as<HDC>(dcTable().add(d));
}

bool destroySurfaceDC(HDC dc) {
    GdiLock lock(gdiMutex());
    auto d = dcTable().get(HandleTable<DeviceContext>::value(dc));
    // Memory DCs are refused here, as DeleteDC refuses surface DCs, so each kind has one way out.
    if (!d || d->memory)
        return false;
    for (auto& st : d->saved)
        dropState(st, dc);
    dropState(d->s, dc);
    dcTable().remove(HandleTable<DeviceContext>::value(dc));
    return true;
}

} // namespace port::gdi

using namespace port::gdi;
using port::HandleTable;

HDC CreateCompatibleDC(HDC dc) {
    GdiLock lock(gdiMutex());
    // The given DC is only checked for validity; nothing is copied from it. The new DC begins with
    // the stock bitmap and can't draw until another bitmap is selected.
    if (dc && !getDC(dc))
        return nullptr;
    auto d = std::make_shared<DeviceContext>();
    d->memory = true;
    initState(d->s, true);
    return HandleTable<DeviceContext>::as<HDC>(dcTable().add(d));
}

BOOL DeleteDC(HDC dc) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    if (!d->memory) {
        // Window DCs go back through ReleaseDC/EndPaint, never through DeleteDC.
        fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Saved states hold objects too. Removing the record without dropping them would leave those
    // objects counted as selected for good.
    for (auto& st : d->saved)
        dropState(st, dc);
    dropState(d->s, dc);
    dcTable().remove(HandleTable<DeviceContext>::value(dc));
    return TRUE;
}

int SaveDC(HDC dc) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return 0;
    d->saved.push_back(d->s);
    // Copying the state copies pointers but not holds, so the copy needs its own. The result is
    // the new depth, counted from 1, which RestoreDC accepts as a level.
    holdState(d->saved.back());
    return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC dc, int level) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    const int depth = static_cast<int>(d->saved.size());
    // A negative level counts back from the newest state. With three saved, -1 gives 3 + 1 - 1 = 3
    // and -3 gives 1. Level 0 gives 0 and fails the range check.
    const int target = level < 0 ? depth + 1 + level : level;
    if (target < 1 || target > depth) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // States saved after the wanted one are thrown away, each giving back its holds; the wanted
    // one is consumed as well, so it can't be restored twice.
    while (static_cast<int>(d->saved.size()) > target) {
        dropState(d->saved.back(), dc);
        d->saved.pop_back();
    }
    DcState restored = std::move(d->saved.back());
    d->saved.pop_back();
    // The restored state's holds move over to the current state.
    DcState old = std::move(d->s);
    d->s = std::move(restored);
    // The old state is dropped only once the restored one is in place. A bitmap named by both
    // keeps the restored state's hold and so stays tied to this DC.
    dropState(old, dc);
    // The stock bitmap is shared by many DCs and is left without an owner.
    if (d->s.bitmap && !d->s.bitmap->stock)
        d->s.bitmap->selectedInto = dc;
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return nullptr;
    auto o = objectTable().get(HandleTable<GdiObject>::value(object));
    if (!o) {
        fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DcState& s = d->s;
    // Taking the new hold before releasing the old one means that selecting the current object
    // again never lets its count touch 0. The previous handle is returned so that the caller can
    // put it back later.
    auto swap = [&](auto& current, auto& handle, auto next, auto nextHandle) -> HGDIOBJ {
        HGDIOBJ previous = handle;
        hold(next.get());
        release(current.get());
        current = std::move(next);
        handle = nextHandle;
        return previous;
    };
    switch (o->type) {
    case OBJ_BRUSH:
        return swap(s.brush, s.hBrush, std::static_pointer_cast<Brush>(o), static_cast<HBRUSH>(object));
    case OBJ_PEN:
        return swap(s.pen, s.hPen, std::static_pointer_cast<Pen>(o), static_cast<HPEN>(object));
    case OBJ_FONT:
        return swap(s.font, s.hFont, std::static_pointer_cast<Font>(o), static_cast<HFONT>(object));
    case OBJ_BITMAP: {
        auto b = std::static_pointer_cast<Bitmap>(o);
        // Bitmaps go only into memory DCs, and an ordinary one into a single DC at a time.
        // Selecting it again into the same DC is allowed, and the stock bitmap is exempt.
        if (!d->memory || (!b->stock && b->selectedInto && b->selectedInto != dc)) {
            fail(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // The swap overwrites s.bitmap, so this reference is kept for the check afterwards.
        auto previousBitmap = s.bitmap;
        HGDIOBJ previous = swap(s.bitmap, s.hBitmap, b, static_cast<HBITMAP>(object));
        if (!b->stock)
            b->selectedInto = dc;
        // After SaveDC, the saved state still holds the old bitmap. Its count is then not 0, and
        // it stays tied to this DC until that state is dropped.
        if (previousBitmap && previousBitmap != b && previousBitmap->holds == 0 &&
            previousBitmap->selectedInto == dc)
            previousBitmap->selectedInto = nullptr;
        return previous;
    }
    default:
        fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return nullptr;
    switch (type) {
    case OBJ_PEN:
        return d->s.hPen;
    case OBJ_BRUSH:
        return d->s.hBrush;
    case OBJ_FONT:
        return d->s.hFont;
    case OBJ_BITMAP:
        // A surface DC has no bitmap to report; it answers null without setting an error.
        return d->memory ? d->s.hBitmap : nullptr;
    default:
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    GdiLock lock(gdiMutex());
    // Without a DC the bitmap gets the 16-bit format; with one it takes that DC's format.
    PixelFormat format = PixelFormat::rgb565;
    if (dc) {
        auto d = getDC(dc);
        if (!d)
            return nullptr;
        format = d->format();
    }
    // Negative sizes are rejected before zero is looked at, so 0 x -5 fails, while 0 x 5 gives a 1
    // x 1 monochrome bitmap.
    if (width < 0 || height < 0) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return addObject<HBITMAP>(makeBitmap(1, 1, PixelFormat::mono));
    auto b = makeBitmap(width, height, format);
    if (!b) {
        fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return addObject<HBITMAP>(b);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return ERROR;
    // The rectangle is converted at once, so moving the viewport later doesn't move the clip.
    RECT r = d->toTarget(RECT{left, top, right, bottom});
    if (d->s.clipped) {
        d->s.clip = intersect(d->s.clip, r);
    } else {
        // An empty rectangle as the first clip is stored as an empty set, which blocks all drawing
        // until a state without it is restored.
        d->s.clip = empty(r) ? std::vector<RECT>{} : std::vector<RECT>{r};
        d->s.clipped = true;
    }
    // The type describes the area that can really be drawn, not the stored clip: a rectangle
    // wholly off the surface gives NULLREGION.
    return regionType(d->clipRects());
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return ERROR;
    RECT r = d->toTarget(RECT{left, top, right, bottom});
    if (!d->s.clipped) {
        // A hole needs something to be cut from, so a DC without a clip first gets one that covers
        // everything.
        d->s.clip = {kEverywhere};
        d->s.clipped = true;
    }
    if (!empty(r))
        d->s.clip = subtract(d->s.clip, r);
    return regionType(d->clipRects());
}

int GetClipBox(HDC dc, LPRECT rect) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d || !rect)
        return ERROR;
    auto set = d->clipRects();
    RECT box{0, 0, 0, 0};
    if (!set.empty()) {
        box = d->clipBox();
        // The target position of logical (0, 0) is subtracted to return to the caller's
        // coordinates. With that at (30, 40), a box of {30,40,130,90} becomes {0,0,100,50}. An
        // empty region skips this and reports zeros.
        POINT o = d->toTarget(0, 0);
        box = {box.left - o.x, box.top - o.y, box.right - o.x, box.bottom - o.y};
    }
    *rect = box;
    return regionType(set);
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    // The old origin is handed out before it is overwritten; `previous` may be null.
    if (previous)
        *previous = d->s.viewport;
    d->s.viewport = {x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d || !origin)
        return FALSE;
    *origin = d->s.viewport;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    if (previous)
        *previous = d->s.viewport;
    d->s.viewport = {d->s.viewport.x + dx, d->s.viewport.y + dy};
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return CLR_INVALID;
    // Only the low 24 bits are kept, so a stored colour can't be mistaken for CLR_INVALID, the
    // failure result.
    return std::exchange(d->s.textColour, colour & 0x00FFFFFF);
}

COLORREF GetTextColor(HDC dc) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    return d ? d->s.textColour : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return CLR_INVALID;
    return std::exchange(d->s.bkColour, colour & 0x00FFFFFF);
}

COLORREF GetBkColor(HDC dc) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    return d ? d->s.bkColour : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return 0;
    // An unknown mode leaves the current one in place. The 0 returned can't be confused with a
    // previous mode, since TRANSPARENT is 1 and OPAQUE is 2.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return std::exchange(d->s.bkMode, mode);
}

int GetBkMode(HDC dc) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    return d ? d->s.bkMode : 0;
}

int GetDeviceCaps(HDC dc, int index) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return 0;
    port::Screen& screen = port::Screen::get();
    switch (index) {
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZRES:
        return screen.width();
    case VERTRES:
        return screen.height();
    case HORZSIZE:
        // Millimetres are pixels / dpi * 25.4, done in integers by scaling both sides by 10. For
        // 240 pixels at 96 dpi this is 60960 / 960 = 63, with the fraction cut off.
        return screen.width() * 254 / (screen.dpiX() * 10);
    case VERTSIZE:
        return screen.height() * 254 / (screen.dpiY() * 10);
    case BITSPIXEL:
        // For a memory DC the depth follows the bitmap selected at the moment, so it can change
        // with SelectObject.
        return d->memory ? d->s.bitmap->bitsPerPixel() : 16;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_STRETCHBLT;
    case LOGPIXELSX:
        return screen.dpiX();
    case LOGPIXELSY:
        return screen.dpiY();
    default:
        return 0;
    }
}
