// Fonts and text, checked by metrics, extents and the boxes of inked pixels (glyph shapes differ between
// machines).
#include "canvas.h"

#include <string>

using tess_test::Canvas;

namespace {

// Each test draws or measures text on a small in-memory canvas and checks the result against
// independently measured extents or against a second canvas drawn another way. TextCanvas creates
// its font through makeFont and keeps it selected in the canvas's dc, so extent() and the drawing
// calls share the same font. Pixel checks take white as the background, so a test that draws again
// clears to white first, or the earlier ink would count too.
HFONT makeFont(LONG height, LONG weight = FW_NORMAL, const char16_t* face = u"Tahoma") {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = FF_SWISS;
    std::u16string f(face);
    // Copies no terminator: the zeroed lf supplies it, so a face name may have at most 31 units.
    std::copy(f.begin(), f.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

struct TextCanvas : Canvas {
    // The base class comes first, so dc exists by the time the body selects the font into it.
    TextCanvas(int w, int h, LONG height = -12) : Canvas(w, h), font(makeFont(height)) {
        old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
    }
    // Runs before the Canvas destructor, while dc still exists. The font is deselected first
    // because GDI must not delete a font that is still selected.
    ~TextCanvas() {
        SelectObject(dc, old);
        DeleteObject(font);
    }
    // Measures with whatever font is selected in dc at the moment, which need not be the member
    // font.
    SIZE extent(const std::u16string& s) {
        SIZE sz{};
        GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &sz);
        return sz;
    }
    HFONT font;
    HGDIOBJ old;
};

// Right and bottom are exclusive edges, so boxes that share an edge still count as within.
bool within(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

TEST(GdiFonts, HeightsAndMetrics) {
    TextCanvas c(10, 10);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12) << "a negative height is the character height";
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_GT(tm.tmAveCharWidth, 0);

    HFONT cell = makeFont(20);
    HGDIOBJ prev = SelectObject(c.dc, cell);
    GetTextMetricsW(c.dc, &tm);
    EXPECT_EQ(tm.tmHeight, 20) << "a positive height is the cell height";

    HFONT bold = makeFont(-12, FW_BOLD, u"MS Shell Dlg");
    SelectObject(c.dc, bold);
    GetTextMetricsW(c.dc, &tm);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    const SIZE boldSize = c.extent(u"Device Info");
    // Brings back the canvas's 12-pixel font, so the next extent is the normal-weight width, and
    // leaves cell and bold free to be deleted.
    SelectObject(c.dc, prev);
    EXPECT_GT(boldSize.cx, c.extent(u"Device Info").cx);

    LOGFONTW back{};
    ASSERT_EQ(GetObjectW(bold, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    EXPECT_EQ(std::u16string(back.lfFaceName), u"MS Shell Dlg");
    DeleteObject(cell);
    DeleteObject(bold);
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

TEST(GdiText, ExtentsAndFit) {
    TextCanvas c(10, 10);
    const std::u16string s = u"File Explorer";
    int dx[13] = {};
    int fit = -1;
    SIZE sz{};
    const SIZE whole = c.extent(s);
    // The limit of half the width affects only fit; dx and sz are expected to cover all 13 units
    // regardless.
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, s.data(), 13, whole.cx / 2, &fit, dx, &sz));
    EXPECT_EQ(sz.cx, whole.cx);
    EXPECT_EQ(dx[12], whole.cx) << "the extent after each unit";
    for (int i = 1; i < 13; ++i)
        EXPECT_GE(dx[i], dx[i - 1]);
    // Guards the index fit - 1 below. With fit = 5, dx[4] is the last extent within the limit and
    // dx[5] the first beyond it.
    ASSERT_GT(fit, 0);
    EXPECT_LE(dx[fit - 1], whole.cx / 2);
    EXPECT_GT(dx[fit], whole.cx / 2);
    EXPECT_EQ(c.extent(u"File").cx + c.extent(u" Explorer").cx, whole.cx) << "no kerning, as the platform";
    EXPECT_FALSE(GetTextExtentPoint32W(c.dc, s.data(), -1, &sz));
}

TEST(GdiText, RightBottomPlacesTheTextBoxInTheCorner) {
    TextCanvas c(120, 40);
    const SIZE sz = c.extent(u"Caption:");
    RECT r{10, 5, 100, 35};
    const int ret = DrawTextW(c.dc, u"Caption:", -1, &r, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT);
    EXPECT_EQ(ret, 30) << "offset from the top to the text's bottom";
    const RECT ink = c.ink(RGB(255, 255, 255));
    // Measured back from the bottom right corner: a text of 50 by 14 gives the box 50, 21, 100,
    // 35.
    const RECT box{100 - sz.cx, 35 - sz.cy, 100, 35};
    EXPECT_TRUE(within(ink, box)) << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
    EXPECT_GE(ink.right, 100 - 2) << "the last glyph ends at the right edge";
    EXPECT_GE(ink.bottom, 35 - sz.cy / 2) << "the text sits on the bottom";

    c.clear(RGB(255, 255, 255));
    RECT centred{0, 0, 120, 40};
    DrawTextW(c.dc, u"Caption:", -1, &centred, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const RECT mid = c.ink(RGB(255, 255, 255));
    // The extra pixel allows for halving an odd difference: a width of 45 starts at 37 or 38 and
    // so ends at 82 or 83.
    EXPECT_TRUE(
        within(mid, RECT{(120 - sz.cx) / 2, (40 - sz.cy) / 2, (120 + sz.cx) / 2 + 1, (40 + sz.cy) / 2 + 1}));
}

TEST(GdiText, EndEllipsisFitsAndEndsWithDots) {
    TextCanvas c(200, 20), expected(200, 20);
    const std::u16string s = u"Someone With A Very Long Name";
    RECT r{4, 0, 84, 20};
    DrawTextW(c.dc, s.data(), -1, &r, DT_END_ELLIPSIS);
    const RECT ink = c.ink(RGB(255, 255, 255));
    EXPECT_TRUE(within(ink, r));

    // The same picture as the longest start of the text that fits with "..." after it.
    int dx[64] = {};
    SIZE sz{};
    const int dots = c.extent(u"...").cx;
    // With no fit pointer the maximum of 0 limits nothing, and dx receives the extents of the
    // whole text.
    GetTextExtentExPointW(c.dc, s.data(), static_cast<int>(s.size()), 0, nullptr, dx, &sz);
    int keep = 0;
    // dx[keep] is the width of the first keep + 1 units, so the loop ends with keep as the count
    // that fits. The 80 is the width of r, 84 - 4.
    while (keep < static_cast<int>(s.size()) && dx[keep] + dots <= 80)
        ++keep;
    ASSERT_GT(keep, 0);
    const std::u16string shortened = s.substr(0, keep) + u"...";
    // Same left edge as r but room to spare, so the expected picture is not cut at the right.
    RECT wide{4, 0, 200, 20};
    DrawTextW(expected.dc, shortened.data(), -1, &wide, 0);
    // Compares every pixel, so position and colour must match as well as the shortened text.
    EXPECT_EQ(std::vector<std::uint32_t>(c.bits, c.bits + 200 * 20),
              std::vector<std::uint32_t>(expected.bits, expected.bits + 200 * 20));

    // Short text is left alone.
    c.clear(RGB(255, 255, 255));
    expected.clear(RGB(255, 255, 255));
    DrawTextW(c.dc, u"Ann", -1, &r, DT_END_ELLIPSIS);
    DrawTextW(expected.dc, u"Ann", -1, &r, 0);
    EXPECT_EQ(std::vector<std::uint32_t>(c.bits, c.bits + 200 * 20),
              std::vector<std::uint32_t>(expected.bits, expected.bits + 200 * 20));
}

TEST(GdiText, LinesBreakAtCrLfAndVcenterNeedsSingleLine) {
    TextCanvas c(100, 60);
    TEXTMETRICW tm{};
    GetTextMetricsW(c.dc, &tm);
    RECT calc{0, 0, 100, 60};
    // Two lines, not three: the CR and LF together make one break.
    EXPECT_EQ(DrawTextW(c.dc, u"Smith, Ann\r\n555 1234", -1, &calc, DT_CALCRECT), 2 * tm.tmHeight);
    EXPECT_EQ(calc.bottom, 2 * tm.tmHeight);
    EXPECT_EQ(calc.right, std::max(c.extent(u"Smith, Ann").cx, c.extent(u"555 1234").cx));
    EXPECT_EQ(c.ink(RGB(255, 255, 255)).right, 0) << "DT_CALCRECT draws nothing";

    RECT r{0, 0, 100, 60};
    // Centring would show: with a line height of 14, two lines would start at (60 - 28) / 2 = 16,
    // well below the limit of 7 checked here.
    DrawTextW(c.dc, u"Smith, Ann\r\n555 1234", -1, &r, DT_VCENTER);
    RECT ink = c.ink(RGB(255, 255, 255));
    EXPECT_LT(ink.top, tm.tmHeight / 2) << "without DT_SINGLELINE the text stays at the top";
    EXPECT_GT(ink.bottom, tm.tmHeight) << "a second line";
    EXPECT_LE(ink.bottom, 2 * tm.tmHeight);

    TextCanvas w(60, 80);
    // Wide enough for "one two" with 2 pixels spare, but not for "three", which must wrap. Both
    // canvases use the same font height, so tm from c applies to w.
    RECT wrap{0, 0, w.extent(u"one two").cx + 2, 80};
    EXPECT_EQ(DrawTextW(w.dc, u"one two three", -1, &wrap, DT_WORDBREAK | DT_CALCRECT), 2 * tm.tmHeight);
}

TEST(GdiText, PrefixUnderlinesUnlessNoPrefix) {
    TextCanvas c(100, 30);
    TEXTMETRICW tm{};
    GetTextMetricsW(c.dc, &tm);
    RECT calc{0, 0, 100, 30};
    DrawTextW(c.dc, u"&File", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(calc.right, c.extent(u"File").cx);
    // DT_CALCRECT overwrote the rectangle with the measured size, so it is reset before each
    // measurement.
    calc = {0, 0, 100, 30};
    DrawTextW(c.dc, u"&File", -1, &calc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(calc.right, c.extent(u"&File").cx);
    calc = {0, 0, 100, 30};
    DrawTextW(c.dc, u"A&&B", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(calc.right, c.extent(u"A&B").cx);

    // "F" has no descender: ink below the baseline under it is the underline.
    RECT r{0, 0, 100, 30};
    const int fWidth = c.extent(u"F").cx;
    // Scans the descent rows, from tmAscent up to but not including tmHeight, in columns x0 to x1
    // - 1.
    auto inkBelowBaseline = [&](int x0, int x1) {
        for (int y = tm.tmAscent; y < tm.tmHeight; ++y)
            for (int x = x0; x < x1; ++x)
                if (c.at(x, y) != 0xFFFFFF)
                    return true;
        return false;
    };
    DrawTextW(c.dc, u"&File", -1, &r, DT_SINGLELINE);
    EXPECT_TRUE(inkBelowBaseline(0, fWidth));
    // Skips one pixel after "F", where the end of its underline might spill over; "ile" has no
    // descenders to be mistaken for a line.
    EXPECT_FALSE(inkBelowBaseline(fWidth + 1, c.extent(u"File").cx)) << "only the marked letter";
    c.clear(RGB(255, 255, 255));
    DrawTextW(c.dc, u"&File", -1, &r, DT_SINGLELINE | DT_HIDEPREFIX);
    EXPECT_FALSE(inkBelowBaseline(0, fWidth));
}

TEST(GdiText, ColoursAndBackgroundModes) {
    TextCanvas c(60, 20);
    SetTextColor(c.dc, RGB(0, 0, 255));
    RECT r{0, 0, 60, 20};
    DrawTextW(c.dc, u"WWW", -1, &r, DT_SINGLELINE);
    bool solid = false;
    for (int i = 0; i < 60 * 20; ++i) {
        // Pixels hold red in the high byte, the reverse of a COLORREF: RGB(0, 0, 255) is 0xFF0000
        // as a COLORREF but 0x0000FF here. The mask drops the unused top byte.
        const std::uint32_t p = c.bits[i] & 0xFFFFFF;
        // Coverage mixes the text colour into white: red and green fall together, blue stays.
        EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF);
        EXPECT_EQ(p & 0xFF, 0xFFu);
        solid = solid || p == 0x0000FF;
    }
    EXPECT_TRUE(solid) << "fully covered pixels have the text colour exactly";

    c.clear(RGB(255, 255, 255));
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, RGB(255, 0, 0));
    const SIZE sz = c.extent(u"ab");
    DrawTextW(c.dc, u"ab", -1, &r, DT_SINGLELINE);
    EXPECT_EQ(c.at(0, 0), 0xFF0000u) << "the opaque mode fills the text cell";
    // The last pixel inside the cell; the next column, sz.cx, must stay white because the extent
    // is exclusive.
    EXPECT_EQ(c.at(sz.cx - 1, sz.cy - 1), 0xFF0000u);
    EXPECT_EQ(c.at(sz.cx, 0), 0xFFFFFFu);
    // 7 is no valid mode, and 0 reports the failure.
    EXPECT_EQ(SetBkMode(c.dc, 7), 0);

    c.clear(RGB(255, 255, 255));
    RECT cell{2, 2, 30, 12};
    // The text starts at 0, 0, outside the cell, so any ink above or left of 2, 2 would widen the
    // box and fail the comparison.
    ASSERT_TRUE(ExtTextOutW(c.dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &cell, u"x", 1, nullptr));
    const RECT ink = c.ink(RGB(255, 255, 255));
    EXPECT_TRUE(EqualRect(&ink, &cell)) << "ETO_OPAQUE fills the rectangle, ETO_CLIPPED keeps the text in it";
}
