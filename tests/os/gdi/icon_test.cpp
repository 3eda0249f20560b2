// Icons: alpha and masked drawing, sizes, the copies that GetIconInfo gives, and the cursor image.
#include "canvas.h"

#include "os/gdi/icon.h"

using tess_test::Canvas;

namespace {

// A 2 x 2 32-bit colour bitmap from four pixels (0xAARRGGBB).
HBITMAP colourBitmap(const std::uint32_t (&px)[4]) {
    return CreateBitmap(2, 2, 1, 32, px);
}

} // namespace

TEST(GdiIcons, AlphaIconsBlendAndMaskedIconsCombine) {
    const std::uint32_t alphaPixels[4] = {0xFF0000FF, 0x00FFFFFF, 0x80000000, 0xFFFF0000};
    const std::uint8_t maskAllSet[4] = {0xC0, 0, 0xC0, 0}; // ignored: the alpha decides
    HBITMAP colour = colourBitmap(alphaPixels), mask = CreateBitmap(2, 2, 1, 1, maskAllSet);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON alphaIcon = CreateIconIndirect(&info);
    ASSERT_NE(alphaIcon, nullptr);
    DeleteObject(colour); // the icon keeps copies
    DeleteObject(mask);

    Canvas c(4, 4, RGB(255, 255, 255));
    ASSERT_TRUE(DrawIconEx(c.dc, 1, 1, alphaIcon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.at(1, 1), 0x0000FFu);
    EXPECT_EQ(c.at(2, 1), 0xFFFFFFu) << "transparent";
    EXPECT_EQ(c.at(1, 2), 0x7F7F7Fu) << "straight alpha 128, black over white";
    EXPECT_EQ(c.at(2, 2), 0xFF0000u);
    EXPECT_EQ(c.at(0, 0), 0xFFFFFFu);

    // No alpha: mask 1 keeps the screen (XORed with the colour), mask 0 shows the colour.
    const std::uint32_t plain[4] = {0x00FF0000, 0x00000000, 0x00000000, 0x0000FF00};
    const std::uint8_t maskBits[4] = {0x40, 0, 0x80, 0}; // row 0: ".#", row 1: "#."
    colour = colourBitmap(plain);
    mask = CreateBitmap(2, 2, 1, 1, maskBits);
    info = {TRUE, 0, 0, mask, colour};
    HICON masked = CreateIconIndirect(&info);
    c.clear(RGB(0, 0, 255));
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, masked, 4, 4, 0, nullptr, DI_NORMAL)); // stretched to 4 x 4
    EXPECT_EQ(c.at(0, 0), 0xFF0000u);
    EXPECT_EQ(c.at(1, 1), 0xFF0000u);
    EXPECT_EQ(c.at(3, 0), 0x0000FFu) << "screen kept";
    EXPECT_EQ(c.at(0, 3), 0x0000FFu);
    EXPECT_EQ(c.at(3, 3), 0x00FF00u);

    ICONINFO copy{};
    ASSERT_TRUE(GetIconInfo(masked, &copy));
    BITMAP b{};
    GetObjectW(copy.hbmMask, sizeof b, &b);
    EXPECT_EQ(b.bmBitsPixel, 1);
    EXPECT_EQ(b.bmHeight, 2);
    ASSERT_NE(copy.hbmColor, nullptr);
    DeleteObject(copy.hbmMask);
    DeleteObject(copy.hbmColor);

    port::gdi::IconImage image;
    ASSERT_TRUE(port::gdi::iconImage(masked, image));
    ASSERT_EQ(image.argb.size(), 4u);
    EXPECT_EQ(image.argb[0], 0xFFFF0000u);
    EXPECT_EQ(image.argb[1], 0x00000000u) << "transparent in the cursor image";

    DeleteObject(colour);
    DeleteObject(mask);
    EXPECT_TRUE(DestroyIcon(masked));
    EXPECT_FALSE(DestroyIcon(masked));
    EXPECT_FALSE(DrawIconEx(c.dc, 0, 0, masked, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_FALSE(port::gdi::iconImage(masked, image));
    EXPECT_TRUE(DestroyIcon(alphaIcon));
}

TEST(GdiIcons, MaskOnlyIconsAreTwiceAsHigh) {
    // AND mask over XOR mask, 2 x 1 each: pixel 0 is white (AND 0, XOR 1), pixel 1 inverts (AND 1, XOR 1).
    const std::uint8_t bits[4] = {0x40, 0, 0xC0, 0};
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, bits);
    ICONINFO info{FALSE, 1, 0, mask, nullptr};
    HICON cursor = CreateIconIndirect(&info);
    ASSERT_NE(cursor, nullptr);
    Canvas c(2, 1, RGB(0x10, 0x20, 0x30));
    DrawIconEx(c.dc, 0, 0, cursor, 0, 0, 0, nullptr, DI_NORMAL);
    EXPECT_EQ(c.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(c.at(1, 0), 0xEFDFCFu);
    port::gdi::IconImage image;
    ASSERT_TRUE(port::gdi::iconImage(cursor, image));
    EXPECT_EQ(image.hotspot.x, 1);
    EXPECT_FALSE(image.isIcon);
    EXPECT_EQ(image.height, 1);
    DestroyIcon(cursor);
    DeleteObject(mask);

    ICONINFO none{TRUE, 0, 0, nullptr, nullptr};
    EXPECT_EQ(CreateIconIndirect(&none), nullptr);
}
