#include "deviceinfo/device_info_view.h"

#include "platform/image_loader.h"
#include "plugins/plugin_frame.h"

namespace deviceinfo {

DeviceInfoView::DeviceInfoView() {
    SetName(u"DeviceInfo");
    SetDisplayName(u"Device Info");
    icon = ImageLoader::Instance().Load(MAKEINTRESOURCEW(resources::IDB_DEVICEINFO));
}

plugins::PluginManager& DeviceInfoView::manager() const {
    return manager_ ? *manager_ : plugins::PluginManager::Instance();
}

LRESULT DeviceInfoView::OnSetFocus(HWND previous) {
    // The frame hands the focus on to the active view whenever it gets it back; that is no new visit to this
    // view, and its bar is still in front.
    plugins::IPluginFrame* frame = manager().Frame();
    if (!frame || previous != frame->GetFrameWindow())
        manager().SetFrameMenuBar(resources::IDR_MENUBAR);
    // Handled: the dialog's own focus handling would move the focus to its first control.
    return 0;
}

LRESULT DeviceInfoView::OnCancel(UINT, int, HWND) {
    manager().ActivatePlugin(plugins::kHomeViewName);
    return 0;
}

} // namespace deviceinfo
