// The PNG suite: every valid image decodes with its size, alpha flag and reference pixels; every corrupt one
// is refused.
#include "imaging_fixture.h"
#include "support/corpora.h"

#include <algorithm>
#include <filesystem>

namespace imaging_test {
namespace {

// Holds decoded corpus images against three independent sources: header fields read from the same
// bytes, a table of known pixels, and a second file that stores the same picture another way.
// suiteFiles supplies sorted names, split by their first letter into valid and corrupt ones, and
// headerOf supplies the expected size and transparency without going through the decoder. Each
// test checks for the corpus before it reads the directory. Names are appended directly to this
// path, so its trailing slash has to stay.
const std::string kSuite = tess::test::corpus("png/pngsuite/");

// What the file itself says, read straight from its chunks.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The PNG colour type, in which bit 4 marks an alpha channel: types 4 and 6 have it, types 0,
    // 2 and 3 do not.
    int colorType = 0;
    bool trns = false;
};

// Reads fixed offsets: 8 signature bytes, then the IHDR length and type, put the width at 16, the
// height at 20, the bit depth at 24 and the colour type at 25. The buffer must hold at least 26
// bytes, so this is called for the valid images alone.
Header headerOf(const Bytes& b) {
    // PNG integers are big-endian. The bytes are widened to unsigned before the shift, because a
    // byte of 0x80 or more promoted to int would be shifted into the sign bit.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
               (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
    };
    Header h;
    h.width = be32(16);
    h.height = be32(20);
    h.colorType = b[25];
    // A chunk takes 12 bytes besides its data: length, type and CRC, four each. From the
    // signature's end at 8, an IHDR with 13 data bytes leads to the next chunk at 8 + 12 + 13 =
    // 33. The bound keeps the length and type readable; after the last chunk the position equals
    // the size and the walk ends.
    for (std::size_t at = 8; at + 8 <= b.size(); at += 12 + be32(at))
        if (std::string(b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                        b.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "tRNS")
            h.trns = true;
    return h;
}

// Returns bare file names, with corrupt choosing those that start with x and its opposite choosing
// the rest. PngSuite.png is left out of both lists.
std::vector<std::string> suiteFiles(bool corrupt) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kSuite)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && name != "PngSuite.png" && (name[0] == 'x') == corrupt)
            names.push_back(name);
    }
    // Directory iteration has no defined order; sorting makes the tests visit the files in the
    // same order on every host.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ImagingTest, EveryValidSuiteImageDecodesWithItsSizeAndAlphaFlag) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    const std::vector<std::string> names = suiteFiles(false);
    // The exact count keeps an incomplete corpus from passing, since the loop below would succeed
    // on an empty list.
    ASSERT_EQ(names.size(), 160u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Bytes bytes = readFile(kSuite + name);
        const Header h = headerOf(bytes);
        Ref<IImage> image;
        ASSERT_EQ(decode(bytes, &image), S_OK);
        ImageInfo info{};
        ASSERT_EQ(image->GetImageInfo(&info), S_OK);
        EXPECT_EQ(info.Width, h.width);
        EXPECT_EQ(info.Height, h.height);
        EXPECT_TRUE(info.RawDataFormat == ImageFormatPNG);
        // Transparency comes from an alpha channel or from a tRNS chunk. Colour type 6 gives 6 & 4
        // = 4, so true; type 3 gives 0 and depends on tRNS.
        const bool alpha = (h.colorType & 4) != 0 || h.trns;
        EXPECT_EQ(IsAlphaPixelFormat(info.PixelFormat), alpha);
        EXPECT_EQ((info.Flags & ImageFlagsHasAlpha) != 0, alpha);
        // The order of the branches matters: alpha wins over the colour type. Of the opaque
        // images, truecolour and 16-bit grey (bytes[24] is the bit depth) are expected as 24-bit
        // RGB, and everything else as indexed. So basn0g16 is expected as RGB and basn0g08 as
        // indexed.
        if (alpha)
            EXPECT_EQ(info.PixelFormat, PixelFormat32bppARGB);
        else if (h.colorType == 2 || (h.colorType == 0 && bytes[24] == 16))
            EXPECT_EQ(info.PixelFormat, PixelFormat24bppRGB);
        else
            EXPECT_TRUE(info.PixelFormat & PixelFormatIndexed);
        // Reading the pixels takes the image past its header, so the compressed data has to decode
        // as well; a 32 x 32 image must give 1024 values.
        EXPECT_EQ(pixelsOf(image.get()).size(), std::size_t(h.width) * h.height);
    }
}

TEST_F(ImagingTest, EveryCorruptSuiteImageIsRefused) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    const std::vector<std::string> names = suiteFiles(true);
    ASSERT_EQ(names.size(), 14u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A fresh holder for each file, so an image left by an earlier one cannot affect the check
        // that nothing was returned.
        Ref<IImage> image;
        // Any failure code will do, as the files are broken in different ways.
        EXPECT_TRUE(FAILED(decode(readFile(kSuite + name), &image)));
        EXPECT_FALSE(image);
    }
}

