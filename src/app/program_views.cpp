#include "app/application.h"
#include "app/home_view.h"
namespace app {
plugins::PluginViews makeProgramViews() {
    plugins::PluginViews views;
    views.push_back(std::make_unique<HomeView>());
    return views;
}
} // namespace app
