// GIF decoding: the first frame, its transparent index, interlaced rows, frames that do not cover the screen,
// and damaged files.
#include "imaging_fixture.h"

namespace imaging_test {
namespace {

// Decodes small GIFs that `makeGif` builds from frames of palette indices, and compares the pixels
// with these four colours. An index i that is opaque must come back as 0xFF000000 | kColours[i].
// The tests also check the reported format, which carries alpha when a frame has a transparent
// index or leaves part of the screen uncovered. The last test damages a valid file at fixed byte
// offsets, so it depends on the exact layout that `makeGif` writes.
const std::vector<std::uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

TEST_F(ImagingTest, OpaqueGifDecodesItsFirstFrameOnly) {
    GifFrame first{0, 0, 3, 2, false, -1, {0, 1, 2, 3, 2, 1}};
    // All white, so any part of it drawn over the first frame would change the expected pixels.
    GifFrame second{0, 0, 3, 2, false, -1, {3, 3, 3, 3, 3, 3}};
    Ref<IImage> image;
    ASSERT_EQ(decode(makeGif(3, 2, kColours, {first, second}), &image), S_OK);
    ImageInfo info{};
    ASSERT_EQ(image->GetImageInfo(&info), S_OK);
    EXPECT_TRUE(info.RawDataFormat == ImageFormatGIF);
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.PixelFormat, PixelFormat8bppIndexed);
    EXPECT_FALSE(info.Flags & ImageFlagsHasAlpha);
    EXPECT_EQ(pixelsOf(image.get()), (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                                                 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00}));
}

TEST_F(ImagingTest, GifTransparentIndexBecomesAlpha) {
    GifFrame frame{0, 0, 2, 2, false, 3, {3, 0, 1, 3}};
    Ref<IImage> image;
    ASSERT_EQ(decode(makeGif(2, 2, kColours, {frame}), &image), S_OK);
    ImageInfo info{};
    ASSERT_EQ(image->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.PixelFormat, PixelFormat32bppARGB);
    EXPECT_TRUE(info.Flags & ImageFlagsHasAlpha);
    const std::vector<std::uint32_t> pixels = pixelsOf(image.get(), PixelFormat32bppPARGB);
    ASSERT_EQ(pixels.size(), 4u);
    // Only the alpha is checked for the transparent pixels.
    EXPECT_EQ(pixels[0] >> 24, 0u);
    EXPECT_EQ(pixels[1], 0xFFFF0000u);
    EXPECT_EQ(pixels[2], 0xFF00FF00u);
    EXPECT_EQ(pixels[3] >> 24, 0u);
}

TEST_F(ImagingTest, InterlacedGifRowsLandInPlace) {
    // Ten rows, each of one colour, so that a row read in the wrong pass shows at once.
    GifFrame frame{0, 0, 2, 10, true, -1, {}};
    // The stored order of the ten rows is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. Read straight down, row 1
    // would show the colour of row 8, index 0 instead of 1.
    for (std::uint8_t row = 0; row < 10; ++row)
        frame.indices.insert(frame.indices.end(), 2, static_cast<std::uint8_t>(row % 4));
    Ref<IImage> image;
    ASSERT_EQ(decode(makeGif(2, 10, kColours, {frame}), &image), S_OK);
    const std::vector<std::uint32_t> pixels = pixelsOf(image.get());
    ASSERT_EQ(pixels.size(), 20u);
    for (UINT row = 0; row < 10; ++row)
        EXPECT_EQ(pixels[row * 2 + 1], 0xFF000000u | kColours[row % 4]) << "row " << row;
}

TEST_F(ImagingTest, GifFrameSmallerThanTheScreenLeavesTheRestTransparent) {
    GifFrame frame{1, 1, 1, 1, false, -1, {2}};
    Ref<IImage> image;
    ASSERT_EQ(decode(makeGif(3, 2, kColours, {frame}), &image), S_OK);
    ImageInfo info{};
    ASSERT_EQ(image->GetImageInfo(&info), S_OK);
    // The frame has no transparent index; the alpha is needed for the five pixels it does not
    // cover.
    EXPECT_TRUE(IsAlphaPixelFormat(info.PixelFormat));
    const std::vector<std::uint32_t> pixels = pixelsOf(image.get());
    // The frame's only pixel, at (1, 1) on a screen 3 wide, is element 1 x 3 + 1 = 4.
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0, 0, 0, 0, 0xFF0000FF, 0}));
}

TEST_F(ImagingTest, DamagedGifsAreRefused) {
    GifFrame frame{0, 0, 4, 4, false, -1, std::vector<std::uint8_t>(16, 1)};
    const Bytes good = makeGif(4, 4, kColours, {frame});
    // The header and colour table take 25 bytes, the image descriptor 10, and the code size and
    // block length 2, so the cut at 40 leaves three bytes of image data.
    Bytes truncated(good.begin(), good.begin() + 40);
    // 13 bytes of signature and screen descriptor and 12 of colour table, closed by the trailer
    // alone.
    Bytes noImage(good.begin(), good.begin() + 13 + 12);
    noImage.push_back(0x3B);
    // A frame of 65535 x 65535 on a screen as large: refused before its pixels are allocated.
    Bytes huge = good;
    // The low bytes of the screen's width and height, then of the frame's, which sit 5 and 7 bytes
    // into its descriptor.
    for (std::size_t at : {6u, 8u, 13u + 12u + 5u, 13u + 12u + 7u})
        huge[at] = huge[at + 1] = 0xFF;
    const struct {
        const char* what;
        Bytes bytes;
        HRESULT expected;
    } cases[] = {
        {"cut in the image data", truncated, E_FAIL},
        {"no image before the trailer", noImage, E_FAIL},
        {"huge", huge, E_OUTOFMEMORY},
        {"only the signature", Bytes(good.begin(), good.begin() + 6), E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IImage> image;
        EXPECT_EQ(decode(c.bytes, &image), c.expected);
        EXPECT_FALSE(image);
    }
}

} // namespace
} // namespace imaging_test
