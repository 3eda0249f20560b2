// The program's setting for a view in a benchmark (view_host.h).
#include "support/view_host.h"

#include "os/comctl/common_controls.h"
#include "os/res/res.h"
#include "os/services/imaging/imaging.h"
#include "platform/image_loader.h"
#include "resources/program_resources.h"

#include <cstdlib>

namespace bench {

namespace {

// 26 + 268 = 294, which leaves 26 of the screen's 320 rows below the host for the menu bar.
constexpr int kTop = 26; // the navigation bar's height at 96 dpi
constexpr int kWidth = 240;
constexpr int kHeight = 268;

} // namespace

ViewHost::ViewHost(const WCHAR* className, DWORD style) {
    if (!resources::registerProgramResources() || !module_.Init(GetModuleHandleW(nullptr)))
        std::abort();
    InitCommonControls();
    port::imaging::registerImagingFactory();
    if (!ImageLoader::Instance().Prepare())
        std::abort();
    WNDCLASSW wc{};
    // The host adds no behaviour of its own: what a view sends to its parent gets the default
    // handling.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, className, u"", style, 0, kTop, kWidth, kHeight, nullptr, nullptr, nullptr,
                              nullptr);
}

// The window is destroyed while the module still stands, and the handle is cleared so that
// window() no longer returns a dead one.
void ViewHost::close() {
    if (window_)
        DestroyWindow(window_);
    window_ = nullptr;
    module_.Term();
}

void ViewHost::place(HWND view) {
    // For a child view 0, 0 is the host's own corner, so kTop is not added a second time.
    SetWindowPos(view, nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace bench
