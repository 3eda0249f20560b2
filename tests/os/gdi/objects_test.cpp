// Handles, selection rules, saved states, bitmaps and their formats.
#include "canvas.h"

#include "os/kernel/kernel.h"

#include <cstring>

using tess_test::Canvas;

namespace {

// BITMAPINFO has room for one colour entry, while BI_BITFIELDS needs three masks after the 40-byte
// header, so the structure is built in a byte buffer. The returned pointer points into storage and
// is valid as long as the vector is neither resized nor destroyed. A positive h makes a bottom-up
// bitmap.
BITMAPINFO* header565(std::vector<std::uint8_t>& storage, int w, int h) {
    storage.assign(sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD), 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
    info->bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(storage.data() + sizeof(BITMAPINFOHEADER), masks, sizeof masks);
    return info;
}

} // namespace

TEST(GdiHandles, StaleAndForeignHandlesFailCleanly) {
    Canvas c(4, 4);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_TRUE(DeleteObject(brush));
    RECT r{0, 0, 4, 4};

    // Clearing the error first proves that ERROR_INVALID_HANDLE comes from this FillRect. Each
    // call below must notice the deleted brush by itself and return its own failure value.
    SetLastError(0);
    EXPECT_EQ(FillRect(c.dc, &r, brush), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SelectObject(c.dc, brush), nullptr);
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_EQ(GetObjectW(brush, 0, nullptr), 0);
    EXPECT_EQ(c.at(0, 0), 0xFFFFFFu); // nothing was drawn

    // A DC handle given where a GDI object is expected, and the other way round.
    EXPECT_EQ(SelectObject(c.dc, reinterpret_cast<HGDIOBJ>(c.dc)), nullptr);
    // A live handle of the wrong kind is refused like a dead one. Colour functions report it with
    // CLR_INVALID because 0 is a valid colour, black.
    EXPECT_EQ(SetTextColor(reinterpret_cast<HDC>(c.bitmap), 0), CLR_INVALID);

    HDC mem = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(mem));
    EXPECT_FALSE(DeleteDC(mem));
    EXPECT_FALSE(Rectangle(mem, 0, 0, 2, 2));
    EXPECT_EQ(GetPixel(mem, 0, 0), CLR_INVALID);
    EXPECT_EQ(DrawTextW(mem, u"x", -1, &r, 0), 0);
    // The destination is alive here; a dead source DC alone must make the blit fail.
    EXPECT_FALSE(BitBlt(c.dc, 0, 0, 2, 2, mem, 0, 0, SRCCOPY));
}

TEST(GdiHandles, SelectionRulesAndStockObjects) {
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(8, 8, 1, 32, nullptr);
    // A new memory DC already holds a default bitmap. It is kept in first because selecting it
    // again is the way to release bm later.
    HGDIOBJ first = SelectObject(a, bm);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetObjectType(first), OBJ_BITMAP);

    SetLastError(0);
    // Deleting and selecting into a second DC are both refused while a holds bm. The SetPixel
    // afterwards shows that neither attempt damaged the bitmap or its place in a.
    EXPECT_FALSE(DeleteObject(bm)) << "a selected bitmap must not be deleted";
    EXPECT_EQ(SelectObject(b, bm), nullptr) << "a bitmap lives in one DC at a time";
    EXPECT_EQ(SetPixel(a, 1, 1, RGB(9, 9, 9)), RGB(9, 9, 9)) << "the refused delete left it usable";

    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 1, 1));
    HGDIOBJ oldPen = SelectObject(a, pen);
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_EQ(SelectObject(a, oldPen), pen) << "SelectObject returns the previous object";
    EXPECT_TRUE(DeleteObject(pen));

    EXPECT_EQ(SelectObject(a, first), bm);
    EXPECT_NE(SelectObject(b, bm), nullptr) << "deselected, it may go into another DC";
    // At this point a holds the default bitmap too, so the rule of one DC at a time does not apply
    // to it. The delete that follows succeeds because this call made b let go of bm.
    SelectObject(b, first);
    EXPECT_TRUE(DeleteObject(bm));

    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    // Deleting a stock object reports success but does nothing, so code that deletes every brush
    // it was given keeps working. The LOGBRUSH read afterwards proves that the brush is still
    // there.
    EXPECT_TRUE(DeleteObject(white));
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectW(white, sizeof lb, &lb), static_cast<int>(sizeof lb)) << "stock objects stay alive";
    EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));
    EXPECT_EQ(GetStockObject(999), nullptr);

    EXPECT_FALSE(DeleteDC(nullptr));
    DeleteDC(a);
    DeleteDC(b);
}

