// ProvisioningView: the OMA Provisioning plug-in, a modeless dialog from template 133 (the "Predefined
// queries:" label and box over the answer's text box and tree). At every focus it takes a fresh standard
// menu bar from the manager and puts its own entries into the bar's "Options" menu; Cancel returns to the
// home view. The catalogue, the queries and their answers join this view later.
#pragma once

#include "os/kernel/types.h"
#include "os/user/dialog.h"
#include "plugins/manager_binding.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "provisioning/view_mode.h"
#include "resources/resource_ids.h"
#include "ui/dialog_impl.h"
#include "ui/message_map.h"

namespace provisioning {

class ProvisioningView : public ui::CDialogImpl<ProvisioningView>,
                         public plugins::PluginViewBase<ProvisioningView>,
                         public plugins::ManagerBinding {
public:
    static constexpr UINT IDD = resources::IDD_PROVISIONING;

    // Named "OmaProvisioning", listed as "OMA Provisioning" with PNG 208.
    ProvisioningView();

    // The menu bar received at the latest focus; null before the first or when the platform refused it.
    HWND FrameMenuBar() const { return frameMenuBar; }
    ViewMode CurrentViewMode() const { return viewMode; }

    LRESULT OnSetFocus(HWND previous);
    LRESULT OnSize(UINT kind, SIZE size);
    LRESULT OnCancel(UINT code, int id, HWND control);

private:
    void buildViewMenu();
    void layout(int width, int height);

    HWND frameMenuBar = nullptr;
    ViewMode viewMode = ViewMode::TreeView;

public:
    using Map = ui::MessageMap<ProvisioningView, ui::OnMessage<WM_SETFOCUS, &ProvisioningView::OnSetFocus>,
                               ui::OnMessage<WM_SIZE, &ProvisioningView::OnSize>,
                               ui::OnCommand<IDCANCEL, &ProvisioningView::OnCancel>>;
};

} // namespace provisioning
