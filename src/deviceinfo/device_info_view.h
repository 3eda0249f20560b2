// DeviceInfoView: the Device Info plug-in, a modeless dialog from template 131 that fills the main frame's
// client area. At every focus that comes from inside the program it puts the frame's standard menu bar back;
// Cancel returns to the home view. The facts and their property list join this view later.
#pragma once

#include "os/kernel/types.h"
#include "os/user/dialog.h"
#include "plugins/manager_binding.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "resources/resource_ids.h"
#include "ui/dialog_impl.h"
#include "ui/message_map.h"

namespace deviceinfo {

class DeviceInfoView : public ui::CDialogImpl<DeviceInfoView>,
                       public plugins::PluginViewBase<DeviceInfoView>,
                       public plugins::ManagerBinding {
public:
    static constexpr UINT IDD = resources::IDD_DEVICEINFO;

    // Named "DeviceInfo", listed as "Device Info" with bitmap 202.
    DeviceInfoView();

    LRESULT OnSetFocus(HWND previous);
    LRESULT OnCancel(UINT code, int id, HWND control);

private:
public:
    using Map = ui::MessageMap<DeviceInfoView, ui::OnMessage<WM_SETFOCUS, &DeviceInfoView::OnSetFocus>,
                               ui::OnCommand<IDCANCEL, &DeviceInfoView::OnCancel>>;
};

} // namespace deviceinfo
