// What painting puts on the screen: the class brush erases, a parent's drawing never reaches its children or
// the siblings above a window, and borders are drawn around the client area.
#include "os/backend/screen.h"
#include "os/gdi/gdi.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

namespace {

using namespace tess::test;

std::uint32_t pixel(int x, int y) {
    port::Surface& s = port::Screen::get().surface();
    return s.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.stride) +
                    static_cast<std::size_t>(x)] &
           0xFFFFFF;
}

void clearScreen() {
    HDC dc = GetDC(nullptr);
    RECT all{0, 0, 240, 320};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(nullptr, dc);
}

// Fills the whole client rectangle with a colour on every paint, whatever the update region is.
Handler fillWith(const COLORREF& colour) {
    return [&colour](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    };
}

// Paints nothing (the default processing only validates).
Handler leaveBlank() {
    return nullptr;
}

TEST(PaintingPixels, ParentDrawingIsClippedToItselfAndTheClassBrushErases) {
    clearScreen();
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    MessageRecorder parentRec, childRec;
    auto parentClass = parentRec.registerClass(leaveBlank(), 0, red);
    auto childClass = childRec.registerClass(leaveBlank());
    HWND parent = CreateWindowExW(0, parentClass.c_str(), u"", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268,
                                  nullptr, nullptr, nullptr, nullptr);
    HWND c = CreateWindowExW(0, childClass.c_str(), u"", WS_CHILD | WS_VISIBLE, 20, 20, 40, 30, parent,
                             nullptr, nullptr, nullptr);
    pump();
    // The parent was erased red around the child; the child (no brush, nothing painted) kept the screen
    // white.
    EXPECT_EQ(pixel(5, 30), 0xFF0000u);
    EXPECT_EQ(pixel(30, 56), 0xFFFFFFu);
    EXPECT_EQ(pixel(19, 46), 0xFF0000u);
    EXPECT_EQ(pixel(20, 46), 0xFFFFFFu);

    // A parent that fills its whole client rectangle still cannot reach its child.
    MessageRecorder filler;
    COLORREF colour = RGB(0, 255, 0);
    filler.watch(parent, fillWith(colour));
    InvalidateRect(parent, nullptr, FALSE);
    pump();
    EXPECT_EQ(pixel(5, 30), 0x00FF00u);
    EXPECT_EQ(pixel(30, 56), 0xFFFFFFu);
    // Only the invalidated part is drawn, even by a painter that draws everywhere.
    RECT part{100, 100, 110, 110};
    colour = RGB(0, 0, 255);
    InvalidateRect(parent, &part, FALSE);
    pump();
    EXPECT_EQ(pixel(105, 126 + 5), 0x0000FFu);
    EXPECT_EQ(pixel(5, 30), 0x00FF00u);
    DestroyWindow(c);
    DestroyWindow(parent);
    DeleteObject(red);
}

TEST(PaintingPixels, SiblingAboveIsCutOutOfTheLowerOnesDrawing) {
    clearScreen();
    MessageRecorder lowerRec, upperRec;
    const COLORREF magenta = RGB(255, 0, 255);
    auto lowerClass = lowerRec.registerClass(fillWith(magenta));
    auto upperClass = upperRec.registerClass(leaveBlank());
    MessageRecorder frameRec;
    auto frameClass = frameRec.registerClass(leaveBlank());
    HWND frame = CreateWindowExW(0, frameClass.c_str(), u"", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND lower = CreateWindowExW(0, lowerClass.c_str(), u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, frame,
                                 nullptr, nullptr, nullptr);
    HWND upper = CreateWindowExW(0, upperClass.c_str(), u"", WS_CHILD | WS_VISIBLE, 60, 60, 100, 100, frame,
                                 nullptr, nullptr, nullptr);
    BringWindowToTop(upper);
    pump();
    EXPECT_EQ(pixel(20, 46), 0xFF00FFu);
    EXPECT_EQ(pixel(80, 106), 0xFFFFFFu);
    // A DC of the lower window taken outside painting is clipped the same way.
    HDC dc = GetDC(lower);
    RECT all{0, 0, 100, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(lower, dc);
    EXPECT_EQ(pixel(20, 46), 0x000000u);
    EXPECT_EQ(pixel(80, 106), 0xFFFFFFu);
    DestroyWindow(frame);
}

TEST(PaintingPixels, BorderIsDrawnAroundTheClientArea) {
    clearScreen();
    MessageRecorder rec;
    const COLORREF blue = RGB(0, 0, 255);
    auto cls = rec.registerClass(fillWith(blue));
    HWND w = CreateWindowExW(0, cls.c_str(), u"", WS_POPUP | WS_VISIBLE | WS_BORDER, 50, 50, 40, 30, nullptr,
                             nullptr, nullptr, nullptr);
    pump();
    EXPECT_EQ(rec.count(WM_NCPAINT), 1u);
    EXPECT_EQ(pixel(50, 50), 0x000000u);
    EXPECT_EQ(pixel(89, 79), 0x000000u);
    EXPECT_EQ(pixel(70, 50), 0x000000u);
    EXPECT_EQ(pixel(51, 51), 0x0000FFu);
    EXPECT_EQ(pixel(88, 78), 0x0000FFu);
    EXPECT_EQ(pixel(49, 49), 0xFFFFFFu);
    DestroyWindow(w);

    // The sunken client edge: shadow over highlight outside, dark shadow over light inside.
    clearScreen();
    HWND sunken = CreateWindowExW(WS_EX_CLIENTEDGE, cls.c_str(), u"", WS_POPUP | WS_VISIBLE, 50, 50, 40, 30,
                                  nullptr, nullptr, nullptr, nullptr);
    pump();
    struct Case {
        int x, y;
        std::uint32_t colour;
    };
    const Case edge[] = {
        {60, 50, 0x808080}, {50, 60, 0x808080}, {60, 79, 0xFFFFFF}, {89, 60, 0xFFFFFF}, {60, 51, 0x404040},
        {51, 60, 0x404040}, {60, 78, 0xC0C0C0}, {88, 60, 0xC0C0C0}, {52, 52, 0x0000FF}, {87, 77, 0x0000FF},
    };
    for (const Case& c : edge)
        EXPECT_EQ(pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    DestroyWindow(sunken);
}

} // namespace
