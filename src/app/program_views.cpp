// The program's views. The factory runs at the plug-in manager's first use, while the main frame handles its
// creation.
#include "app/application.h"
#include "app/home_view.h"
#include "contacts/contact_view.h"
#include "deviceinfo/device_info_view.h"
#include "fileexplorer/file_explorer_view.h"
#include "provisioning/provisioning_view.h"

namespace app {

plugins::PluginViews makeProgramViews() {
    // Construction order and registration order differ; the home view lists the views in the second.
    auto home = std::make_unique<HomeView>();
    auto deviceInfo = std::make_unique<deviceinfo::DeviceInfoView>();
    auto fileExplorer = std::make_unique<fileexplorer::FileExplorerView>();
    auto provisioning = std::make_unique<provisioning::ProvisioningView>();
    auto contacts = std::make_unique<contacts::ContactView>();

    plugins::PluginViews views;
    views.push_back(std::move(home));
    views.push_back(std::move(deviceInfo));
    views.push_back(std::move(contacts));
    views.push_back(std::move(fileExplorer));
    views.push_back(std::move(provisioning));
    return views;
}

} // namespace app
