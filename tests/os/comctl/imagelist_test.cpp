// Image lists: strips cut into images, the transparent colour, own alpha, icons, the drawing styles, and
// handles and indices that must fail cleanly.
#include "os/comctl/imagelist.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/user/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

constexpr COLORREF kGreen = RGB(0, 200, 0);
// Not a colour that RGB 565 holds exactly: the device bitmap keeps a neighbour of it.
constexpr COLORREF kKey = RGB(250, 3, 250);

// A memory DC on a 32-bit bitmap, filled with one colour.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    explicit Canvas(COLORREF fill, int w = 64, int h = 32) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        HBRUSH b = CreateSolidBrush(fill);
        FillRect(dc, &all, b);
        DeleteObject(b);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
};

// A device (RGB 565) strip of `count` 16 x 16 images and `extra` columns more: each image is the key colour
// with a 4 x 4 square of its own colour in the middle.
HBITMAP makeStrip(int count, int extra, const COLORREF* colours) {
    HBITMAP strip = CreateCompatibleBitmap(nullptr, 16 * count + extra, 16);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, strip);
    RECT all{0, 0, 16 * count + extra, 16};
    HBRUSH key = CreateSolidBrush(kKey);
    FillRect(dc, &all, key);
    DeleteObject(key);
    for (int i = 0; i < count; ++i) {
        RECT square{16 * i + 6, 6, 16 * i + 10, 10};
        HBRUSH b = CreateSolidBrush(colours[i]);
        FillRect(dc, &square, b);
        DeleteObject(b);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return strip;
}

// The transparent colour as the home view finds it: read back from the bitmap.
COLORREF pixelOfBitmap(HBITMAP bitmap, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

TEST(ImageList, AMaskedStripIsCutIntoWholeImagesAndTheKeyColourIsLeftUntouched) {
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
    HBITMAP strip = makeStrip(3, 5, colours);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR16 | ILC_MASK, 1, 1);
    ASSERT_NE(list, nullptr);
    // The caller's key, and the same key read back from the bitmap, both find the 565 pixels.
    EXPECT_EQ(ImageList_AddMasked(list, strip, kKey), 0);
    EXPECT_EQ(ImageList_AddMasked(list, strip, pixelOfBitmap(strip, 1, 1)), 3);
    EXPECT_EQ(ImageList_GetImageCount(list), 6);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);

    Canvas canvas(kGreen);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ImageList_Draw(list, i, canvas.dc, 16 * i, 0, ILD_TRANSPARENT));
        EXPECT_EQ(canvas.at(16 * i + 8, 8), pixelOfBitmap(strip, 16 * i + 8, 8)) << "image " << i;
        EXPECT_NE(canvas.at(16 * i + 8, 8), kGreen);
        EXPECT_EQ(canvas.at(16 * i + 1, 1), kGreen) << "image " << i;
        EXPECT_EQ(canvas.at(16 * i + 15, 15), kGreen) << "image " << i;
    }
    ImageList_Destroy(list);
    DeleteObject(strip);
}

