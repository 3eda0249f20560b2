// Pixel-exact drawing: gradients, blends, outlines, lines, focus rectangles, blits and clipping.
#include "canvas.h"

#include "os/gdi/surface.h"

using tess_test::Canvas;

namespace {

// These are pixel values as Canvas::at returns them, 0x00RRGGBB with the top byte masked off. A
// COLORREF has red in its low byte, so Canvas::pixelOf must convert one before it is compared with
// a pixel. Black, white and grey read the same in both orders.
constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kGrey = 0x808080;

// Any colour other than the three expected ones becomes '?', so a stray or blended pixel shows up
// in the picture comparisons instead of passing for a neighbour.
char shade(std::uint32_t p) {
    switch (p) {
    case kBlack:
        return '#';
    case kWhite:
        return '.';
    case kGrey:
        return 'g';
    default:
        return '?';
    }
}

// TRIVERTEX channels are 16 bits wide with the 8-bit value in the high byte, so 18 becomes 0x1200.
// The shift promotes to int, hence the casts: braces refuse a narrowing conversion.
TRIVERTEX vertex(LONG x, LONG y, COLORREF c) {
    return {x,
            y,
            static_cast<COLOR16>(GetRValue(c) << 8),
            static_cast<COLOR16>(GetGValue(c) << 8),
            static_cast<COLOR16>(GetBValue(c) << 8),
            0};
}

} // namespace

