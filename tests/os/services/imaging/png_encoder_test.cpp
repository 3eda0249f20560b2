// The PNG encoder: what it writes decodes through the factory to the same pixels (the unused top byte and the
// stride padding left out), and what it refuses leaves the caller's buffer as it was.
#include "imaging_fixture.h"

#include "os/services/imaging/image_encoder.h"

namespace imaging_test {
namespace {

TEST_F(ImagingTest, EncodedPngDecodesToTheSamePixels) {
    // 5 x 3 visible pixels in rows of 7: the two padding words must not reach the file.
    constexpr UINT w = 5, h = 3, stride = 7;
    std::vector<std::uint32_t> bits(stride * h, 0x00ABCDEFu);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            bits[y * stride + x] = 0xFF000000u | (x * 61) << 16 | (y * 97) << 8 | ((x + y) * 29);
    Bytes png = {1, 2, 3}; // what the caller held before stays in front
    ASSERT_EQ(port::imaging::encodePngRgb(bits.data(), w, h, stride, &png), S_OK);
    ASSERT_GT(png.size(), 3u);
    EXPECT_EQ((Bytes{png.begin(), png.begin() + 3}), (Bytes{1, 2, 3}));

    Ref<IImage> image;
    ASSERT_EQ(decode(Bytes(png.begin() + 3, png.end()), &image), S_OK);
    ImageInfo info{};
    ASSERT_EQ(image->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.Width, w);
    EXPECT_EQ(info.Height, h);
    EXPECT_EQ(info.PixelFormat, PixelFormat24bppRGB);
    const std::vector<std::uint32_t> back = pixelsOf(image.get());
    ASSERT_EQ(back.size(), std::size_t{w} * h);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            EXPECT_EQ(back[y * w + x], 0xFF000000u | (bits[y * stride + x] & 0x00FFFFFFu)) << x << "," << y;
}

TEST_F(ImagingTest, EncoderRefusalsLeaveTheBufferAsItWas) {
    std::vector<std::uint32_t> bits(16, 0);
    struct Case {
        const char* what;
        const std::uint32_t* pixels;
        UINT width, height;
        std::size_t stride;
    };
    for (const Case& c :
         {Case{"no pixels", nullptr, 4, 4, 4}, Case{"stride below the width", bits.data(), 4, 4, 3},
          Case{"no width", bits.data(), 0, 4, 4}, Case{"no height", bits.data(), 4, 0, 4},
          Case{"above the largest image", bits.data(), 4097, 4096, 4097}}) {
        SCOPED_TRACE(c.what);
        Bytes out = {7};
        EXPECT_EQ(port::imaging::encodePngRgb(c.pixels, c.width, c.height, c.stride, &out), E_INVALIDARG);
        EXPECT_EQ(out, Bytes{7});
    }
    EXPECT_EQ(port::imaging::encodePngRgb(bits.data(), 4, 4, 4, nullptr), E_INVALIDARG);
}

} // namespace
} // namespace imaging_test