// Reference pixels as 0xAARRGGBB, worked out from the files' samples by a separate decoder: low-depth greys
// scaled to 0-255, 16-bit samples rounded to 8 bits, tRNS keys and palette alphas applied.
struct Reference {
    const char* file;
    // Five samples per file: the four corners of a 32 x 32 image and one inner point at (16, 10).
    struct Pixel {
        UINT x;
        UINT y;
        std::uint32_t argb;
    } pixels[5];
};

// Grey samples scale by 255 over their largest value: a 2-bit sample of 2 becomes 2 * 85 = 0xAA, a
// 4-bit 7 becomes 7 * 17 = 0x77. Colours are not premultiplied: 0x83ACACAC has colour values above
// its alpha, and fully transparent pixels such as 0x00FFFFFF keep their colour.
constexpr Reference kReferences[] = {
    {"basn0g01.png",
     {{0, 0, 0xFFFFFFFFu},
      {31, 0, 0xFF000000u},
      {0, 31, 0xFF000000u},
      {31, 31, 0xFF000000u},
      {16, 10, 0xFFFFFFFFu}}},
    {"basn0g02.png",
     {{0, 0, 0xFF000000u},
      {31, 0, 0xFFFFFFFFu},
      {0, 31, 0xFFFFFFFFu},
      {31, 31, 0xFFAAAAAAu},
      {16, 10, 0xFFAAAAAAu}}},
    {"basn0g04.png",
     {{0, 0, 0xFF000000u},
      {31, 0, 0xFF777777u},
      {0, 31, 0xFF777777u},
      {31, 31, 0xFFEEEEEEu},
      {16, 10, 0xFF666666u}}},
    {"basn0g08.png",
     {{0, 0, 0xFF000000u},
      {31, 0, 0xFF1F1F1Fu},
      {0, 31, 0xFF1C1C1Cu},
      {31, 31, 0xFF030303u},
      {16, 10, 0xFFAEAEAEu}}},
    {"basn0g16.png",
     {{0, 0, 0xFF000000u},
      {31, 0, 0xFFBABABAu},
      {0, 31, 0xFF3E3E3Eu},
      {31, 31, 0xFF010101u},
      {16, 10, 0xFFA3A3A3u}}},
    {"basn2c08.png",
     {{0, 0, 0xFFFFFFFFu},
      {31, 0, 0xFFFFFFE0u},
      {0, 31, 0xFF1F1F1Fu},
      {31, 31, 0xFF000000u},
      {16, 10, 0xFFFFAFFFu}}},
    {"basn2c16.png",
     {{0, 0, 0xFFFFFF00u},
      {31, 0, 0xFF00FF00u},
      {0, 31, 0xFFFF0000u},
      {31, 31, 0xFF0000FFu},
      {16, 10, 0xFF7BAD00u}}},
    {"basn3p01.png",
     {{0, 0, 0xFFEEFF22u},
      {31, 0, 0xFF2266FFu},
      {0, 31, 0xFF2266FFu},
      {31, 31, 0xFFEEFF22u},
      {16, 10, 0xFFEEFF22u}}},
    {"basn3p02.png",
     {{0, 0, 0xFF0000FFu},
      {31, 0, 0xFF00FF00u},
      {0, 31, 0xFFFF0000u},
      {31, 31, 0xFF0000FFu},
      {16, 10, 0xFFFFFF00u}}},
    {"basn3p04.png",
     {{0, 0, 0xFFFF0000u},
      {31, 0, 0xFF00FF99u},
      {0, 31, 0xFF00FF99u},
      {31, 31, 0xFFFF00BBu},
      {16, 10, 0xFF00FF44u}}},
    {"basn3p08.png",
     {{0, 0, 0xFF010000u},
      {31, 0, 0xFF010001u},
      {0, 31, 0xFFFFFEFEu},
      {31, 31, 0xFFFFFEFFu},
      {16, 10, 0xFF00AA00u}}},
    {"basn4a08.png",
     {{0, 0, 0x00FFFFFFu},
      {31, 0, 0xFFFFFFFFu},
      {0, 31, 0x00000000u},
      {31, 31, 0xFF000000u},
      {16, 10, 0x83ACACACu}}},
    {"basn4a16.png",
     {{0, 0, 0x00000000u},
      {31, 0, 0x00000000u},
      {0, 31, 0x00000000u},
      {31, 31, 0x00000000u},
      {16, 10, 0xA5E8E8E8u}}},
    {"basn6a08.png",
     {{0, 0, 0x00FF0008u},
      {31, 0, 0xFFFF0008u},
      {0, 31, 0x000020FFu},
      {31, 31, 0xFF0020FFu},
      {16, 10, 0x83C0FF06u}}},
    {"basn6a16.png",
     {{0, 0, 0x00FFFF00u},
      {31, 0, 0x0000FF00u},
      {0, 31, 0x00FF0000u},
      {31, 31, 0x000000FFu},
      {16, 10, 0xA574FF00u}}},
    {"tbbn0g04.png",
     {{0, 0, 0x00FFFFFFu},
      {31, 0, 0x00FFFFFFu},
      {0, 31, 0x00FFFFFFu},
      {31, 31, 0x00FFFFFFu},
      {16, 10, 0xFF777777u}}},
    {"tbrn2c08.png",
     {{0, 0, 0x00FFFFFFu},
      {31, 0, 0x00FFFFFFu},
      {0, 31, 0x00FFFFFFu},
      {31, 31, 0x00FFFFFFu},
      {16, 10, 0xFF7B7B7Bu}}},
    {"tbbn2c16.png",
     {{0, 0, 0x00FFFFFFu},
      {31, 0, 0x00FFFFFFu},
      {0, 31, 0x00FFFFFFu},
      {31, 31, 0x00FFFFFFu},
      {16, 10, 0xFF7B7B7Bu}}},
    {"tbbn3p08.png",
     {{0, 0, 0x00FFFFFFu},
      {31, 0, 0x00FFFFFFu},
      {0, 31, 0x00FFFFFFu},
      {31, 31, 0x00FFFFFFu},
      {16, 10, 0xFF7B7B7Bu}}},
};