// The rectangle from (1, 1) to (5, 8) covers rows 1 to 7. Both end rows must carry their vertex
// colour exactly, so the colour runs over six steps between seven rows, not over the height of
// seven.
TEST(GdiGradient, FirstAndLastLinesAreTheVertexColoursExactly) {
    Canvas c(6, 9);
    const COLORREF top = RGB(18, 137, 229), bottom = RGB(17, 92, 194);
    TRIVERTEX v[2] = {vertex(1, 1, top), vertex(5, 8, bottom)};
    GRADIENT_RECT g{0, 1};
    ASSERT_TRUE(GradientFill(c.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V));
    for (int x = 1; x < 5; ++x) {
        EXPECT_EQ(c.at(x, 1), Canvas::pixelOf(top));
        EXPECT_EQ(c.at(x, 7), Canvas::pixelOf(bottom));
    }
    // Green goes from 137 to 92 in six steps, about 7.5 a row, so neighbouring rows differ by at
    // least one even after rounding. Red falls by just 1 in all and could not be tested this way.
    for (int y = 2; y < 7; ++y) { // green falls steadily in between
        EXPECT_LT(c.at(1, y) & 0xFF00, c.at(1, y - 1) & 0xFF00);
        EXPECT_GT(c.at(1, y) & 0xFF00, c.at(1, 7) & 0xFF00);
    }
    EXPECT_EQ(c.at(0, 1), kWhite);
    EXPECT_EQ(c.at(5, 1), kWhite);
    EXPECT_EQ(c.at(1, 8), kWhite) << "the bottom edge is exclusive";

    // Horizontal mode, red to blue, vertices given lower-right first.
    Canvas h(5, 2);
    TRIVERTEX hv[2] = {vertex(5, 2, RGB(0, 0, 255)), vertex(0, 0, RGB(255, 0, 0))};
    // The first index names the upper-left vertex and the second the lower-right one, so {1, 0}
    // puts the swapped array back in order: red at column 0, blue at column 4. Column 2 is
    // halfway, where both channels are 127.5 and come out as 0x7F.
    GRADIENT_RECT hg{1, 0};
    ASSERT_TRUE(GradientFill(h.dc, hv, 2, &hg, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(h.at(0, 1), 0xFF0000u);
    EXPECT_EQ(h.at(4, 0), 0x0000FFu);
    EXPECT_EQ(h.at(2, 0), 0x7F007Fu);

    // Index 7 lies beyond the two vertices passed in, so the call has to fail before it looks the
    // vertex up. The triangle mode is refused although its vertices and mesh pointer are usable.
    GRADIENT_RECT bad{0, 7};
    EXPECT_FALSE(GradientFill(c.dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_V));
    EXPECT_FALSE(GradientFill(c.dc, v, 2, &g, 1, GRADIENT_FILL_TRIANGLE));
}

TEST(GdiAlphaBlend, ConstantAlphaRounding) {
    struct Case {
        COLORREF src, dst;
        BYTE alpha;
        std::uint32_t expected;
    };
    // Each channel is (source * alpha + destination * (255 - alpha)) / 255. For light grey over
    // white that is (192 * 128 + 255 * 127) / 255 = 56961 / 255 = 223.4, giving 0xDF. Alpha 255
    // must give the source exactly and alpha 0 the destination.
    const Case cases[] = {
        {RGB(0, 0, 0), RGB(255, 255, 255), 128, 0x7F7F7F}, // the scroll indicator over white
        {RGB(255, 255, 255), RGB(0, 0, 0), 128, 0x808080},
        {RGB(192, 192, 192), RGB(255, 255, 255), 128, 0xDFDFDF}, // light grey track: 223.4 -> 223
        {RGB(128, 128, 128), RGB(255, 255, 255), 128, 0xBFBFBF}, // grey thumb: 191.25 -> 191
        {RGB(10, 20, 30), RGB(200, 100, 50), 255, 0x0A141E},
        {RGB(10, 20, 30), RGB(200, 100, 50), 0, 0xC86432},
    };
    for (const Case& k : cases) {
        // Canvas fills leave the top byte of every pixel 0. With the last BLENDFUNCTION field 0
        // that byte must be ignored; read as alpha, it would make the whole source transparent.
        // The blend covers (1, 1) to (2, 2), so (0, 0) and (3, 3) are the untouched neighbours.
        Canvas src(2, 2, k.src), dst(4, 4, k.dst);
        BLENDFUNCTION bf{AC_SRC_OVER, 0, k.alpha, 0};
        ASSERT_TRUE(AlphaBlend(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, 2, 2, bf));
        EXPECT_EQ(dst.at(1, 1), k.expected) << int(k.alpha);
        EXPECT_EQ(dst.at(2, 2), k.expected);
        EXPECT_EQ(dst.at(0, 0), Canvas::pixelOf(k.dst));
        EXPECT_EQ(dst.at(3, 3), Canvas::pixelOf(k.dst));
    }
}

TEST(GdiAlphaBlend, PerPixelPremultipliedAlpha) {
    Canvas src(3, 1), dst(3, 1, RGB(255, 255, 255));
    src.bits[0] = 0x80000000; // black at alpha 128
    src.bits[1] = 0x00000000; // fully transparent
    src.bits[2] = 0xFF102030; // opaque
    // The colour channels are already multiplied by their alpha, so the result is source +
    // destination * (255 - alpha) / 255. Black at alpha 128 over white gives 0 + 127 = 0x7F. The
    // constant alpha of 255 leaves the per-pixel values unscaled.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, 3, 1, bf));
    EXPECT_EQ(dst.at(0, 0), 0x7F7F7Fu);
    EXPECT_EQ(dst.at(1, 0), kWhite);
    EXPECT_EQ(dst.at(2, 0), 0x102030u);

    // Columns 1 to 3 are asked of a source that ends at column 2. AlphaBlend refuses this
    // outright, whereas BitBlt copies the part that exists, as SourceBoundsOverlapAndMonochrome
    // shows.
    BLENDFUNCTION bad{AC_SRC_OVER, 0, 128, 0};
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 3, 1, src.dc, 1, 0, 3, 1, bad)) << "source beyond the bitmap";
    BLENDFUNCTION badOp{1, 0, 128, 0};
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, 3, 1, badOp));
}

