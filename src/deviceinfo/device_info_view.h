// DeviceInfoView: the Device Info plug-in, a modeless dialog from template 131 that fills the main frame's
// client area with a property list of the device's nine facts under three groups: General (device name, OEM
// name, platform name and type, processor, resolution), Security (trusted mode, security mode) and Internet
// (the browser's user agent). The facts are read once, when the window is made; the user-agent row is the
// only editable one, and what is typed there stays in the row. At every focus that comes from inside the
// program it puts the frame's standard menu bar back and passes the focus to the list; Cancel returns to the
// home view.
#pragma once

#include "controls/property_list_ctrl.h"
#include "os/kernel/types.h"
#include "os/user/dialog.h"
#include "plugins/manager_binding.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "resources/resource_ids.h"
#include "ui/dialog_impl.h"
#include "ui/message_map.h"

#include <array>

namespace deviceinfo {

// The property list's control identifier.
constexpr int IDC_PROPERTY_LIST = 1015;

class DeviceInfoView : public ui::CDialogImpl<DeviceInfoView>,
                       public plugins::PluginViewBase<DeviceInfoView>,
                       public plugins::ManagerBinding {
public:
    static constexpr UINT IDD = resources::IDD_DEVICEINFO;
    static constexpr int kRowCount = 9;

    // Named "DeviceInfo", listed as "Device Info" with bitmap 202; the groups and rows are put together here
    // and filled when the window is made.
    DeviceInfoView();

    controls::PropertyListCtrl& List() { return list; }
    controls::TextPropertyRow& Row(int i) { return rows[static_cast<std::size_t>(i)]; }

    LRESULT OnInitDialog(HWND focus, LPARAM param);
    LRESULT OnSetFocus(HWND previous);
    LRESULT OnSize(UINT type, SIZE size);
    LRESULT OnCancel(UINT code, int id, HWND control);

private:
    void fillRows();

    // The rows come first so that they outlive the list, which may still hold them when it goes.
    controls::PropertyGroupRow general;
    controls::PropertyGroupRow security;
    controls::PropertyGroupRow internet;
    std::array<controls::TextPropertyRow, kRowCount> rows;
    controls::PropertyListCtrl list;

public:
    using Map = ui::MessageMap<DeviceInfoView, ui::OnMessage<WM_INITDIALOG, &DeviceInfoView::OnInitDialog>,
                               ui::OnMessage<WM_SETFOCUS, &DeviceInfoView::OnSetFocus>,
                               ui::OnMessage<WM_SIZE, &DeviceInfoView::OnSize>,
                               ui::OnCommand<IDCANCEL, &DeviceInfoView::OnCancel>>;
};

} // namespace deviceinfo