TEST(ImageList, EachDrawingStyleTreatsTheMaskedPartAsThePlatformDoes) {
    const COLORREF red = RGB(255, 0, 0);
    HBITMAP strip = makeStrip(1, 0, &red);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    ASSERT_EQ(ImageList_AddMasked(list, strip, kKey), 0);
    HIMAGELIST unmasked = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    ASSERT_EQ(ImageList_AddMasked(unmasked, strip, kKey), 0);

    struct Case {
        const char* name;
        std::function<BOOL(HDC)> draw;
        COLORREF corner;
        COLORREF middle;
    };
    const COLORREF key565 = pixelOfBitmap(strip, 0, 0);
    const Case cases[] = {
        // The list's background colour is CLR_NONE at first, so "normal" is transparent.
        {"normal", [&](HDC dc) { return ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL); }, kGreen, red},
        {"transparent", [&](HDC dc) { return ImageList_Draw(list, 0, dc, 0, 0, ILD_TRANSPARENT); }, kGreen,
         red},
        {"normal over a colour",
         [&](HDC dc) {
             return ImageList_DrawEx(list, 0, dc, 0, 0, 0, 0, RGB(0, 0, 255), CLR_DEFAULT, ILD_NORMAL);
         },
         RGB(0, 0, 255), red},
        {"image", [&](HDC dc) { return ImageList_Draw(list, 0, dc, 0, 0, ILD_IMAGE); }, RGB(0, 0, 0), red},
        {"mask", [&](HDC dc) { return ImageList_Draw(list, 0, dc, 0, 0, ILD_MASK); }, RGB(255, 255, 255),
         RGB(0, 0, 0)},
        {"selected",
         [&](HDC dc) {
             return ImageList_DrawEx(list, 0, dc, 0, 0, 0, 0, CLR_NONE, RGB(0, 0, 255), ILD_SELECTED);
         },
         kGreen, RGB(127, 0, 127)},
        // Without ILC_MASK the key colour is just a colour.
        {"no mask", [&](HDC dc) { return ImageList_Draw(unmasked, 0, dc, 0, 0, ILD_TRANSPARENT); }, key565,
         red},
    };
    for (const Case& c : cases) {
        Canvas canvas(kGreen);
        ASSERT_TRUE(c.draw(canvas.dc)) << c.name;
        EXPECT_EQ(canvas.at(1, 1), c.corner) << c.name;
        EXPECT_EQ(canvas.at(8, 8), c.middle) << c.name;
        EXPECT_EQ(canvas.at(17, 1), kGreen) << c.name << ": drawn outside the image";
    }

    // The list's own background colour serves ILD_NORMAL, never ILD_TRANSPARENT.
    EXPECT_EQ(ImageList_SetBkColor(list, RGB(255, 255, 255)), CLR_NONE);
    Canvas normal(kGreen), transparent(kGreen);
    ImageList_Draw(list, 0, normal.dc, 0, 0, ILD_NORMAL);
    ImageList_Draw(list, 0, transparent.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(normal.at(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(transparent.at(1, 1), kGreen);
    // A part of the image: the right half stays undrawn.
    Canvas part(kGreen);
    ImageList_DrawEx(list, 0, part.dc, 0, 0, 8, 16, CLR_DEFAULT, CLR_DEFAULT, ILD_NORMAL);
    EXPECT_EQ(part.at(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(part.at(12, 1), kGreen);
    ImageList_Destroy(list);
    ImageList_Destroy(unmasked);
    DeleteObject(strip);
}

TEST(ImageList, ThirtyTwoBitImagesKeepTheirAlphaAndAreBlended) {
    // Two 4 x 4 premultiplied images: transparent | black at half alpha | opaque black | opaque white.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            px[y * 8 + x] = x < 2 ? 0x00000000u : x < 4 ? 0x80000000u : x < 6 ? 0xFF000000u : 0xFFFFFFFFu;
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
    // The key is black, as the top-left pixel of such an image reads: opaque black must stay.
    ASSERT_EQ(ImageList_AddMasked(list, bitmap, RGB(0, 0, 0)), 0);
    ASSERT_EQ(ImageList_GetImageCount(list), 2);
    Canvas canvas(RGB(255, 255, 255));
    ASSERT_TRUE(ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_TRANSPARENT));
    ASSERT_TRUE(ImageList_Draw(list, 1, canvas.dc, 4, 0, ILD_TRANSPARENT));
    EXPECT_EQ(canvas.at(0, 0), RGB(255, 255, 255));
    const COLORREF half = canvas.at(2, 0);
    EXPECT_NEAR(GetRValue(half), 127, 1);
    EXPECT_EQ(GetRValue(half), GetGValue(half));
    EXPECT_EQ(canvas.at(4, 0), RGB(0, 0, 0));
    EXPECT_EQ(canvas.at(6, 3), RGB(255, 255, 255));
    ImageList_Destroy(list);
    DeleteObject(bitmap);
}

TEST(ImageList, IconsAreAddedAndReplacedWithTheirMask) {
    // A 16 x 16 blue icon whose left half is masked out.
    const COLORREF blue = RGB(0, 0, 255);
    HBITMAP colour = CreateCompatibleBitmap(nullptr, 16, 16);
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, colour);
    RECT all{0, 0, 16, 16};
    HBRUSH b = CreateSolidBrush(blue);
    FillRect(dc, &all, b);
    DeleteObject(b);
    SelectObject(dc, mask);
    RECT left{0, 0, 8, 16};
    FillRect(dc, &left, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(dc, old);
    DeleteDC(dc);
    ICONINFO ii{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&ii);
    ASSERT_NE(icon, nullptr);

    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR16 | ILC_MASK, 1, 1);
    EXPECT_EQ(ImageList_AddIcon(list, icon), 0);
    EXPECT_EQ(ImageList_AddIcon(list, icon), 1);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 0, icon), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 5, icon), -1);
    Canvas canvas(kGreen);
    ASSERT_TRUE(ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(canvas.at(2, 8), kGreen);
    EXPECT_EQ(canvas.at(12, 8), blue);
    ImageList_Destroy(list);
    DestroyIcon(icon);
    DeleteObject(colour);
    DeleteObject(mask);
}

