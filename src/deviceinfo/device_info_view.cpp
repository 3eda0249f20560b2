#include "deviceinfo/device_info_view.h"

#include "platform/image_loader.h"
#include "plugins/plugin_frame.h"

namespace deviceinfo {

DeviceInfoView::DeviceInfoView() {
    SetName(u"DeviceInfo");
    SetDisplayName(u"Device Info");
    icon = ImageLoader::Instance().Load(MAKEINTRESOURCEW(resources::IDB_DEVICEINFO));
}

LRESULT DeviceInfoView::OnSetFocus(HWND previous) {
    if (isVisit(previous))
        manager().SetFrameMenuBar(resources::IDR_MENUBAR);
    // Handled: the dialog's own focus handling would move the focus to its first control.
    return 0;
}

LRESULT DeviceInfoView::OnCancel(UINT, int, HWND) {
    goHome();
    return 0;
}

} // namespace deviceinfo
