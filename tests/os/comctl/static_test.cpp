// The static control: "&" prefixes against SS_NOPREFIX, alignment, the parent's colours, icons and their
// sizes, SS_NOTIFY taps, and the dump.
#include "control_host.h"
#include "os/automation/dump.h"
#include "os/user/resources.h"

#include <string>
#include <vector>

namespace {

using namespace tess::test;
using tess_test::ControlHost;

// A 24 x 20 icon of one opaque colour.
HICON solidIcon(std::uint32_t argb) {
    std::vector<std::uint32_t> px(24 * 20, argb);
    // A 1-bit row of 24 pixels is 3 bytes, and CreateBitmap wants rows padded to a word boundary,
    // so each takes 4. The zero mask bits let the colour bitmap cover the whole icon.
    std::vector<std::uint8_t> mask(4 * 20, 0);
    HBITMAP colour = CreateBitmap(24, 20, 1, 32, px.data());
    HBITMAP maskBits = CreateBitmap(24, 20, 1, 1, mask.data());
    ICONINFO info{TRUE, 0, 0, maskBits, colour};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here. The icon itself belongs to
    // the caller, who must pass it to DestroyIcon.
    DeleteObject(colour);
    DeleteObject(maskBits);
    return icon;
}

// The bounding box of the pixels of `r` (screen) that are not `background`.
RECT ink(RECT r, COLORREF background) {
    // The box starts inside out so that the first differing pixel sets all four sides. If nothing
    // differs it stays inverted: a rectangle from 10 to 200 then gives a width of -190, not 0.
    RECT box{r.right, r.bottom, r.left, r.top};
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (ControlHost::pixel(x, y) != ControlHost::pixelOf(background)) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                // Right and bottom are exclusive, as in any RECT. A single pixel at x = 12 gives
                // left 12, right 13 and width 1.
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

using Static = ControlHost;

TEST_F(Static, PrefixMarksAMnemonicUnlessNoPrefix) {
    HWND prefixed = control(WC_STATIC, u"W&W", SS_LEFT, RECT{10, 10, 200, 30}, 1);
    HWND plain = control(WC_STATIC, u"W&W", SS_LEFT | SS_NOPREFIX, RECT{10, 40, 200, 60}, 2);
    HWND only = control(WC_STATIC, u"WW", SS_LEFT | SS_NOPREFIX, RECT{10, 70, 200, 90}, 3);
    settle();
    const COLORREF white = GetSysColor(COLOR_STATIC);
    RECT a = ink(screenRect(prefixed), white), b = ink(screenRect(plain), white),
         c = ink(screenRect(only), white);
    // The prefixed text shows "WW" with the second W underlined: as wide as "WW" and deeper than it.
    EXPECT_EQ(a.right - a.left, c.right - c.left);
    EXPECT_GT(a.bottom - a.top, c.bottom - c.top);
    // Without prefix processing the "&" is drawn.
    EXPECT_GT(b.right - b.left, c.right - c.left);
    // The prefix setting concerns drawing; the stored window text keeps its "&".
    EXPECT_EQ(textOf(plain), u"W&W");
}

TEST_F(Static, AlignmentAndTheParentsColours) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The control passes its drawing context in wParam. The text colour set on it and the brush
    // returned here decide how the control paints, while other messages are left unanswered with
    // nullopt.
    rec.watch(host, [red](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_CTLCOLORSTATIC)
            return std::nullopt;
        SetTextColor(reinterpret_cast<HDC>(w), RGB(0, 0, 255));
        return reinterpret_cast<LRESULT>(red);
    });
    HWND left = control(WC_STATIC, u"ab", SS_LEFT, RECT{10, 10, 210, 30}, 1);
    HWND right = control(WC_STATIC, u"ab", SS_RIGHT, RECT{10, 40, 210, 60}, 2);
    HWND centre = control(WC_STATIC, u"ab", SS_CENTER, RECT{10, 70, 210, 90}, 3);
    settle();
    const COLORREF background = RGB(255, 0, 0);
    RECT l = ink(screenRect(left), background), r = ink(screenRect(right), background),
         c = ink(screenRect(centre), background);
    // The 5 pixels of slack allow for the blank margin a glyph may have beside its strokes.
    EXPECT_LT(l.left, screenRect(left).left + 5);
    EXPECT_GT(r.right, screenRect(right).right - 5);
    EXPECT_NEAR((c.left + c.right) / 2, (screenRect(centre).left + screenRect(centre).right) / 2, 3);
    EXPECT_GT(countColour(screenRect(left), RGB(0, 0, 255)), 0) << "the parent's text colour";
    // The top right corner is far from the left-aligned "ab", so it shows the parent's brush and
    // no text.
    EXPECT_EQ(pixel(screenRect(left).right - 1, screenRect(left).top), pixelOf(background));

