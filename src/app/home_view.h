// HomeView: the start screen, a full-client-area icon list of the views that have an icon, in registration
// order. A tap or Enter on an entry opens that view through the plug-in manager; every "back" of the other
// views activates this one again by its name, "PluginView". Cancel here ends the program.
#pragma once

#include "app/icon_list_view.h"
#include "os/comctl/imagelist.h"
#include "os/kernel/types.h"
#include "plugins/manager_binding.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "resources/resource_ids.h"
#include "ui/dialog_impl.h"
#include "ui/message_map.h"

namespace app {

class HomeView : public ui::CDialogImpl<HomeView>,
                 public plugins::PluginViewBase<HomeView>,
                 public plugins::ManagerBinding {
public:
    static constexpr UINT IDD = resources::IDD_PLUGINVIEW;

    // Named "PluginView", with an empty display name and no icon, so it never lists itself.
    HomeView();

    // The menu bar made at the latest focus; the one it replaced is destroyed.
    HWND MenuBar() const { return menuBar; }

    LRESULT OnInitDialog(HWND focus, LPARAM param);
    LRESULT OnSetFocus(HWND previous);
    LRESULT OnSize(UINT kind, SIZE size);
    LRESULT OnListClick(LPNMHDR header);
    LRESULT OnListKeyDown(LPNMHDR header);
    LRESULT OnCancel(UINT code, int id, HWND control);
    LRESULT OnAbout(UINT code, int id, HWND control);

private:
    void fillList();
    void open(int item);

    IconListView list;
    // Both the normal and the small image list of the list view, which owns it.
    HIMAGELIST imageList = nullptr;
    HWND menuBar = nullptr;

public:
    // The icon list sees the dialog's messages first: it erases and custom-draws the list, and passes the
    // list's other notifications on to the entries after it.
    using Map = ui::MessageMap<
        HomeView, ui::ChainMember<&HomeView::list>, ui::OnMessage<WM_INITDIALOG, &HomeView::OnInitDialog>,
        ui::OnMessage<WM_SETFOCUS, &HomeView::OnSetFocus>, ui::OnMessage<WM_SIZE, &HomeView::OnSize>,
        ui::OnNotify<resources::IDC_PLUGIN_LIST, NM_CLICK, &HomeView::OnListClick>,
        ui::OnNotify<resources::IDC_PLUGIN_LIST, LVN_KEYDOWN, &HomeView::OnListKeyDown>,
        ui::OnCommand<IDCANCEL, &HomeView::OnCancel>,
        ui::OnCommand<resources::ID_APP_ABOUT, &HomeView::OnAbout>>;
};

} // namespace app
