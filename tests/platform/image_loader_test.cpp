// The image loader: resource kinds in their order, the pixel formats of decoded images, files, and the
// gradient.
#include "platform/image_loader.h"

#include "os/gdi/gdi.h"
#include "os/kernel/text.h"
#include "os/res/res.h"
#include "os/services/imaging/imaging.h"
#include "support/corpora.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Loads images through the loader singleton, by resource identifier or file path, and checks the
// GDI bitmaps that come back. The fixture registers a table of raw resources for the running
// module and prepares the loader before each test, then unregisters the table. Loaded pixels are
// read as 565 words through GetDIBits and compared with the imaging factory's own decoding, or
// read directly from a DIB section's memory. Each test deletes the bitmaps it receives.
const std::string kSuite = tess::test::corpus("png/pngsuite/");

// A file that cannot be opened gives an empty vector, not an error, so the caller has to check the
// size.
std::vector<BYTE> fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

// A 32 x 32, 24-bit BMP filled with one colour.
std::vector<BYTE> bmp24(BYTE r, BYTE g, BYTE b) {
    // BMP rows are padded to four bytes. Here 32 * 3 = 96 is already a multiple of four, so the
    // pixels can be written without gaps; a width of 33 (99 bytes) would need padding.
    const int w = 32, h = 32, row = w * 3;
    std::vector<BYTE> out(54 + row * h);
    auto put32 = [&](std::size_t at, DWORD v) { std::memcpy(out.data() + at, &v, 4); };
    out[0] = 'B', out[1] = 'M';
    put32(2, static_cast<DWORD>(out.size()));
    // The pixels start after the 14-byte file header and the 40-byte info header.
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    out[26] = 1, out[28] = 24;
    for (int i = 0; i < w * h; ++i) {
        // BMP stores the channels as blue, green, red.
        out[54 + i * 3] = b, out[54 + i * 3 + 1] = g, out[54 + i * 3 + 2] = r;
    }
    return out;
}

struct BitmapFacts {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

BitmapFacts factsOf(HBITMAP bitmap) {
    BITMAP b{};
    if (!GetObjectW(bitmap, sizeof b, &b))
        return {};
    return {b.bmWidth, b.bmHeight, b.bmBitsPixel};
}

// The bitmap's pixels as top-down 565 words.
std::vector<WORD> pixels565(HBITMAP bitmap, int width, int height) {
    // BITMAPINFO has room for one colour entry, but BI_BITFIELDS reads three masks directly after
    // the header, so this struct supplies the space.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A negative height asks for the top row first, matching the order in factory565.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800, info.masks[1] = 0x07E0, info.masks[2] = 0x001F;
    // GetDIBits aligns rows to four bytes: width 3 takes 6 bytes and is rounded up to 8, width 5
    // takes 10 and becomes 12. The copy below steps by this value and so skips the padding.
    const int row = (width * 2 + 3) & ~3;
    std::vector<BYTE> bytes(static_cast<std::size_t>(row) * height);
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines =
        GetDIBits(dc, bitmap, 0, height, bytes.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteDC(dc);
    std::vector<WORD> out;
    if (lines != height)
        return out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            WORD v;
            std::memcpy(&v, bytes.data() + y * row + x * 2, 2);
            out.push_back(v);
        }
    return out;
}

// What the imaging factory itself makes of a file in 565, top-down, for comparison.
std::vector<WORD> factory565(const std::u16string& path, int& width, int& height) {
    IImagingFactory* factory = nullptr;
    std::vector<WORD> out;
    if (FAILED(port::imaging::createImagingFactory(&factory)))
        return out;
    IImage* image = nullptr;
    IBitmapImage* bitmap = nullptr;
    ImageInfo info{};
    if (SUCCEEDED(factory->CreateImageFromFile(path.c_str(), &image)) &&
        SUCCEEDED(image->GetImageInfo(&info)) &&
        SUCCEEDED(factory->CreateBitmapFromImage(image, info.Width, info.Height, PixelFormat16bppRGB565,
                                                 InterpolationHintDefault, &bitmap))) {
        RECT all{0, 0, static_cast<LONG>(info.Width), static_cast<LONG>(info.Height)};
        BitmapData data{};
        if (SUCCEEDED(bitmap->LockBits(&all, ImageLockModeRead, PixelFormat16bppRGB565, &data))) {
            for (UINT y = 0; y < data.Height; ++y)
                for (UINT x = 0; x < data.Width; ++x) {
                    WORD v;
                    // Rows are addressed by the stride, which may be larger than two bytes per
                    // pixel.
                    std::memcpy(&v, static_cast<const BYTE*>(data.Scan0) + y * data.Stride + x * 2, 2);
                    out.push_back(v);
                }
            bitmap->UnlockBits(&data);
        }
        // The size is set even if the lock failed, so a non-empty result is the sign of success,
        // not the size.
        width = static_cast<int>(info.Width);
        height = static_cast<int>(info.Height);
    }
    // The chain above stops at its first failure, so either pointer may still be null here.
    if (bitmap)
        bitmap->Release();
    if (image)
        image->Release();
    factory->Release();
    return out;
}

struct ImageLoading : ::testing::Test {
    port::res::ResourceTable table;
    HMODULE module = GetModuleHandleW(nullptr);

