// The program until the application's main frame arrives: an empty desktop (the screen cleared to the desktop
// colour) and the message loop, which runs until a script ends or the window is closed.
#include "app/application.h"

#include "os/backend/screen.h"
#include "os/user/user.h"

namespace app {

namespace {
// The desktop behind every window: the handheld's plain white.
constexpr std::uint32_t kDesktopColour = 0x00FFFFFFu;

void clearDesktop() {
    port::Screen& screen = port::Screen::get();
    port::gdi::Surface& s = screen.surface();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.pixels[static_cast<std::size_t>(y) * s.stride + x] = kDesktopColour;
    screen.addDamage(RECT{0, 0, s.width, s.height});
}
} // namespace

int runApplication(const Options&) {
    clearDesktop();
    MSG msg{};
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // -1: nothing can ever arrive any more (no input source and no other thread); end rather than spin.
        if (got == 0 || got == -1)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
}

} // namespace app