TEST(GdiShapes, RoundRectOutlineWithSmallCorners) {
    // The scroll indicator's thumb: grey inside, default black pen, a 4 x 4 corner ellipse.
    Canvas c(10, 9);
    SelectObject(c.dc, GetStockObject(GRAY_BRUSH));
    // Right and bottom are exclusive, so the outline runs along columns 1 and 8 and rows 1 and 7.
    // A 4 x 4 ellipse takes exactly one pixel off each corner.
    ASSERT_TRUE(RoundRect(c.dc, 1, 1, 9, 8, 4, 4));
    const std::vector<std::string> expected = {
        "..........", //
        "..######..", //
        ".#gggggg#.", //
        ".#gggggg#.", //
        ".#gggggg#.", //
        ".#gggggg#.", //
        ".#gggggg#.", //
        "..######..", //
        "..........", //
    };
    EXPECT_EQ(c.picture({0, 0, 10, 9}, shade), expected);

    Canvas e(8, 8);
    SelectObject(e.dc, GetStockObject(NULL_BRUSH));
    // With a corner ellipse as large as the box no straight edge is forced and the figure becomes
    // a circle. The null brush must leave the inside white, which shade prints as '.'.
    ASSERT_TRUE(RoundRect(e.dc, 0, 0, 8, 8, 8, 8));
    const std::vector<std::string> circle = {
        "..####..", //
        ".#....#.", //
        "#......#", //
        "#......#", //
        "#......#", //
        "#......#", //
        ".#....#.", //
        "..####..", //
    };
    EXPECT_EQ(e.picture({0, 0, 8, 8}, shade), circle);
}

TEST(GdiShapes, RectangleAndThePenRules) {
    Canvas c(6, 5);
    SelectObject(c.dc, GetStockObject(GRAY_BRUSH));
    ASSERT_TRUE(Rectangle(c.dc, 0, 0, 5, 4));
    EXPECT_EQ(c.picture({0, 0, 6, 5}, shade),
              (std::vector<std::string>{"#####.", "#ggg#.", "#ggg#.", "#####.", "......"}));

    c.clear(RGB(255, 255, 255));
    // Without a pen the right and bottom outline positions are not filled either: the box of 5 x 4
    // yields 4 x 3 brush pixels.
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    Rectangle(c.dc, 0, 0, 5, 4);
    EXPECT_EQ(c.picture({0, 0, 6, 5}, shade),
              (std::vector<std::string>{"gggg..", "gggg..", "gggg..", "......", "......"}))
        << "the null pen makes the figure one pixel smaller";

    // A two-pixel pen is centred on the outline path: one pixel out, one in.
    Canvas w(8, 8);
    // The path of this box runs along coordinates 2 and 6, the right and bottom edges being
    // exclusive. The pen covers each of them and the one before, so columns 1 and 2 and columns 5
    // and 6 turn black.
    HPEN wide = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    SelectObject(w.dc, wide);
    SelectObject(w.dc, GetStockObject(NULL_BRUSH));
    Rectangle(w.dc, 2, 2, 7, 7);
    EXPECT_EQ(w.picture({0, 0, 8, 8}, shade),
              (std::vector<std::string>{"........", ".######.", ".######.", ".##..##.", ".##..##.",
                                        ".######.", ".######.", "........"}));
    // A pen that is still selected cannot be deleted, so a stock pen takes its place first.
    SelectObject(w.dc, GetStockObject(BLACK_PEN));
    DeleteObject(wide);
}

TEST(GdiShapes, LinesLeaveOutTheirLastPixel) {
    Canvas c(6, 4);
    POINT previous{};
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 5, 0);
    MoveToEx(c.dc, 0, 1, &previous);
    EXPECT_EQ(previous.x, 5) << "LineTo moves the current position";
    // The line falls 2 rows over 3 columns, through y = 1, 1.67 and 2.33, which round to rows 1, 2
    // and 2. No value ends in .5, so the result does not depend on how ties are rounded. The end
    // point (3, 3) stays white.
    LineTo(c.dc, 3, 3); // a shallow diagonal without ties
    const POINT poly[] = {{5, 1}, {5, 3}, {3, 3}};
    // Polyline starts at its own first point, not at the current position. The corner (5, 3) is
    // drawn because the second segment begins there, while the final point (3, 3) is left out as
    // with LineTo.
    Polyline(c.dc, poly, 3);
    EXPECT_EQ(c.picture({0, 0, 6, 4}, shade),
              (std::vector<std::string>{"#####.", "#....#", ".##..#", "....##"}));

    HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ old = SelectObject(c.dc, grey);
    // The refused delete must leave the pen intact, which reading its LOGPEN back through the DC
    // confirms. Once the old pen is selected again, the delete can go ahead.
    EXPECT_FALSE(DeleteObject(grey));
    HPEN current = static_cast<HPEN>(GetCurrentObject(c.dc, OBJ_PEN));
    LOGPEN lp{};
    ASSERT_EQ(GetObjectW(current, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnWidth.x, 1);
    SelectObject(c.dc, old);
    DeleteObject(grey);
}

