// The start-up benchmark's peer: a program that does only what the port's start does without the application.
// It creates the screen, puts the headless backend with a script driver on it, runs the message loop until
// the script closes it and exits with the script's status. No device folder, no imaging, no window, so the
// difference to tessarine is what the program itself adds to a start.
//
// Usage: bench_headless_only SCRIPT [WIDTH HEIGHT DPI] (the screen defaults to 240 x 320 at 96 dpi).
#include "os/automation/script_driver.h"
#include "os/backend/headless/headless_backend.h"
#include "os/backend/screen.h"
#include "os/user/user.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::fputs("usage: bench_headless_only SCRIPT [WIDTH HEIGHT DPI]\n", stderr);
        return 2;
    }
    int width = 240;
    int height = 320;
    int dpi = 96;
    if (argc == 5) {
        width = std::atoi(argv[2]);
        height = std::atoi(argv[3]);
        dpi = std::atoi(argv[4]);
        if (width < 16 || width > 4096 || height < 16 || height > 4096 || dpi < 24 || dpi > 960) {
            std::fputs("bench_headless_only: bad screen\n", stderr);
            return 2;
        }
    }
    auto file = std::make_unique<std::ifstream>(argv[1], std::ios::binary);
    if (!*file) {
        std::fprintf(stderr, "bench_headless_only: cannot open script '%s'\n", argv[1]);
        return 2;
    }
    auto driver =
        std::make_shared<port::automation::ScriptDriver>(std::move(file), false, std::cout, std::cerr);

    port::Screen& screen = port::Screen::create(width, height, dpi);
    screen.setBackend(
        std::make_unique<port::HeadlessBackend>([driver](DWORD timeoutMs) { driver->idle(timeoutMs); }));

    MSG msg{};
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The backend may call into the driver until it goes.
    screen.setBackend(nullptr);
    std::fflush(nullptr);
    return driver->exitStatus().value_or(msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0);
}
