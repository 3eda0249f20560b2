// The frame's side of the plug-in manager for tests: a top-level window of the test's own class T that lends
// its whole client area to the active view's window, as the main frame does. T names its class
// (GetWndClassInfo) and its message map, and may add to the layout.
#pragma once

#include "os/user/user.h"
#include "plugins/plugin_frame.h"
#include "plugins/plugin_view.h"
#include "ui/window.h"

namespace tess::test {

template <class T> class PaneFrame : public ui::CWindowImpl<T>, public plugins::IPluginFrame {
public:
    HWND client = nullptr;
    plugins::IPluginView* active = nullptr;
    HWND bar = nullptr;

    HWND GetFrameWindow() const override { return this->m_hWnd; }
    HWND& ClientWindow() override { return client; }
    plugins::IPluginView*& ActiveView() override { return active; }
    HWND& MenuBar() override { return bar; }
    void UpdateLayout() override {
        RECT r;
        ::GetClientRect(this->m_hWnd, &r);
        if (client)
            ::SetWindowPos(client, nullptr, 0, 0, r.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
};

} // namespace tess::test
