// The program's images: bitmaps at their sizes with the key colour where the home view and the text box's
// menu take their transparent colour, PNGs decoded by the imaging factory with and without alpha, and icons
// that carry both densities.
#include "os/gdi/gdi.h"
#include "os/services/imaging/imaging.h"
#include "os/user/resources.h"
#include "program_fixture.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

using namespace resources;

struct Pixels {
    int width = 0;
    int height = 0;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    explicit Pixels(HBITMAP bitmap) {
        BITMAP b{};
        if (GetObjectW(bitmap, sizeof b, &b)) {
            width = b.bmWidth;
            height = b.bmHeight < 0 ? -b.bmHeight : b.bmHeight;
        }
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Pixels() {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
};

constexpr COLORREF key = RGB(255, 0, 255);

TEST_F(ProgramResources, BitmapsHaveTheirSizesAndTheKeyColourAroundThePicture) {
    struct Case {
        WORD id;
        int width;
        int height;
    };
    const Case cases[] = {
        {IDB_DEVICEINFO, 32, 32},
        {IDB_CONTACTS, 32, 32},
        {IDB_EDITIMAGES, editImageSize * editImageCount, editImageSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(c.id));
        ASSERT_NE(bitmap, nullptr);
        {
            Pixels p(bitmap);
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
            // The home view keys on pixel (1, 1), the text box's image list on (0, 0).
            EXPECT_EQ(p.at(0, 0), key);
            EXPECT_EQ(p.at(1, 1), key);
        }
        DeleteObject(bitmap);
    }
}

// Each image of the strip that a menu command uses holds a picture; a picture at the wrong position would
// show another command's image.
TEST_F(ProgramResources, EditStripHasPicturesExactlyWhereTheMenuLooks) {
    HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(IDB_EDITIMAGES));
    ASSERT_NE(bitmap, nullptr);
    const std::set<int> used = {editImageCut, editImageCopy, editImagePaste, editImageUndo, editImageErase};
    {
        Pixels p(bitmap);
        for (int image = 0; image < editImageCount; ++image) {
            int drawn = 0;
            for (int y = 0; y < editImageSize; ++y)
                for (int x = 0; x < editImageSize; ++x)
                    drawn += p.at(image * editImageSize + x, y) != key;
            if (used.count(image))
                EXPECT_GT(drawn, 20) << image;
            else
                EXPECT_EQ(drawn, 0) << image;
        }
    }
    DeleteObject(bitmap);
}

struct Decoded {
    bool ok = false;
    ImageInfo info{};
    int transparent = 0;
    int translucent = 0;
    // ARGB at (1, 1), the pixel that the home view keys on.
    DWORD keyPixel = 0;
};

// What the imaging factory makes of a PNG resource, read from the module's own bytes.
Decoded decodePng(HMODULE module, WORD id) {
    Decoded d;
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), u"PNG");
    HGLOBAL data = res ? LoadResource(module, res) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    const DWORD size = res ? SizeofResource(module, res) : 0;
    IImagingFactory* factory = nullptr;
    if (!bytes || !size || FAILED(port::imaging::createImagingFactory(&factory)))
        return d;
    IImage* image = nullptr;
    IBitmapImage* bitmap = nullptr;
    if (SUCCEEDED(factory->CreateImageFromBuffer(bytes, size, BufferDisposalFlagNone, &image)) &&
        SUCCEEDED(image->GetImageInfo(&d.info)) &&
        SUCCEEDED(factory->CreateBitmapFromImage(image, d.info.Width, d.info.Height, PixelFormat32bppARGB,
                                                 InterpolationHintDefault, &bitmap))) {
        RECT all{0, 0, static_cast<LONG>(d.info.Width), static_cast<LONG>(d.info.Height)};
        BitmapData locked{};
        if (SUCCEEDED(bitmap->LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &locked))) {
            for (UINT y = 0; y < locked.Height; ++y)
                for (UINT x = 0; x < locked.Width; ++x) {
                    DWORD v;
                    std::memcpy(&v, static_cast<const BYTE*>(locked.Scan0) + y * locked.Stride + x * 4, 4);
                    const DWORD alpha = v >> 24;
                    d.transparent += alpha == 0;
                    d.translucent += alpha > 0 && alpha < 255;
                    if (x == 1 && y == 1)
                        d.keyPixel = v;
                }
            bitmap->UnlockBits(&locked);
            d.ok = true;
        }
    }
    if (bitmap)
        bitmap->Release();
    if (image)
        image->Release();
    factory->Release();
    return d;
}

TEST_F(ProgramResources, PngImagesDecodeWithAndWithoutAlpha) {
    for (auto [id, alpha] : {std::pair{IDR_PNG_FILEEXPLORER, false}, std::pair{IDR_PNG_PROVISIONING, true}}) {
        SCOPED_TRACE(id);
        const Decoded d = decodePng(module, id);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.info.Width, 32u);
        EXPECT_EQ(d.info.Height, 32u);
        EXPECT_EQ(IsAlphaPixelFormat(d.info.PixelFormat), alpha);
        // With alpha, real transparency: a clear surround and soft edges, not an opaque square that merely
        // has an alpha channel.
        EXPECT_EQ(d.transparent > 0, alpha);
        EXPECT_EQ(d.translucent > 0, alpha);
        // Without alpha the home view's transparent colour is the key colour; with it, a clear pixel.
        EXPECT_EQ(d.keyPixel, alpha ? 0u : 0xFFFF00FFu);
    }
}

// The sizes of an ICO resource's entries, from its directory.
std::vector<int> iconEntrySizes(HMODULE module, WORD id) {
    std::vector<int> sizes;
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
    HGLOBAL data = res ? LoadResource(module, res) : nullptr;
    const auto* bytes = static_cast<const BYTE*>(data ? LockResource(data) : nullptr);
    const DWORD size = res ? SizeofResource(module, res) : 0;
    if (!bytes || size < 6)
        return sizes;
    const int count = bytes[4] | (bytes[5] << 8);
    for (int i = 0; i < count && 6u + 16u * (i + 1) <= size; ++i) {
        const BYTE w = bytes[6 + 16 * i];
        sizes.push_back(w == 0 ? 256 : w);
    }
    return sizes;
}

TEST_F(ProgramResources, IconsCarryBothDensities) {
    for (WORD id : {IDR_MAINFRAME, IDI_ARROW}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(iconEntrySizes(module, id), (std::vector<int>{32, 64}));
        for (int size : {32, 64}) {
            HICON icon =
                static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
            ASSERT_NE(icon, nullptr) << size;
            ICONINFO info{};
            ASSERT_TRUE(GetIconInfo(icon, &info)) << size;
            BITMAP b{};
            ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof b, &b));
            EXPECT_EQ(b.bmWidth, size);
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
        EXPECT_NE(LoadIconW(module, MAKEINTRESOURCEW(id)), nullptr);
    }
}

} // namespace