TEST(GdiShapes, FocusRectInvertsEveryOtherPixelAndUndoes) {
    Canvas c(6, 5);
    RECT r{0, 0, 6, 5};
    // Outline pixels whose x + y is even are inverted: (0, 0), (2, 0) and (4, 0), then (5, 1), (0,
    // 2), (5, 3). Inverting is its own opposite, so the second call has to hit the same pixels to
    // restore white.
    ASSERT_TRUE(DrawFocusRect(c.dc, &r));
    EXPECT_EQ(c.picture(r, shade),
              (std::vector<std::string>{"#.#.#.", ".....#", "#.....", ".....#", "#.#.#."}));
    DrawFocusRect(c.dc, &r);
    EXPECT_EQ(c.ink(RGB(255, 255, 255)).right, 0) << "a second call restores the pixels";
}

TEST(GdiBlit, RasterOperations) {
    struct Case {
        DWORD rop;
        std::uint32_t expected; // source 0x00F0F0 over destination 0x3C3C00, brush 0x0000FF
    };
    const Case cases[] = {
        {SRCCOPY, 0x00F0F0},   {SRCAND, 0x003000},    {SRCPAINT, 0x3CFCF0},
        {SRCINVERT, 0x3CCCF0}, {DSTINVERT, 0xC3C3FF}, {PATCOPY, 0x0000FF},
        {BLACKNESS, 0x000000}, {WHITENESS, 0xFFFFFF}, {NOTSRCCOPY, 0xFF0F0F},
    };
    // New canvases for each operation keep one result from becoming the next destination. The blit
    // is one column wide and two rows high, so (0, 1) must change and (1, 1) must not. SRCAND, for
    // instance, gives 0xF0 & 0x3C = 0x30 in green and 0 elsewhere.
    for (const Case& k : cases) {
        Canvas src(2, 2, RGB(0x00, 0xF0, 0xF0)), dst(2, 2, RGB(0x3C, 0x3C, 0x00));
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 0xFF));
        HGDIOBJ old = SelectObject(dst.dc, blue);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 2, src.dc, 0, 0, k.rop)) << std::hex << k.rop;
        EXPECT_EQ(dst.at(0, 1), k.expected) << std::hex << k.rop;
        EXPECT_EQ(dst.at(1, 1), 0x3C3C00u) << std::hex << k.rop;
        SelectObject(dst.dc, old);
        DeleteObject(blue);
    }
}

TEST(GdiBlit, SourceBoundsOverlapAndMonochrome) {
    Canvas src(3, 3, RGB(0, 0, 0)), dst(6, 6);
    // Copying a larger area than the source has (as a list's paint does) copies only the source's pixels.
    ASSERT_TRUE(BitBlt(dst.dc, 2, 2, 10, 10, src.dc, 0, 0, SRCCOPY));
    // The 3 x 3 source lands on columns and rows 2 to 4, and ink reports exclusive edges, hence 5.
    EXPECT_EQ(dst.ink(RGB(255, 255, 255)).right, 5);
    EXPECT_EQ(dst.ink(RGB(255, 255, 255)).bottom, 5);

    // Overlapping copy within one bitmap, down and right.
    Canvas c(4, 1);
    for (int i = 0; i < 4; ++i)
        c.bits[i] = static_cast<std::uint32_t>(i + 1);
    // Pixels 1 2 3 4 must become 1 1 2 3. A plain left-to-right copy would read pixels it had just
    // written and spread the 1 to the end, so the last pixel has to be 3.
    BitBlt(c.dc, 1, 0, 3, 1, c.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(c.at(1, 0), 1u);
    EXPECT_EQ(c.at(3, 0), 3u);

    // A monochrome source draws its 0 bits in the text colour and its 1 bits in the background colour.
    const std::uint8_t bits[] = {0x80, 0};
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, bits);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(monoDc, mono);
    // The colours come from the destination DC, not from the monochrome one. The byte 0x80 sets
    // the leftmost bit: pixel 0 takes the blue background and pixel 1 the red text colour.
    SetTextColor(dst.dc, RGB(255, 0, 0));
    SetBkColor(dst.dc, RGB(0, 0, 255));
    BitBlt(dst.dc, 0, 0, 2, 1, monoDc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.at(0, 0), 0x0000FFu);
    EXPECT_EQ(dst.at(1, 0), 0xFF0000u);
    SelectObject(monoDc, old);
    DeleteDC(monoDc);
    DeleteObject(mono);
}

