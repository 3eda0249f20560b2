// Screenshots: a surface written as PNG reads back pixel for pixel; the reader decodes every kind of PNG that
// the test suite holds and refuses the damaged ones; the comparison helper tolerates what it is told to and
// leaves a diff image only on a mismatch.
#include "os/automation/image_compare.h"
#include "os/automation/png_file.h"
#include "support/corpora.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace port::automation;

namespace {

const std::string kSuite = tess::test::corpus("png/pngsuite/");

class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() / ("tess-png-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

TEST(PngFile, SurfaceRoundTripsExactlyAndSkipsTheStridePadding) {
    TempDir dir;
    // 7x5 visible pixels in rows of 9: the two padding words per row must not reach the file.
    std::vector<std::uint32_t> bits(9 * 5, 0x00ABCDEFu);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            bits[static_cast<std::size_t>(y) * 9 + x] =
                static_cast<std::uint32_t>((x * 37) << 16 | (y * 51) << 8 | ((x + y) * 23));
    // The unused top byte of a framebuffer word is not colour.
    bits[0] |= 0xFF000000u;
    port::gdi::Surface s{bits.data(), 7, 5, 9};
    ASSERT_TRUE(writePng(dir.file("a.png"), s));

    auto back = readPng(dir.file("a.png"));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width, 7);
    ASSERT_EQ(back->height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(back->at(x, y), bits[static_cast<std::size_t>(y) * 9 + x] & 0x00FFFFFFu)
                << x << "," << y;
}

TEST(PngFile, WritingWhereNoFileCanBeFailsWithoutLeavingOne) {
    TempDir dir;
    std::uint32_t px = 0;
    port::gdi::Surface s{&px, 1, 1, 1};
    EXPECT_FALSE(writePng(dir.file("missing/dir/a.png"), s));
    port::gdi::Surface empty{&px, 0, 0, 0};
    EXPECT_FALSE(writePng(dir.file("empty.png"), empty));
    EXPECT_FALSE(fs::exists(dir.file("empty.png")));
    EXPECT_FALSE(readPng(dir.file("nothing.png")));
}

TEST(PngFile, ReadsEveryColourTypeAndInterlacingAlike) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    // Each interlaced image of the suite holds the same picture as its non-interlaced twin.
    for (const char* type : {"0g01", "0g02", "0g04", "0g08", "0g16", "2c08", "2c16", "3p01", "3p02", "3p04",
                             "3p08", "4a08", "4a16", "6a08", "6a16"}) {
        SCOPED_TRACE(type);
        auto plain = readPng(kSuite + "basn" + type + ".png");
        auto interlaced = readPng(kSuite + "basi" + type + ".png");
        ASSERT_TRUE(plain && interlaced);
        EXPECT_EQ(plain->width, 32);
        EXPECT_EQ(plain->height, 32);
        EXPECT_TRUE(compareImages(*interlaced, *plain, 0).matches());
    }
    // Odd sizes, 1 to 40 pixels.
    for (int n : {1, 2, 3, 9, 33, 40}) {
        char name[32];
        std::snprintf(name, sizeof name, "s%02dn3p%02d.png", n, n < 5 ? 1 : (n < 32 ? 2 : 4));
        auto img = readPng(kSuite + name);
        ASSERT_TRUE(img) << name;
        EXPECT_EQ(img->width, n) << name;
        EXPECT_EQ(img->height, n) << name;
    }
    // A grey 1-bit image is black and white, the first pixel of basn0g01 is white.
    auto bw = readPng(kSuite + "basn0g01.png");
    ASSERT_TRUE(bw);
    EXPECT_EQ(bw->at(0, 0), 0x00FFFFFFu);
}

TEST(PngFile, RefusesEveryDamagedFileOfTheSuite) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(kSuite)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 2 || name[0] != 'x' || entry.path().extension() != ".png")
            continue;
        ++seen;
        EXPECT_FALSE(readPng(entry.path().string())) << name;
    }
    EXPECT_GE(seen, 10);
}

TEST(ImageCompare, ToleranceSizeAndDiffImage) {
    TempDir dir;
    Image a{2, 1, {0x00102030u, 0x00FFFFFFu}};
    Image b = a;
    b.pixels[1] = 0x00FFFCFFu; // green off by 3

    auto within = compareImages(a, b, 3, dir.file("none.png"));
    EXPECT_TRUE(within.matches());
    EXPECT_EQ(within.maxDelta, 3);
    EXPECT_FALSE(fs::exists(dir.file("none.png")));

    auto beyond = compareImages(a, b, 2, dir.file("diff.png"));
    EXPECT_FALSE(beyond.matches());
    EXPECT_EQ(beyond.differing, 1);
    auto diff = readPng(dir.file("diff.png"));
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->at(1, 0), 0x00FF0000u);
    EXPECT_NE(diff->at(0, 0), 0x00FF0000u);

    Image tall{2, 2, {0, 0, 0, 0}};
    Image wide{2, 1, {0, 0}};
    auto sized = compareImages(tall, wide, 255);
    EXPECT_FALSE(sized.sameSize);
    EXPECT_FALSE(sized.matches());
    EXPECT_EQ(sized.differing, 2);
}

} // namespace