    // New text is drawn at once.
    SetWindowTextW(left, u"");
    settle();
    // No blue left means the old glyphs were erased, not just that nothing new was drawn over
    // them.
    EXPECT_EQ(countColour(screenRect(left), RGB(0, 0, 255)), 0);
    // The controls go before the brush, because the handler hands out that same brush whenever one
    // of them paints.
    DestroyWindow(left);
    DestroyWindow(right);
    DestroyWindow(centre);
    DeleteObject(red);
}

TEST_F(Static, IconsSetGetAndSizeTheControl) {
    HWND icon = control(WC_STATIC, u"", SS_ICON, RECT{10, 10, 50, 50});
    EXPECT_EQ(SendMessageW(icon, STM_GETICON, 0, 0), 0);
    HICON red = solidIcon(0xFFFF0000), blue = solidIcon(0xFF0000FF);
    // STM_SETICON returns the icon it replaces, which is 0 the first time.
    EXPECT_EQ(SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(red), 0), 0);
    EXPECT_EQ(SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(red));
    settle();
    // The control was created 40 x 40 and has taken the icon's size of 24 x 20 by now. A full
    // count of 480 red pixels then shows that the icon covers it completely.
    RECT r = screenRect(icon);
    EXPECT_EQ(r.right - r.left, 24);
    EXPECT_EQ(r.bottom - r.top, 20);
    EXPECT_EQ(countColour(r, RGB(255, 0, 0)), 24 * 20);
    EXPECT_EQ(SendMessageW(icon, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(blue)),
              reinterpret_cast<LRESULT>(red));
    EXPECT_EQ(SendMessageW(icon, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(blue));
    // A bitmap is refused by an SS_ICON control. The blue icon must survive the attempt, which the
    // pixel count below confirms.
    EXPECT_EQ(SendMessageW(icon, STM_SETIMAGE, IMAGE_BITMAP, 0), 0);
    settle();
    EXPECT_EQ(countColour(r, RGB(0, 0, 255)), 24 * 20);

    // A centred image keeps the control's size and sits in its middle.
    HWND centred = control(WC_STATIC, u"", SS_ICON | SS_CENTERIMAGE, RECT{60, 10, 100, 50}, 2);
    SendMessageW(centred, STM_SETICON, reinterpret_cast<WPARAM>(red), 0);
    settle();
    RECT c = screenRect(centred);
    EXPECT_EQ(c.right - c.left, 40);
    // The 24 x 20 icon centred in 40 x 40 covers x from 8 to 31 and y from 10 to 29. So (20, 20)
    // lies on the icon and (2, 2) on the background.
    EXPECT_EQ(pixel(c.left + 20, c.top + 20), pixelOf(RGB(255, 0, 0)));
    EXPECT_EQ(pixel(c.left + 2, c.top + 2), pixelOf(GetSysColor(COLOR_STATIC)));
    DestroyWindow(icon);
    DestroyWindow(centred);
    // A static control does not own icons given to it by message, so the test destroys them, after
    // the controls that show them.
    DestroyIcon(red);
    DestroyIcon(blue);
}

TEST_F(Static, NotifyStylesReportTaps) {
    HWND quiet = control(WC_STATIC, u"quiet", SS_LEFT, RECT{10, 10, 100, 30}, 1);
    HWND talking = control(WC_STATIC, u"talking", SS_LEFT | SS_NOTIFY, RECT{10, 40, 100, 60}, 2);
    settle();
    RECT q = screenRect(quiet), t = screenRect(talking);
    tap(q.left + 5, q.top + 5);
    EXPECT_EQ(commands(), std::vector<WORD>{});
    tap(t.left + 5, t.top + 5);
    // This must be an ASSERT, since the next line indexes the first record and would read past an
    // empty list.
    ASSERT_EQ(commands(), std::vector<WORD>{STN_CLICKED});
    // The low word of wParam is the control's id, here the 2 given to the talking control.
    EXPECT_EQ(LOWORD(rec.recordsOf(WM_COMMAND)[0].wParam), 2);
    rec.clear();
    // A press that leaves the control before lifting is no tap.
    drag(t.left + 5, t.top + 5, t.right + 30, t.bottom + 30, 40);
    EXPECT_EQ(commands(), std::vector<WORD>{});
}

TEST_F(Static, DumpShowsTextOrIcon) {
    HWND text = control(WC_STATIC, u"tessarine v1.0", SS_NOPREFIX, RECT{10, 10, 100, 30}, 1);
    HWND icon = control(WC_STATIC, u"", SS_ICON, RECT{10, 40, 50, 80}, 2);
    HICON red = solidIcon(0xFFFF0000);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(red), 0);
    port::automation::JsonWriter a(0), b(0);
    port::automation::dumpWindow(text, a);
    port::automation::dumpWindow(icon, b);
    // The search is for a fragment, so other fields of the dump may change without breaking the
    // test. SS_NOPREFIX appears as "prefix":false.
    EXPECT_NE(a.text().find(R"("content":{"text":"tessarine v1.0","prefix":false})"), std::string::npos)
        << a.text();
    EXPECT_NE(b.text().find(R"("content":{"icon":true})"), std::string::npos) << b.text();
    DestroyWindow(icon);
    DestroyIcon(red);
}

} // namespace
