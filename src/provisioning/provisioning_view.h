// ProvisioningView: the OMA Provisioning plug-in, a modeless dialog from template 133. The "Predefined
// queries:" box lists the catalogue; choosing a line sends its query document to the device's configuration
// service on a worker thread and shows the answer, resultDocument, as a tree, as XML text or as a page.
// Open hands a provisioning file to the same service, Save writes the answer to a file, and the "Options"
// menu's "Map networks" and "Export" exercise the connection manager.
//
// While a run's worker holds resultDocument, everything that would read or replace it (another query, Open,
// Save, a mode change, the network commands) is ignored, not queued: the user sees the answer of what they
// chose when it started, and the box goes back to the running query's line.
#pragma once

#include "os/kernel/types.h"
#include "os/user/dialog.h"
#include "plugins/manager_binding.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "provisioning/network_test.h"
#include "provisioning/query_runner.h"
#include "provisioning/result_html_view.h"
#include "provisioning/result_text_view.h"
#include "provisioning/result_tree.h"
#include "provisioning/view_mode.h"
#include "resources/resource_ids.h"
#include "ui/controls.h"
#include "ui/dialog_impl.h"
#include "ui/message_map.h"
#include "xml/xml_node.h"

#include <vector>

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
    int SelectedId() const { return selectedId; }
    const XmlNodeRef& ResultDocument() const { return resultDocument; }
    const std::vector<DestinationNetwork>& Destinations() const { return destinations; }
    QueryRunner& Runner() { return runner; }

    LRESULT OnInitView(HWND focus, LPARAM param);
    LRESULT OnSetFocus(HWND previous);
    LRESULT OnDestroy();
    LRESULT OnSize(UINT kind, SIZE size);
    LRESULT OnSelectAll(UINT code, int id, HWND control);
    LRESULT OnOpen(UINT code, int id, HWND control);
    LRESULT OnSave(UINT code, int id, HWND control);
    LRESULT OnQuerySelected(UINT code, int id, HWND control);
    LRESULT OnViewMode(UINT code, int id, HWND control);
    LRESULT OnExport(UINT code, int id, HWND control);
    LRESULT OnMapNetworks(UINT code, int id, HWND control);
    LRESULT OnCancel(UINT code, int id, HWND control);

    // The operations behind the commands.
    void runPredefinedQuery();
    void openProvisioningFile();
    void saveResultFile();
    void setViewMode(UINT command);
    void testNetworkMapping();
    void mapNetworks();
    void refreshResult();
    void showResultControl();
    void appendOutput(LPCWSTR text);

private:
    void buildViewMenu();
    void layout(int width, int height);
    void selectLineOf(int id);
    void runText(LPCWSTR text);

    HWND frameMenuBar = nullptr;
    int selectedId = 0;
    QueryRunner runner;
    ui::CComboBox queryBox;
    ViewMode viewMode = ViewMode::TreeView;
    ResultTextView textView;
    ResultTree tree;
    XmlNodeRef resultDocument;
    std::vector<DestinationNetwork> destinations;
    ResultHtmlView htmlView;

public:
    using Map = ui::MessageMap<
        ProvisioningView, ui::OnMessage<WM_INITDIALOG, &ProvisioningView::OnInitView>,
        ui::OnMessage<WM_SETFOCUS, &ProvisioningView::OnSetFocus>,
        ui::OnMessage<WM_DESTROY, &ProvisioningView::OnDestroy>,
        ui::OnMessage<WM_SIZE, &ProvisioningView::OnSize>,
        ui::OnCommand<resources::ID_OPTIONS, &ProvisioningView::OnSelectAll>,
        ui::OnCommand<resources::ID_FILE_OPEN, &ProvisioningView::OnOpen>,
        ui::OnCommand<resources::ID_FILE_SAVE, &ProvisioningView::OnSave>,
        ui::OnCommand<resources::IDC_QUERY_BOX, &ProvisioningView::OnQuerySelected, CBN_SELCHANGE>,
        ui::OnCommandRange<resources::ID_VIEW_TREE, resources::ID_VIEW_HTML, &ProvisioningView::OnViewMode>,
        ui::OnCommand<resources::ID_EXPORT, &ProvisioningView::OnExport>,
        ui::OnCommand<resources::ID_MAP_NETWORKS, &ProvisioningView::OnMapNetworks>,
        ui::OnCommand<IDCANCEL, &ProvisioningView::OnCancel>>;
};

} // namespace provisioning