TEST_F(ImagingTest, SuiteImagesHaveTheirReferencePixels) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    for (const Reference& ref : kReferences) {
        SCOPED_TRACE(ref.file);
        Ref<IImage> image;
        ASSERT_EQ(decode(readFile(kSuite + ref.file), &image), S_OK);
        const std::vector<std::uint32_t> pixels = pixelsOf(image.get());
        // Must stop the test on a mismatch, because the lookups below assume rows of 32 and reach
        // index 31 * 32 + 31 = 1023.
        ASSERT_EQ(pixels.size(), 32u * 32u);
        for (const Reference::Pixel& p : ref.pixels)
            EXPECT_EQ(pixels[p.y * 32 + p.x], p.argb) << "at " << p.x << "," << p.y;
    }
}

// Interlaced images hold the same pixels as their non-interlaced twins.
TEST_F(ImagingTest, InterlacedSuiteImagesMatchTheirNonInterlacedTwins) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    int pairs = 0;
    for (const std::string& name : suiteFiles(false)) {
        // The fourth character tells interlaced (i) from non-interlaced (n), but only in the names
        // starting with bas or s. basi0g01.png passes and is paired with basn0g01.png; a name like
        // bgai4a08.png also has an i there and is passed over. The length test comes first so that
        // name[3] exists.
        if (name.size() < 4 || name[3] != 'i' || (name.rfind("bas", 0) != 0 && name[0] != 's'))
            continue;
        std::string twin = name;
        twin[3] = 'n';
        SCOPED_TRACE(name);
        Ref<IImage> interlaced;
        Ref<IImage> plain;
        ASSERT_EQ(decode(readFile(kSuite + name), &interlaced), S_OK);
        ASSERT_EQ(decode(readFile(kSuite + twin), &plain), S_OK);
        EXPECT_EQ(pixelsOf(interlaced.get()), pixelsOf(plain.get()));
        ++pairs;
    }
    // 15 pairs are expected from the bas names and 18 from the s names. Without the count, a
    // filter that matched nothing would pass.
    EXPECT_EQ(pairs, 15 + 18);
}

TEST_F(ImagingTest, PhysicalResolutionInMetresGivesTheDpi) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    Ref<IImage> image;
    ASSERT_EQ(decode(readFile(kSuite + "cdun2c08.png"), &image), S_OK); // 1000 pixels per metre
    ImageInfo info{};
    ASSERT_EQ(image->GetImageInfo(&info), S_OK);
    // 1000 pixels per metre times 0.0254 metres per inch is 25.4 dots per inch.
    EXPECT_DOUBLE_EQ(info.Xdpi, 25.4);
    EXPECT_DOUBLE_EQ(info.Ydpi, 25.4);
    EXPECT_TRUE(info.Flags & ImageFlagsHasRealDPI);
    SIZE size{};
    ASSERT_EQ(image->GetPhysicalDimension(&size), S_OK);
    // Physical dimensions are in hundredths of a millimetre, so 32 mm is 3200.
    EXPECT_EQ(size.cx, 3200); // 32 pixels of 1 mm

    // A resolution without a unit is only an aspect ratio: the dpi stays the default.
    ASSERT_EQ(decode(readFile(kSuite + "cdfn2c08.png"), &image), S_OK);
    ASSERT_EQ(image->GetImageInfo(&info), S_OK);
    // info still held 25.4 from the first image, so this also shows that the second call filled it
    // in again.
    EXPECT_DOUBLE_EQ(info.Xdpi, 96.0);
    EXPECT_FALSE(info.Flags & ImageFlagsHasRealDPI);
}

} // namespace
} // namespace imaging_test
