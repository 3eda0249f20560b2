// The program's setting for a plug-in view in a benchmark, as the program gives it: the resources, the
// module, the common controls, the imaging component with the image loader, and a top-level window that
// holds the view where the program shows it on the 240 x 320 screen (below the navigation bar, above the
// menu bar). Kept apart from bench_support, which the benchmarks below the program use without any of this.
#pragma once

#include "os/user/user.h"
#include "ui/app_module.h"

namespace bench {

class ViewHost {
public:
    // The window's class is registered under `className`; the program stops when the setting cannot be made.
    explicit ViewHost(const WCHAR* className, DWORD style = WS_POPUP | WS_VISIBLE);

    HWND window() const { return window_; }
    // Puts a view made in the host over the host's whole area.
    static void place(HWND view);
    // Destroys the window and ends the module, for a setting that goes before the program does.
    void close();

private:
    ui::CAppModule module_;
    HWND window_ = nullptr;
};

} // namespace bench
