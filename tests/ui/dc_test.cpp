// DC and GDI-object wrappers: every object and DC that they make is released, selections are undone on
// every path, non-owning wrappers leave their objects alone, and a memory DC's drawing lands in its target
// area only.
#include "os/gdi/objects.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "ui/dc.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;

std::size_t liveObjects() {
    return port::gdi::objectTable().all().size();
}

TEST(DcWrappers, OwnedObjectsAndDcsAreReleasedAndSelectionsRestored) {
    {
        // The stock objects come into being with the first DC; they are not the wrappers' to count.
        CDC first;
        first.CreateCompatibleDC();
    }
    const std::size_t before = liveObjects();
    HDC kept = nullptr;
    HGDIOBJ originalBitmap = nullptr;
    {
        CDC dc;
        ASSERT_NE(dc.CreateCompatibleDC(), nullptr);
        kept = dc;
        originalBitmap = GetCurrentObject(dc, OBJ_BITMAP);
        HGDIOBJ originalBrush = GetCurrentObject(dc, OBJ_BRUSH);
        CBitmap bitmap;
        ASSERT_NE(bitmap.CreateCompatibleBitmap(dc, 8, 8), nullptr);
        EXPECT_EQ(bitmap.GetSize().cx, 8);
        CBrush brush;
        brush.CreateSolidBrush(RGB(1, 2, 3));
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, RGB(4, 5, 6));
        LOGFONTW lf{};
        lf.lfHeight = -12;
        CFont font;
        font.CreateFontIndirect(&lf);
        EXPECT_EQ(liveObjects(), before + 4);
        {
            CSelectGuard b(dc, bitmap);
            CSelectGuard r(dc, brush);
            CSelectGuard p(dc, pen);
            CSelectGuard f(dc, font);
            ASSERT_TRUE(b.ok());
            EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush.m_hObject);
            // Selected objects cannot be deleted; the wrapper keeps them.
            EXPECT_FALSE(brush.DeleteObject());
            EXPECT_FALSE(brush.IsNull());
        }
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), originalBitmap);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), originalBrush);
        // Giving an owning wrapper another object deletes the first.
        brush.CreateSolidBrush(RGB(7, 8, 9));
        EXPECT_EQ(liveObjects(), before + 4);
        // A failed selection restores nothing: the guard of a null object does nothing.
        CSelectGuard none(dc, nullptr);
        EXPECT_FALSE(none.ok());
    }
    EXPECT_EQ(liveObjects(), before);
    EXPECT_EQ(SaveDC(kept), 0); // the memory DC is gone

    // Non-owning wrappers leave their objects alive.
    HBRUSH raw = CreateSolidBrush(RGB(9, 9, 9));
    { CBrushHandle handle(raw); }
    EXPECT_EQ(GetObjectType(raw), OBJ_BRUSH);
    {
        CBrush owner(raw);
        CBrush moved(std::move(owner));
        EXPECT_TRUE(owner.IsNull());
    }
    EXPECT_EQ(GetObjectType(raw), 0u);
    EXPECT_EQ(liveObjects(), before);
}

LRESULT paintProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        CPaintDC dc(h);
        RECT all;
        GetClientRect(h, &all);
        dc.FillSolidRect(all, RGB(255, 255, 255));
        {
            CMemoryDC mem(dc, RECT{10, 10, 30, 30});
            // Drawn in the target's coordinates; only the area comes back.
            mem.FillSolidRect(RECT{0, 0, 60, 60}, RGB(255, 0, 0));
        }
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

TEST(DcWrappers, MemoryDcCopiesItsAreaBackAndReleasesEverything) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = paintProc;
    wc.lpszClassName = u"UiDcTest";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND w = CreateWindowExW(0, u"UiDcTest", u"", WS_POPUP | WS_VISIBLE, 20, 40, 60, 60, nullptr, nullptr,
                             nullptr, nullptr);
    tess::test::pump();
    const std::size_t before = liveObjects();
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    EXPECT_EQ(liveObjects(), before);
    {
        CClientDC dc(w);
        EXPECT_EQ(dc.GetPixel(15, 15), RGB(255, 0, 0));
        EXPECT_EQ(dc.GetPixel(29, 29), RGB(255, 0, 0));
        EXPECT_EQ(dc.GetPixel(30, 30), RGB(255, 255, 255));
        EXPECT_EQ(dc.GetPixel(5, 5), RGB(255, 255, 255));
    }
    DestroyWindow(w);
    tess::test::pump();
}

} // namespace
