// The SDL2 backend in a real (virtual) X server: the probe program opens the window, checks that a frame
// reaches it pixel for pixel, that a click reaches the right window at the right point, and that closing the
// window closes the program's window.
#include "os/backend/sdl2/sdl_backend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

bool onPath(const std::string& program) {
    std::string cmd = "command -v " + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

TEST(SdlBackend, FrameAndClickUnderXvfb) {
    if (!onPath("xvfb-run"))
        GTEST_SKIP()
            << "xvfb-run is not installed (package xvfb), so there is no X server to open a window on";
    // Under the sanitizers, leak checking is off for the probe alone: SDL's video drivers (D-Bus, the X and
    // GL libraries, some loaded and unloaded at run time) keep allocations that they never free. The window
    // system's own leaks are checked by its in-process tests.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string env = "ASAN_OPTIONS='" + std::string(asan ? asan : "") + ":detect_leaks=0' ";
    const std::string cmd = env + "xvfb-run -a -s '-screen 0 800x800x24' " + SDL_PROBE + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), p))
        output += buf.data();
    int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    for (const char* line :
         {"the frame reached the window: ok", "screen pixels are scaled without blur: ok",
          "what the windows paint reaches the window: ok",
          "a click reaches the window under it at its client point: ok",
          "keys and text reach the focus window: ok", "closing the window closes the top-level window: ok"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

// A window that does not fit the display gets the largest scale that does, never less than 1.
TEST(SdlBackend, TheScaleIsLoweredToFitTheUsableArea) {
    struct Case {
        int asked, width, height, usableWidth, usableHeight, expected;
    };
    const Case cases[] = {
        {1, 240, 320, 1920, 1050, 1}, {3, 240, 320, 1920, 1050, 3}, {8, 240, 320, 1920, 1050, 3},
        {8, 480, 640, 1920, 1050, 1}, {4, 240, 320, 960, 1280, 4},  {2, 240, 320, 100, 100, 1},
        {8, 240, 320, 1920, 2560, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(port::SdlBackend::fittingScale(c.asked, c.width, c.height, c.usableWidth, c.usableHeight),
                  c.expected)
            << c.asked << " " << c.width << "x" << c.height << " in " << c.usableWidth << "x"
            << c.usableHeight;
}

} // namespace
