// The program until the application's main frame arrives: an empty desktop (the screen cleared to the desktop
// colour) and the message loop, which runs until a script ends or the window is closed.
#include "app/application.h"

#include "os/backend/screen.h"
#include "os/gdi/gdi.h"
#include "os/user/user.h"

namespace app {

namespace {
void clearDesktop() {
    port::Screen& screen = port::Screen::get();
    const RECT all{0, 0, screen.width(), screen.height()};
    HDC dc = GetDC(nullptr);
    if (!dc)
        return;
    FillRect(dc, &all, GetSysColorBrush(COLOR_BACKGROUND));
    ReleaseDC(nullptr, dc);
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
