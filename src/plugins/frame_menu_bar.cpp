// The frame's menu bar, handed out by the plug-in manager to views that put the shared bar back in front
// whenever they receive the focus.
#include "os/shell/menubar.h"
#include "os/user/user.h"
#include "plugins/plugin_manager.h"
#include "ui/app_module.h"

namespace plugins {

HWND PluginManager::SetFrameMenuBar(UINT resourceId) {
    if (!frame_)
        return nullptr;
    SHMENUBARINFO info{};
    info.cbSize = sizeof(info);
    info.hwndParent = frame_->GetFrameWindow();
    info.dwFlags = 0;
    info.nToolBarId = resourceId;
    info.hInstRes = ui::resourceInstance();
    info.nBmpId = 0;
    info.cBmpImages = 0;
    if (!SHCreateMenuBar(&info) || !info.hwndMB)
        return nullptr;
    // Views ask for a new bar at every focus, so the bar it replaces is destroyed here; kept, every old bar
    // would live on hidden until the frame goes.
    HWND& current = frame_->MenuBar();
    HWND replaced = current;
    current = info.hwndMB;
    if (replaced && replaced != info.hwndMB)
        DestroyWindow(replaced);
    return info.hwndMB;
}

} // namespace plugins