TEST(GdiHandles, SaveAndRestoreKeepObjectsAlive) {
    Canvas c(4, 4);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ original = SelectObject(c.dc, red);
    SetTextColor(c.dc, RGB(1, 2, 3));
    // SaveDC returns the new depth. State 1 holds the red brush and text colour (1, 2, 3); state
    // 2, saved further down, holds the original brush and (4, 5, 6).
    ASSERT_EQ(SaveDC(c.dc), 1);
    SelectObject(c.dc, original);
    SetTextColor(c.dc, RGB(4, 5, 6));
    EXPECT_FALSE(DeleteObject(red)) << "a saved state still holds the brush";
    ASSERT_EQ(SaveDC(c.dc), 2);
    // A negative argument counts back from the newest state: -1 would be state 2, so -2 is state
    // 1. Restoring it also discards the state above, which is why RestoreDC(1) then finds nothing.
    EXPECT_TRUE(RestoreDC(c.dc, -2));
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), red);
    EXPECT_EQ(GetTextColor(c.dc), RGB(1, 2, 3));
    EXPECT_FALSE(RestoreDC(c.dc, 1)) << "no saved state is left";
    // No saved state refers to the red brush any more, so taking it out of the DC is enough to
    // make it deletable.
    SelectObject(c.dc, original);
    EXPECT_TRUE(DeleteObject(red));
}

// The same checks run for both row orders, in both directions: a pixel set through the DC is read
// from memory, and one written to memory is read through the DC.
TEST(GdiBitmaps, DibSectionBitsAreWhatDrawingSees) {
    for (bool topDown : {true, false}) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 5, topDown ? -4 : 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        HBITMAP bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        ASSERT_NE(bm, nullptr);
        auto* bits = static_cast<std::uint32_t*>(p);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bm);

        EXPECT_NE(SetPixel(dc, 2, 0, RGB(0x11, 0x22, 0x33)), CLR_INVALID);
        const int row0 = topDown ? 0 : 3; // a bottom-up section keeps its top row last
        // Pixel (2, 0) is bits[2] in a top-down section and bits[17] in a bottom-up one. Memory
        // holds 0x00RRGGBB, the reverse of the channel order in a COLORREF.
        EXPECT_EQ(bits[row0 * 5 + 2], 0x00112233u);

        bits[(topDown ? 3 : 0) * 5 + 4] = 0x00ABCDEF; // written by the caller, at the image's bottom row
        EXPECT_EQ(GetPixel(dc, 4, 3), RGB(0xAB, 0xCD, 0xEF));

        // Passing the larger DIBSECTION size returns the header along with the bitmap. The row is
        // 5 * 4 = 20 bytes, and biHeight must keep its sign, since that is where a caller can see
        // the row order.
        DIBSECTION ds{};
        ASSERT_EQ(GetObjectW(bm, sizeof ds, &ds), static_cast<int>(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmBits, p);
        EXPECT_EQ(ds.dsBm.bmWidthBytes, 20);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
        EXPECT_EQ(ds.dsBmih.biHeight, topDown ? -4 : 4);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
}