TEST(GdiBlit, StretchAndTransparent) {
    Canvas src(2, 1), dst(4, 2);
    src.bits[0] = 0xFF0000;
    src.bits[1] = 0x00FF00;
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(dst.picture({0, 0, 4, 2},
                          [](std::uint32_t p) { return p == 0xFF0000   ? 'r'
                                                       : p == 0x00FF00 ? 'g'
                                                                       : '?'; }),
              (std::vector<std::string>{"rrgg", "rrgg"}));

    // The black background tells a skipped pixel from a copied one: the red key pixel leaves 0
    // behind, the green one is written.
    dst.clear(RGB(0, 0, 0));
    ASSERT_TRUE(TransparentBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, RGB(255, 0, 0)));
    EXPECT_EQ(dst.at(0, 0), 0u) << "the key colour is not copied";
    EXPECT_EQ(dst.at(1, 0), 0x00FF00u);
}

TEST(GdiClip, SurfaceDcTouchesNothingOutsideItsClip) {
    std::vector<std::uint32_t> pixels(20 * 20, 0x123456);
    port::gdi::Surface s{pixels.data(), 20, 20, 20};
    // A window at (4, 4) whose visible part is two pieces (a sibling covers the middle).
    HDC dc = port::gdi::createSurfaceDC(s, {4, 4}, {RECT{4, 4, 16, 8}, RECT{4, 12, 16, 16}});
    ASSERT_NE(dc, nullptr);
    // All coordinates given to this DC are relative to the window origin, and this rectangle
    // reaches past the surface on every side. The line at logical y = 6 falls on surface row 10,
    // inside the covered gap, so it must leave no mark.
    RECT all{-100, -100, 100, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    MoveToEx(dc, -5, 6, nullptr);
    LineTo(dc, 40, 6);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Ellipse(dc, -10, -10, 30, 30);
    RECT textBox{-4, 0, 30, 16};
    DrawTextW(dc, u"Clipped text", -1, &textBox, DT_SINGLELINE);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            bool inside = x >= 4 && x < 16 && ((y >= 4 && y < 8) || (y >= 12 && y < 16));
            if (!inside) {
                EXPECT_EQ(pixels[y * 20 + x], 0x123456u) << x << "," << y;
            }
        }
    RECT origin{0, 0, 1, 1};
    FillRect(dc, &origin, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(pixels[4 * 20 + 4], 0x808080u) << "logical (0, 0) lies at the origin";
    // Painting the visible area black again lets the later checks tell pixels that the narrowed
    // clip kept out from those filled grey.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    // Clip calls narrow the DC's own clip further, in logical coordinates.
    RECT box{};
    // The box is in logical coordinates and spans the gap: surface 4 to 16 becomes 0 to 12.
    // Keeping rows 0 to 3 drops the lower piece and leaves one rectangle. Excluding columns 0 to 5
    // then leaves columns 6 to 11, so surface column 10 is the first that still takes grey.
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    const RECT whole{0, 0, 12, 12};
    EXPECT_TRUE(EqualRect(&box, &whole));
    EXPECT_EQ(IntersectClipRect(dc, 0, 0, 12, 4), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(dc, 0, 0, 6, 4), SIMPLEREGION);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(pixels[5 * 20 + 9], 0x000000u) << "excluded";
    EXPECT_EQ(pixels[5 * 20 + 10], 0x808080u);
    EXPECT_EQ(pixels[13 * 20 + 10], 0x000000u) << "outside the intersected clip";
    EXPECT_EQ(IntersectClipRect(dc, 50, 50, 60, 60), NULLREGION);
    EXPECT_TRUE(port::gdi::destroySurfaceDC(dc));
    EXPECT_FALSE(port::gdi::destroySurfaceDC(dc));
}

TEST(GdiClip, ViewportOriginMovesDrawing) {
    Canvas c(6, 6);
    POINT previous{1, 1};
    // The preset {1, 1} shows that the old origin is really written. Afterwards logical (0, 0) is
    // device (2, 3) for reading as well as drawing, and logical (10, 10) is device (12, 13), off
    // the bitmap.
    SetViewportOrgEx(c.dc, 2, 3, &previous);
    EXPECT_EQ(previous.x, 0);
    RECT r{0, 0, 1, 1};
    FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.at(2, 3), kBlack);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 10, 10), CLR_INVALID);
    // FillRect accepts a system colour index + 1 in place of a brush.
    RECT r2{1, 1, 2, 2};
    FillRect(c.dc, &r2, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNSHADOW + 1)));
    EXPECT_EQ(c.at(3, 4), kGrey);
}

