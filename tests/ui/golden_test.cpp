// Pixel goldens: a few screens that matter, drawn by the real program and compared pixel for pixel with the
// reference images in tests/goldens/. When a screen differs, what the program drew (NAME.actual.png) and a
// picture of the differences (NAME.diff.png: differing pixels red) are written beside the test program, in
// golden-out/. A deliberate change of look regenerates every reference with one command:
//
//     TESS_UPDATE_GOLDENS=1 ctest --preset dev -R Golden
//
// (the regenerated tests report themselves skipped); then look at the new images and commit them.
#include "os/automation/image_compare.h"
#include "os/automation/png_file.h"
#include "ui/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ui_test::ProgramRun;
using ui_test::runTessarine;
using ui_test::TempDir;

// The soft-key bar's "Menu" button at 96 dpi, and its "About Tessarine" item once the menu is open.
constexpr const char* kTapMenu = "tap 186 307\n";
constexpr const char* kTapAbout = "tap 170 264\n";

struct GoldenScreen {
    const char* name;
    std::vector<std::string> options;
    std::string script; // what happens before the screenshot
};

const GoldenScreen kGoldens[] = {
    {"home_96dpi", {}, ""},
    {"home_192dpi", {"--screen", "480x640", "--dpi", "192"}, ""},
    {"menu_open", {}, kTapMenu},
    {"about_box", {}, std::string(kTapMenu) + kTapAbout},
};

// Names the screen in the test's messages.
void PrintTo(const GoldenScreen& screen, std::ostream* out) {
    *out << screen.name;
}

bool updating() {
    const char* update = std::getenv("TESS_UPDATE_GOLDENS");
    return update && *update && std::string(update) != "0";
}

class Golden : public testing::TestWithParam<GoldenScreen> {};

TEST_P(Golden, TheScreenMatchesItsReferencePixelForPixel) {
    const GoldenScreen& golden = GetParam();
    TempDir dir;
    const std::string shot = dir.path("shot.png");
    std::vector<std::string> args{"--script", dir.write("s", golden.script + "screenshot " + shot + "\n")};
    args.insert(args.end(), golden.options.begin(), golden.options.end());
    ProgramRun run = runTessarine(args);
    ASSERT_TRUE(std::filesystem::exists(shot)) << "status " << run.status << ": " << run.err;
    const auto actual = port::automation::readPng(shot);
    ASSERT_TRUE(actual);

    const std::string reference = std::string(TESS_GOLDEN_DIR) + "/" + golden.name + ".png";
    if (updating()) {
        std::filesystem::copy_file(shot, reference, std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "regenerated " << reference;
    }
    const auto expected = port::automation::readPng(reference);
    ASSERT_TRUE(expected) << "no reference image " << reference
                          << " (TESS_UPDATE_GOLDENS=1 ctest --preset dev -R Golden makes it)";

    const std::string out = std::string(TESS_GOLDEN_OUT) + "/" + golden.name;
    std::filesystem::create_directories(TESS_GOLDEN_OUT);
    const auto comparison = port::automation::compareImages(*actual, *expected, 0, out + ".diff.png");
    if (!comparison.matches())
        port::automation::writePng(out + ".actual.png", *actual);
    EXPECT_TRUE(comparison.sameSize) << actual->width << "x" << actual->height << " drawn, "
                                     << expected->width << "x" << expected->height << " expected";
    EXPECT_EQ(comparison.differing, 0) << "pixels differ (largest channel difference " << comparison.maxDelta
                                       << "): see " << out << ".actual.png and " << out << ".diff.png";
}

INSTANTIATE_TEST_SUITE_P(Screens, Golden, testing::ValuesIn(kGoldens),
                         [](const testing::TestParamInfo<GoldenScreen>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