TEST(GdiBitmaps, Dib565HoldsPackedColours) {
    std::vector<std::uint8_t> storage;
    void* p = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, header565(storage, 3, 2), DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    auto* bits = static_cast<std::uint16_t*>(p); // rows of 3 pixels padded to 8 bytes, bottom-up
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    HBRUSH brush = CreateSolidBrush(RGB(255, 128, 64));
    // Three 16-bit pixels take 6 bytes, padded to 8, so a row is four elements of bits. The
    // image's top row therefore starts at bits[4], and bits[0] belongs to the bottom row, which
    // must stay 0.
    RECT top{0, 0, 3, 1};
    FillRect(dc, &top, brush);
    // 255 -> 31, 128 -> 32, 64 -> 8; the top row is the second row in memory.
    EXPECT_EQ(bits[4 + 0], 0xFC08);
    EXPECT_EQ(bits[4 + 2], 0xFC08);
    EXPECT_EQ(bits[0], 0x0000);
    // Reading widens the stored values by repeating their top bits: green 32 becomes 128 + 2 = 130
    // and blue 8 becomes 64 + 2 = 66.
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 130, 66)) << "reads show 565 precision";

    bits[1] = 0x001F; // pure blue written by the caller into the bottom row
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 255));

    BITMAP b{};
    ASSERT_EQ(GetObjectW(bm, sizeof b, &b), static_cast<int>(sizeof b));
    EXPECT_EQ(b.bmBitsPixel, 16);
    EXPECT_EQ(b.bmWidthBytes, 8);
    SelectObject(dc, old);
    DeleteObject(brush);
    DeleteDC(dc);
    DeleteObject(bm);
}

TEST(GdiBitmaps, CompatibleBitmapsTakeTheDeviceFormat) {
    // Without a DC the bitmap takes the screen's 16-bit format. bmBits is null because, unlike a
    // DIB section, it gives the caller no pointer to its pixels.
    HBITMAP device = CreateCompatibleBitmap(nullptr, 4, 4);
    BITMAP b{};
    ASSERT_EQ(GetObjectW(device, sizeof b, &b), static_cast<int>(sizeof b));
    EXPECT_EQ(b.bmBitsPixel, 16);
    EXPECT_EQ(b.bmBits, nullptr);

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(dc, 4, 4);
    GetObjectW(mono, sizeof b, &b);
    EXPECT_EQ(b.bmBitsPixel, 1) << "a fresh memory DC holds a monochrome bitmap";

    // CreateCompatibleBitmap follows the bitmap selected in the DC at that moment. With the 16-bit
    // one selected, the same DC that gave a monochrome bitmap now gives a 16-bit one.
    HGDIOBJ old = SelectObject(dc, device);
    SetPixel(dc, 0, 0, RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x10, 0x34, 0x52));
    HBITMAP second = CreateCompatibleBitmap(dc, 2, 2);
    GetObjectW(second, sizeof b, &b);
    EXPECT_EQ(b.bmBitsPixel, 16);
    SelectObject(dc, old);

    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::uint32_t out[16] = {};
    // The bitmap was deselected before this call. The negative height asks for top-down rows, so
    // out[0] is the top-left pixel, and it shows the colour as reduced to 565. The return value is
    // the number of rows copied.
    EXPECT_EQ(GetDIBits(dc, device, 0, 4, out, &info, DIB_RGB_COLORS), 4);
    EXPECT_EQ(out[0] & 0x00FFFFFF, 0x00103452u);
    for (HBITMAP h : {device, mono, second})
        DeleteObject(h);
    DeleteDC(dc);
}

TEST(GdiBitmaps, CreateBitmapReadsWordAlignedRows) {
    const std::uint8_t monoBits[] = {0xA0, 0x00, 0x40, 0x00}; // 3 x 2: "#.#" / ".#."
    HBITMAP mono = CreateBitmap(3, 2, 1, 1, monoBits);
    // Rows go from top to bottom here, unlike in a DIB with positive height, so the third value is
    // the left pixel of the second row.
    const std::uint16_t rgb[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    HBITMAP colour = CreateBitmap(2, 2, 1, 16, rgb);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, mono);
    // In the monochrome bitmap 1 bits read as white and 0 bits as black. Each row takes two bytes
    // although three pixels need only three bits; without the padding the second row would be read
    // from the wrong byte.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    SelectObject(dc, colour);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(mono);
    DeleteObject(colour);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr);
}

