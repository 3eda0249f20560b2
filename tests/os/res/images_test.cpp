// Bitmap and icon resources into GDI objects: every BMP depth and row order checked pixel by pixel after a
// blit, the ICO entry chosen for the asked size, alpha against mask, shared icons, and corrupt bytes refused.
#include "image_writer.h"
#include "os/gdi/canvas.h"
#include "os/kernel/kernel.h"
#include "os/user/resources.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace port::res;
using namespace tess::test;
using tess_test::Canvas;

HINSTANCE testModule() {
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x00400000));
}

// Colours that the display's RGB 565 keeps exactly, so that a device bitmap shows them unchanged.
constexpr std::uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF, black = 0x000000,
                        olive = 0x848242;
const std::vector<std::uint32_t> sixColours = {red, green, blue, white, black, olive};
const std::vector<std::uint32_t> twoColours = {black, white, black, white, black, white};

struct BitmapCase {
    WORD id;
    BmpLayout layout;
};
const BitmapCase bitmapCases[] = {
    {1, {3, 2, 1}},
    {2, {3, 2, 4}},
    {3, {3, 2, 8}},
    {4, {3, 2, 16}},
    {5, {3, 2, 24}},
    {6, {3, 2, 32}},
    {7, {3, 2, 24, true}},
    {8, {3, 2, 8, false, false}},
    {9, {3, 2, 32, true, false}},
    {10, {3, 2, 32, false, true, 124}},
    {11, {3, 2, 16, true, false, 124}},
};

const std::vector<std::uint32_t>& pixelsOf(const BmpLayout& s) {
    return s.bitCount == 1 ? twoColours : sixColours;
}

std::vector<std::uint32_t> square(int size, std::uint32_t colour) {
    return std::vector<std::uint32_t>(static_cast<std::size_t>(size * size), colour);
}

// Two sizes, the small one first: 16 x 16 red at 24 bits whose first column the mask leaves transparent, and
// 32 x 32 blue at 32 bits whose left half has alpha 0 although its mask is opaque everywhere.
std::vector<BYTE> twoSizeIcon() {
    IcoImage small{16, 24, square(16, red), std::vector<bool>(256, false)};
    // Where the mask keeps the screen, the colour is black, as icon editors write it.
    for (int y = 0; y < 16; ++y) {
        small.transparent[static_cast<std::size_t>(y * 16)] = true;
        small.pixels[static_cast<std::size_t>(y * 16)] = black;
    }
    IcoImage large{32, 32, square(32, 0xFF000000 | blue), std::vector<bool>(1024, false)};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            large.pixels[static_cast<std::size_t>(y * 32 + x)] = 0;
    return makeIco({small, large});
}

struct Images : ::testing::Test {
    void SetUp() override {
        ResourceTable t;
        for (const BitmapCase& c : bitmapCases)
            t.raw.push_back({RT_BITMAP, c.id, makeBmp(c.layout, pixelsOf(c.layout))});
        t.raw.push_back({RT_ICON, 128, twoSizeIcon()});
        ASSERT_TRUE(registerModule(testModule(), t));
    }
    void TearDown() override { unregisterModule(testModule()); }

    // Registers one more module resource (replacing the table keeps the test's own resources apart).
    void registerOnly(LPCWSTR kind, std::vector<BYTE> bytes) {
        ResourceTable t;
        t.raw.push_back({ResourceName::fromPointer(kind), 1, std::move(bytes)});
        ASSERT_TRUE(registerModule(testModule(), t));
    }

    struct Damage {
        const char* what;
        std::function<void(std::vector<BYTE>&)> apply;
    };
    // Each damaged copy of `good`, registered alone, makes `load` fail with ERROR_INVALID_DATA.
    template <class Load>
    void expectRefused(LPCWSTR kind, const std::vector<BYTE>& good, const std::vector<Damage>& cases,
                       Load load) {
        for (const Damage& c : cases) {
            std::vector<BYTE> bytes = good;
            c.apply(bytes);
            registerOnly(kind, bytes);
            SetLastError(0);
            EXPECT_EQ(load(), nullptr) << c.what;
            EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << c.what;
        }
    }