TEST(ImageList, BadHandlesIndicesAndBitmapsFailWithoutChangingTheList) {
    EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Create(16, -1, ILC_COLOR32, 1, 1), nullptr);

    const COLORREF red = RGB(255, 0, 0);
    HBITMAP strip = makeStrip(1, 0, &red);
    HBITMAP narrow = CreateCompatibleBitmap(nullptr, 8, 16);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR16 | ILC_MASK, 1, 1);
    ASSERT_EQ(ImageList_AddMasked(list, strip, kKey), 0);
    EXPECT_EQ(ImageList_AddMasked(list, narrow, kKey), -1);
    EXPECT_EQ(ImageList_AddMasked(list, nullptr, kKey), -1);
    EXPECT_EQ(ImageList_Add(list, reinterpret_cast<HBITMAP>(list), nullptr), -1);
    Canvas canvas(kGreen);
    for (int bad : {-1, 1, 1000}) {
        EXPECT_FALSE(ImageList_Draw(list, bad, canvas.dc, 0, 0, ILD_NORMAL)) << bad;
        EXPECT_EQ(ImageList_ReplaceIcon(list, bad == -1 ? -2 : bad, nullptr), -1) << bad;
    }
    EXPECT_FALSE(ImageList_Remove(list, 1));
    EXPECT_FALSE(ImageList_Remove(list, -2));
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    EXPECT_EQ(canvas.at(8, 8), kGreen);

    // Remove one, then all (-1).
    ASSERT_EQ(ImageList_AddMasked(list, strip, kKey), 1);
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    EXPECT_TRUE(ImageList_Remove(list, -1));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);

    // A destroyed list, and a handle of another kind, are refused by every call.
    ASSERT_TRUE(ImageList_Destroy(list));
    HMENU menu = CreateMenu();
    for (HIMAGELIST bad : {list, reinterpret_cast<HIMAGELIST>(menu), static_cast<HIMAGELIST>(nullptr)}) {
        int cx = 0, cy = 0;
        EXPECT_FALSE(ImageList_Destroy(bad));
        EXPECT_EQ(ImageList_GetImageCount(bad), 0);
        EXPECT_FALSE(ImageList_GetIconSize(bad, &cx, &cy));
        EXPECT_EQ(ImageList_AddMasked(bad, strip, kKey), -1);
        EXPECT_FALSE(ImageList_Draw(bad, 0, canvas.dc, 0, 0, ILD_NORMAL));
        EXPECT_FALSE(ImageList_Remove(bad, -1));
        EXPECT_EQ(ImageList_GetBkColor(bad), CLR_NONE);
    }
    DestroyMenu(menu);
    DeleteObject(strip);
    DeleteObject(narrow);
}

} // namespace