TEST(GdiBitmaps, SetDIBitsConvertsStoredFormats) {
    struct Case {
        const char* what;
        WORD bpp;
        DWORD compression;
        std::vector<DWORD> table;       // colour table or bit-field masks after the header
        std::vector<std::uint8_t> rows; // two rows of 2 pixels, bottom-up, DWORD-aligned
    };
    // Table entries are 0x00RRGGBB: index 0 is blue, 1 red, 2 green. In the 4-bit case the high
    // half of a byte is the left pixel, so 0x20 is green, blue. The 16-bit values are
    // little-endian (0xE0, 0x03 is 0x03E0, green in 555), and the 24-bit pixels are stored blue,
    // green, red with two bytes of padding per row.
    const Case cases[] = {
        {"4-bit", 4, BI_RGB, {0x000000FF, 0x00FF0000, 0x0000FF00}, {0x20, 0, 0, 0, 0x10, 0, 0, 0}},
        {"8-bit", 8, BI_RGB, {0x000000FF, 0x00FF0000, 0x0000FF00}, {2, 0, 0, 0, 1, 0, 0, 0}},
        {"16-bit 555", 16, BI_RGB, {}, {0xE0, 0x03, 0x1F, 0x00, 0x00, 0x7C, 0x1F, 0x00}},
        {"16-bit 565 fields",
         16,
         BI_BITFIELDS,
         {0xF800, 0x07E0, 0x001F},
         {0xE0, 0x07, 0x1F, 0x00, 0x00, 0xF8, 0x1F, 0x00}},
        {"24-bit", 24, BI_RGB, {}, {0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}},
    };
    // Every case holds: top row red, blue; bottom row green, blue.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> storage(sizeof(BITMAPINFOHEADER) + 4 * c.table.size());
        auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
        info->bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, c.bpp, c.compression, 0, 0, 0, 0, 0};
        // With biClrUsed 0 a palette counts as full, 16 or 256 entries, and the conversion would
        // read past the three that are stored here.
        if (c.bpp <= 8)
            info->bmiHeader.biClrUsed = static_cast<DWORD>(c.table.size());
        // The data pointer of an empty vector may be null, which memcpy does not allow even for a
        // length of 0.
        if (!c.table.empty())
            std::memcpy(storage.data() + sizeof(BITMAPINFOHEADER), c.table.data(), 4 * c.table.size());
        HBITMAP bm = CreateCompatibleBitmap(nullptr, 2, 2);
        ASSERT_EQ(SetDIBits(nullptr, bm, 0, 2, c.rows.data(), info, DIB_RGB_COLORS), 2) << c.what;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bm);
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0)) << c.what;
        EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255)) << c.what;
        EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 255, 0)) << c.what;
        EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 255)) << c.what;
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
}