TEST(GdiClip, WildCoordinatesClipAway) {
    // Twice this value, 2000000000, still fits an int, so the widths passed below are valid
    // numbers. Anything that multiplies such coordinates in 32 bits would overflow.
    constexpr int kBig = 1000000000;
    Canvas c(8, 6), src(1, 1, RGB(0, 0, 255));
    auto all = [&](std::uint32_t p) {
        for (int i = 0; i < 8 * 6; ++i)
            if ((c.bits[i] & 0xFFFFFF) != p)
                return false;
        return true;
    };
    RECT huge{-kBig, -kBig, kBig, kBig};
    FillRect(c.dc, &huge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_TRUE(all(kBlack));

    ASSERT_TRUE(StretchBlt(c.dc, -kBig, -kBig, 2 * kBig, 2 * kBig, src.dc, 0, 0, 1, 1, SRCCOPY));
    EXPECT_TRUE(all(0x0000FF));
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, 0};
    // The canvas is already blue from the stretch, so it is cleared first; otherwise a blend that
    // did nothing would pass.
    c.clear(RGB(0, 0, 0));
    ASSERT_TRUE(AlphaBlend(c.dc, -kBig, 0, 2 * kBig, kBig, src.dc, 0, 0, 1, 1, bf));
    EXPECT_TRUE(all(0x0000FF));
    // The lone source pixel would land at (-kBig, -kBig), so nothing visible is expected and just
    // the success of the call is checked.
    EXPECT_TRUE(BitBlt(c.dc, -kBig, -kBig, 0x7FFFFFFF, 0x7FFFFFFF, src.dc, 0, 0, SRCCOPY));

    c.clear(RGB(255, 255, 255));
    MoveToEx(c.dc, -kBig, 1, nullptr);
    LineTo(c.dc, kBig, 1);
    EXPECT_EQ(c.picture({0, 0, 8, 3}, shade), (std::vector<std::string>{"........", "########", "........"}));

    c.clear(RGB(255, 255, 255));
    SelectObject(c.dc, GetStockObject(GRAY_BRUSH));
    Ellipse(c.dc, -kBig, -kBig, kBig, kBig);
    EXPECT_TRUE(all(kGrey)) << "the canvas lies deep inside the ellipse";
    HPEN wide = CreatePen(PS_SOLID, 0x7FFFFFFF, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, wide);
    EXPECT_TRUE(Rectangle(c.dc, 2, 2, 4, 4));
    EXPECT_TRUE(all(kBlack)) << "a pen wider than the canvas covers it";
    SelectObject(c.dc, old);
    DeleteObject(wide);

    RECT text{-kBig, -kBig, kBig - 2000, kBig - 2000}; // centred at (-1000, -1000)
    // An opaque white text background would show on the black canvas if any part of the text box
    // were drawn there by mistake.
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, RGB(255, 255, 255));
    EXPECT_GT(DrawTextW(c.dc, u"far away", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER), 0);
    EXPECT_TRUE(all(kBlack)) << "centred far outside";
    // Three such advances add up to more than 6.4 thousand million, beyond a 32-bit int. The text
    // starts at row 20, below the six rows of the canvas, so the call must succeed and change
    // nothing.
    const INT wildDx[3] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    EXPECT_TRUE(ExtTextOutW(c.dc, 0, 20, 0, nullptr, u"abc", 3, wildDx));
    RECT focus{-kBig, -kBig, kBig, kBig};
    EXPECT_TRUE(DrawFocusRect(c.dc, &focus));
    EXPECT_TRUE(all(kBlack)) << "its outline lies far outside";
}