    static void drawBitmap(Canvas& canvas, HBITMAP bitmap) {
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(memory, bitmap);
        ASSERT_NE(old, nullptr) << "the loaded bitmap cannot be selected";
        BitBlt(canvas.dc, 0, 0, canvas.width, canvas.height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
};

TEST_F(Images, BitmapsOfEveryDepthAndRowOrderLoadAsDeviceBitmapsWithTheirPixels) {
    for (const BitmapCase& c : bitmapCases) {
        SCOPED_TRACE(::testing::Message()
                     << "bits " << c.layout.bitCount << (c.layout.topDown ? " top-down" : "")
                     << (c.layout.fileHeader ? "" : " bare DIB") << " header " << c.layout.headerSize);
        HBITMAP b = LoadBitmapW(testModule(), MAKEINTRESOURCEW(c.id));
        ASSERT_NE(b, nullptr);
        BITMAP info{};
        ASSERT_EQ(GetObjectW(b, sizeof info, &info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmWidth, 3);
        EXPECT_EQ(info.bmHeight, 2);
        EXPECT_EQ(info.bmBitsPixel, 16);
        Canvas canvas(3, 2, RGB(1, 2, 3));
        drawBitmap(canvas, b);
        const auto& expected = pixelsOf(c.layout);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(canvas.at(x, y), expected[static_cast<std::size_t>(y * 3 + x)]) << x << "," << y;
        EXPECT_TRUE(DeleteObject(b));
    }
    // LoadImageW stretches to the asked size.
    HANDLE stretched = LoadImageW(testModule(), MAKEINTRESOURCEW(5), IMAGE_BITMAP, 6, 4, 0);
    ASSERT_NE(stretched, nullptr);
    BITMAP info{};
    GetObjectW(static_cast<HBITMAP>(stretched), sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 6);
    EXPECT_EQ(info.bmHeight, 4);
    Canvas canvas(6, 4);
    drawBitmap(canvas, static_cast<HBITMAP>(stretched));
    EXPECT_EQ(canvas.at(1, 1), red);
    EXPECT_EQ(canvas.at(5, 3), olive);
    DeleteObject(static_cast<HBITMAP>(stretched));
}

TEST_F(Images, CorruptBitmapsAreRefused) {
    const std::vector<BYTE> good = makeBmp({3, 2, 8}, sixColours);
    // Offsets: the file header takes 14 bytes; the info header follows (width at 18, height 22, planes 26,
    // bits 28, compression 30, colours used 46).
    expectRefused(RT_BITMAP, good,
                  {
                      {"no bytes", [](auto& b) { b.clear(); }},
                      {"pixels cut short", [](auto& b) { b.pop_back(); }},
                      {"header cut short", [](auto& b) { b.resize(30); }},
                      {"pixel offset past the end",
                       [](auto& b) { putDword(b, 10, static_cast<std::uint32_t>(b.size()) + 1); }},
                      {"unknown header size", [](auto& b) { putDword(b, 14, 20); }},
                      {"width 0", [](auto& b) { putDword(b, 18, 0); }},
                      {"negative width", [](auto& b) { putDword(b, 18, 0xFFFFFFFF); }},
                      {"absurd width", [](auto& b) { putDword(b, 18, 100000); }},
                      {"height 0", [](auto& b) { putDword(b, 22, 0); }},
                      {"most negative height", [](auto& b) { putDword(b, 22, 0x80000000); }},
                      {"more pixels than data", [](auto& b) { putDword(b, 22, 8000); }},
                      {"two planes", [](auto& b) { putWord(b, 26, 2); }},
                      {"7 bits", [](auto& b) { putWord(b, 28, 7); }},
                      {"run-length compression", [](auto& b) { putDword(b, 30, 1); }},
                      {"palette larger than the depth allows", [](auto& b) { putDword(b, 46, 300); }},
                  },
                  [] { return LoadBitmapW(testModule(), MAKEINTRESOURCEW(1)); });
}

TEST_F(Images, IconsPickTheEntryForTheAskedSizeAndDrawWithAlphaOrMask) {
    HICON icon = LoadIconW(testModule(), MAKEINTRESOURCEW(128));
    ASSERT_NE(icon, nullptr);
    // The system's icon size (32 at 96 dpi) takes the 32-bit entry, whose alpha wins over its opaque mask.
    Canvas canvas(40, 40);
    ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    const RECT drawn = canvas.ink(RGB(255, 255, 255));
    const RECT rightHalf{16, 0, 32, 32};
    EXPECT_TRUE(EqualRect(&drawn, &rightHalf));
    EXPECT_EQ(canvas.at(20, 5), blue);
    // LoadIconW shares its icon: the same handle every time.
    EXPECT_EQ(LoadIconW(testModule(), MAKEINTRESOURCEW(128)), icon);

    struct Case {
        int size;
        RECT ink;
        std::uint32_t colour;
    };
    const Case cases[] = {
        // The 16 x 16 entry, its first column left transparent by the mask.
        {16, {1, 0, 16, 16}, red},
        // 24 is as near to 16 as to 32: the deeper colour wins, stretched to 24.
        {24, {12, 0, 24, 24}, blue},
    };
    for (const Case& c : cases) {
        HICON sized = static_cast<HICON>(
            LoadImageW(testModule(), MAKEINTRESOURCEW(128), IMAGE_ICON, c.size, c.size, 0));
        ASSERT_NE(sized, nullptr) << c.size;
        EXPECT_NE(sized, icon);
        canvas.clear(RGB(255, 255, 255));
        DrawIconEx(canvas.dc, 0, 0, sized, 0, 0, 0, nullptr, DI_NORMAL);
        RECT ink = canvas.ink(RGB(255, 255, 255));
        EXPECT_TRUE(EqualRect(&ink, &c.ink))
            << c.size << ": ink " << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
        EXPECT_EQ(canvas.at(c.ink.right - 1, c.ink.bottom - 1), c.colour) << c.size;
        EXPECT_TRUE(DestroyIcon(sized));
    }

    // The module's shared icons go with it.
    unregisterModule(testModule());
    EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
}

TEST_F(Images, ASharedIconDestroyedAgainstTheRulesIsMadeAgainAndTheNewOneGoesWithTheModule) {
    Canvas canvas(40, 40);
    HICON first = LoadIconW(testModule(), MAKEINTRESOURCEW(128));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(DestroyIcon(first));
    HICON again = LoadIconW(testModule(), MAKEINTRESOURCEW(128));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_TRUE(DrawIconEx(canvas.dc, 0, 0, again, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(LoadIconW(testModule(), MAKEINTRESOURCEW(128)), again);
    // An icon of the caller's own, made after the shared one was destroyed, is not the module's to drop.
    HICON own = static_cast<HICON>(LoadImageW(testModule(), MAKEINTRESOURCEW(128), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(own, nullptr);
    unregisterModule(testModule());
    EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, again, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_TRUE(DrawIconEx(canvas.dc, 0, 0, own, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_TRUE(DestroyIcon(own));
}

TEST_F(Images, LoadersRefuseWhatThePortDoesNotOffer) {
    struct Case {
        HINSTANCE instance;
        UINT type;
        UINT flags;
        DWORD error;
    };
    const Case cases[] = {
        {testModule(), IMAGE_CURSOR, 0, ERROR_NOT_SUPPORTED},
        {testModule(), IMAGE_ICON, LR_LOADFROMFILE, ERROR_NOT_SUPPORTED},
        {testModule(), 7, 0, ERROR_INVALID_PARAMETER},
        {nullptr, IMAGE_ICON, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadImageW(c.instance, MAKEINTRESOURCEW(128), c.type, 0, 0, c.flags), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A bitmap is not an icon.
    SetLastError(0);
    EXPECT_EQ(LoadIconW(testModule(), MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(Images, CorruptIconsAreRefused) {
    const std::vector<BYTE> good = twoSizeIcon();
    const std::size_t firstImage = 6 + 2 * 16;
    expectRefused(
        RT_ICON, good,
        {
            {"no bytes", [](auto& b) { b.clear(); }},
            {"reserved word set", [](auto& b) { putWord(b, 0, 1); }},
            {"a cursor file", [](auto& b) { putWord(b, 2, 2); }},
            {"no entries", [](auto& b) { putWord(b, 4, 0); }},
            {"directory longer than the file", [](auto& b) { putWord(b, 4, 60000); }},
            {"entry past the end",
             [](auto& b) { putDword(b, icoEntryOffset(1) + 12, static_cast<std::uint32_t>(b.size())); }},
            {"entry longer than the file", [](auto& b) { putDword(b, icoEntryOffset(1) + 8, 0x7FFFFFFF); }},
            {"entry inside the directory", [](auto& b) { putDword(b, icoEntryOffset(0) + 12, 0); }},
            {"file cut short", [](auto& b) { b.pop_back(); }},
            {"image without mask rows", [=](auto& b) { putDword(b, firstImage + 8, 1); }},
            {"absurd image width", [=](auto& b) { putDword(b, firstImage + 4, 0x00100000); }},
            {"image with 7 bits", [=](auto& b) { putWord(b, firstImage + 14, 7); }},
        },
        [] { return LoadIconW(testModule(), MAKEINTRESOURCEW(1)); });

    // An icon whose only image is a PNG, which the device's icon loader does not read.
    std::vector<BYTE> png = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0};
    png.resize(22, 0);
    putDword(png, 14, 16);
    putDword(png, 18, 22);
    const BYTE signature[16] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    png.insert(png.end(), std::begin(signature), std::end(signature));
    expectRefused(RT_ICON, png, {{"only a PNG image", [](auto&) {}}},
                  [] { return LoadIconW(testModule(), MAKEINTRESOURCEW(1)); });
}

} // namespace