TEST(GdiBitmaps, BadDibHeadersAreRefused) {
    struct Case {
        const char* what;
        LONG w, h;
        WORD bpp;
        DWORD compression;
        DWORD masks[3];
    };
    // A section takes fewer formats than SetDIBits: 24-bit pixels and plain 16-bit ones, which
    // mean 555, are refused here but converted there. The absurd size would need 2^42 bytes, more
    // than 32-bit arithmetic can hold.
    const Case cases[] = {
        {"zero width", 0, 4, 32, BI_RGB, {}},
        {"zero height", 4, 0, 32, BI_RGB, {}},
        {"absurd size", 1 << 20, 1 << 20, 32, BI_RGB, {}},
        {"24 bits", 4, 4, 24, BI_RGB, {}},
        {"swapped 32-bit masks", 4, 4, 32, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}},
        {"555 masks", 4, 4, 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
        {"16 bits without masks", 4, 4, 16, BI_RGB, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> storage(sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD));
        auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
        info->bmiHeader = {sizeof(BITMAPINFOHEADER), c.w, c.h, 1, c.bpp, c.compression, 0, 0, 0, 0, 0};
        std::memcpy(storage.data() + sizeof(BITMAPINFOHEADER), c.masks, sizeof c.masks);
        // The pointer starts out non-null so that the check proves that a failed call resets it.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
    }
    void* bits = nullptr;
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);

    // A version 5 header (124 bytes) holds its masks inside, at the same place; an unknown size is refused.
    std::vector<std::uint8_t> v5(124 + 16, 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(v5.data());
    info->bmiHeader = {124, 2, -2, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    // Offset 40 is directly behind the fields that BITMAPINFOHEADER shares with the longer header,
    // so the masks lie where they would follow a short one.
    std::memcpy(v5.data() + 40, masks, sizeof masks);
    HBITMAP ok = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_NE(ok, nullptr);
    DeleteObject(ok);
    // The buffer has 140 bytes. Taking this size as the offset of the masks or colour table would
    // read far outside it, so both calls must reject the header.
    info->bmiHeader.biSize = 0x7FFFFFFF;
    EXPECT_EQ(CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    HBITMAP target = CreateBitmap(2, 2, 1, 32, nullptr);
    EXPECT_EQ(SetDIBits(nullptr, target, 0, 2, v5.data(), info, DIB_RGB_COLORS), 0);
    DeleteObject(target);
}

TEST(GdiDevice, CapsAndSystemColours) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 240);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 320);
    DeleteDC(dc);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    // The flag bit may be combined with an index and has to be removed before the lookup. An index
    // outside the table, such as -3 below, gives 0.
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT | SYS_COLOR_INDEX_FLAG), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(-3), 0u);
    // System brushes behave like stock objects: DeleteObject returns success and the handle stays
    // usable.
    HBRUSH sys = GetSysColorBrush(COLOR_HIGHLIGHT);
    LOGBRUSH lb{};
    GetObjectW(sys, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_TRUE(DeleteObject(sys));
    EXPECT_EQ(GetObjectW(sys, sizeof lb, &lb), static_cast<int>(sizeof lb))
        << "system brushes are never deleted";
}

TEST(GdiRects, Helpers) {
    struct Case {
        RECT a, b;
        BOOL intersects;
        RECT intersection, uni;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, TRUE, {5, 5, 10, 10}, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}, {0, 0, 20, 10}}, // touching edges only
        {{0, 0, 10, 10}, {3, 3, 3, 8}, FALSE, {0, 0, 0, 0}, {0, 0, 10, 10}},    // empty b is ignored by union
    };
    for (const Case& c : cases) {
        // The non-zero start value shows that IntersectRect writes an empty rectangle when it
        // returns FALSE, as in the second and third cases.
        RECT out{1, 1, 1, 1};
        EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.intersects);
        EXPECT_TRUE(EqualRect(&out, &c.intersection));
        EXPECT_TRUE(UnionRect(&out, &c.a, &c.b));
        EXPECT_TRUE(EqualRect(&out, &c.uni));
    }
    RECT r{0, 0, 4, 4};
    EXPECT_TRUE(PtInRect(&r, POINT{3, 3}));
    EXPECT_FALSE(PtInRect(&r, POINT{4, 3})) << "the right edge is outside";
    // Inflating by (1, 2) gives {-1, -2, 5, 6}, and moving by 10 to the right gives {9, -2, 15,
    // 6}.
    InflateRect(&r, 1, 2);
    OffsetRect(&r, 10, 0);
    RECT expect{9, -2, 15, 6};
    EXPECT_TRUE(EqualRect(&r, &expect));
    // One collapsed side is enough: the width is 0 although the height is 4. A null pointer counts
    // as empty too.
    RECT flat{5, 5, 5, 9};
    EXPECT_TRUE(IsRectEmpty(&flat));
    EXPECT_TRUE(IsRectEmpty(nullptr));
}