    void SetUp() override {
        TESS_NEEDS_CORPUS("png/pngsuite");
        port::imaging::registerImagingFactory();
        table.raw.push_back({RT_BITMAP, 202, bmp24(255, 0, 0)});
        table.raw.push_back({u"PNG", 207, fileBytes(kSuite + "basn2c08.png")});
        table.raw.push_back({u"PNG", 208, fileBytes(kSuite + "basn6a08.png")});
        // Only the signature and two more bytes: the screen descriptor is cut short.
        table.raw.push_back({u"GIF", 209, {'G', 'I', 'F', '8', '9', 'a', 0, 0}});
        // Index 1 is the first PNG, so the order of the entries above matters to this check.
        ASSERT_FALSE(table.raw[1].bytes.empty());
        ASSERT_TRUE(port::res::registerModule(module, table));
        ASSERT_TRUE(ImageLoader::Instance().Prepare());
    }
    // GoogleTest also runs this after a failed SetUp, so a registration does not outlive its test.
    void TearDown() override { port::res::unregisterModule(module); }
};

TEST_F(ImageLoading, ResourcesBecomeBitmapsOfTheirFormats) {
    ImageLoader& loader = ImageLoader::Instance();
    struct Case {
        WORD id;
        int bitsPerPixel; // 0: no bitmap
    };
    const Case cases[] = {
        {202, 16}, // a bitmap resource, through the bitmap loader (a 565 device bitmap)
        {207, 16}, // a PNG without alpha
        {208, 32}, // a PNG whose decoded format carries the alpha flag
        {209, 0},  // a GIF that does not decode
        {999, 0},  // no resource of any kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HBITMAP b = loader.Load(MAKEINTRESOURCEW(c.id));
        if (c.bitsPerPixel == 0) {
            EXPECT_EQ(b, nullptr);
            continue;
        }
        ASSERT_NE(b, nullptr);
        BitmapFacts f = factsOf(b);
        EXPECT_EQ(f.width, 32);
        EXPECT_EQ(std::abs(f.height), 32);
        EXPECT_EQ(f.bitsPerPixel, c.bitsPerPixel);
        EXPECT_TRUE(DeleteObject(b));
    }
}

TEST_F(ImageLoading, AlphaImagesArePremultiplied) {
    HBITMAP b = ImageLoader::Instance().Load(MAKEINTRESOURCEW(208));
    ASSERT_NE(b, nullptr);
    // GetObjectW fills a whole DIBSECTION only for a DIB section; for a device bitmap it returns
    // the smaller size of BITMAP, and the check below fails.
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(b, sizeof section, &section), static_cast<int>(sizeof section));
    ASSERT_NE(section.dsBm.bmBits, nullptr);
    // No colour channel of a premultiplied pixel exceeds its alpha, and the image is not all opaque.
    const auto* px = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
    bool someTranslucent = false;
    for (int i = 0; i < 32 * 32; ++i) {
        // Alpha is the top byte: 0x80402010 has alpha 0x80 and channels 0x40, 0x20 and 0x10, which
        // all pass.
        const std::uint32_t p = px[i], a = p >> 24;
        EXPECT_LE((p >> 16) & 0xFF, a);
        EXPECT_LE((p >> 8) & 0xFF, a);
        EXPECT_LE(p & 0xFF, a);
        someTranslucent |= a < 255;
    }
    EXPECT_TRUE(someTranslucent);
    DeleteObject(b);
}

TEST_F(ImageLoading, FilesAreDecodedAndOddWidthsKeepTheirRows) {
    ImageLoader& loader = ImageLoader::Instance();
    // A path that does not exist is still a path, not an identifier.
    EXPECT_EQ(loader.Load(u"/no/such/image.png"), nullptr);
    // Widths 3, 5 and 32: the first two need row padding in 565, the last does not.
    for (const char* name : {"s03n3p01.png", "s05n3p02.png", "basn2c08.png"}) {
        SCOPED_TRACE(name);
        const std::u16string path = port::fromUtf8(kSuite + name);
        int w = 0, h = 0;
        const std::vector<WORD> expected = factory565(path, w, h);
        ASSERT_FALSE(expected.empty());
        HBITMAP b = loader.Load(path.c_str());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(factsOf(b).bitsPerPixel, 16);
        EXPECT_EQ(pixels565(b, w, h), expected);
        DeleteObject(b);
    }
}

TEST_F(ImageLoading, GradientRunsFromTheTopColourToTheBottomColour) {
    struct {
        // The height of -10 makes the section top-down, so pixel 0 is the top left one.
        BITMAPINFOHEADER header;
    } info{{sizeof(BITMAPINFOHEADER), 4, -10, 1, 32, BI_RGB, 0, 0, 0, 0, 0}};
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                      &bits, nullptr, 0);
    ASSERT_NE(target, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    ImageLoader::Instance().FillVerticalGradient(dc, RECT{0, 0, 4, 10}, RGB(255, 0, 0), RGB(0, 0, 255));
    const auto* px = static_cast<const std::uint32_t*>(bits);
    // The section holds red in bits 16 to 23, while RGB() puts it in the lowest byte, so RGB(255,
    // 0, 0) reads back as 0xFF0000. The mask drops the unused top byte.
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u);         // red at the top edge
    // Index 9 * 4 + 3 = 39 is the last of the 40 pixels.
    EXPECT_EQ(px[9 * 4 + 3] & 0xFFFFFF, 0x0000FFu); // blue at the bottom edge
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
}

} // namespace