// Every fill is one run of stores per row span, or one for whole rows of a surface without padding, done with
// the widest vector stores that the machine has. Runs of every length from every start up to the vector width
// touch exactly their pixels, where the clip splits them and where rows are padded, in 565 and 32-bit.
TEST(GdiFill, RunsOfEveryLengthAndStartTouchOnlyTheirPixels) {
    // The five pixels from kW to kStride are row padding. They belong to the buffer but not to the
    // picture, so they have to keep the background, as do rows 0 and 3 around the filled ones.
    constexpr int kW = 75, kH = 4, kStride = 80;
    constexpr std::uint32_t kBackground = 0xABCDEF, kFill = 0x123456;
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    std::vector<std::uint32_t> pixels(kStride * kH);
    // The screen seen through a window whose columns 40 to 44 a sibling covers.
    HDC dc = port::gdi::createSurfaceDC({pixels.data(), kW, kH, kStride}, {0, 0},
                                        {RECT{0, 0, 40, kH}, RECT{45, 0, kW, kH}});
    ASSERT_NE(dc, nullptr);
    for (int left = 0; left <= 17; ++left)
        for (int width = 0; left + width <= kW; ++width) {
            std::fill(pixels.begin(), pixels.end(), kBackground);
            RECT r{left, 1, left + width, 3};
            FillRect(dc, &r, brush);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kStride; ++x) {
                    // A fill from 17 of width 30, for example, ends before 47 and must set columns
                    // 17 to 39 and 45 to 46. Width 0 must set nothing.
                    const bool inside =
                        x >= left && x < left + width && y >= 1 && y < 3 && x < kW && (x < 40 || x >= 45);
                    ASSERT_EQ(pixels[y * kStride + x], inside ? kFill : kBackground)
                        << "fill from " << left << " of " << width << ", pixel " << x << "," << y;
                }
        }
    port::gdi::destroySurfaceDC(dc);

    // Memory DCs: whole rows (one run over several rows) and a part of a row, 67 pixels wide.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 67, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    struct Case {
        const char* what;
        HBITMAP bitmap;
        COLORREF fill;
    };
    // In 565 the brush colour 0x12, 0x34, 0x56 is stored as 2, 13, 10 and read back by GetPixel as
    // 0x10, 0x34, 0x52. The 32-bit section keeps it exactly.
    for (const Case& c :
         {Case{"565 compatible bitmap", CreateCompatibleBitmap(nullptr, 67, 4), RGB(0x10, 0x34, 0x52)},
          Case{"32-bit DIB section", CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0),
               RGB(0x12, 0x34, 0x56)}}) {
        SCOPED_TRACE(c.what);
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, c.bitmap);
        RECT all{0, 0, 67, 4}, rows{0, 1, 67, 3}, part{3, 0, 50, 1};
        FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        FillRect(mem, &rows, brush);
        FillRect(mem, &part, brush);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 67; ++x) {
                const bool inside = (y >= 1 && y < 3) || (y == 0 && x >= 3 && x < 50);
                ASSERT_EQ(GetPixel(mem, x, y), inside ? c.fill : RGB(255, 255, 255)) << x << "," << y;
            }
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(c.bitmap);
    }
    DeleteObject(brush);
}
