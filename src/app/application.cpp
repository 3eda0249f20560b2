#include "app/application.h"

#include "app/main_frame.h"
#include "os/comctl/common_controls.h"
#include "os/services/com.h"
#include "os/shell/shell_dialog.h"
#include "os/user/user.h"
#include "platform/image_loader.h"
#include "ui/app_module.h"
#include "ui/message_loop.h"

#include <memory>

namespace app {

int runApplication(HINSTANCE instance, int show) {
    // Failures of the component model and of the controls' start-up are not fatal: the views that need
    // them find out for themselves.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_DATE_CLASSES;
    (void)InitCommonControlsEx(&controls);
    (void)SHInitExtraControls();

    ui::CAppModule module;
    const bool moduleReady = module.Init(instance);

    // The views' constructors load their icons through it.
    (void)ImageLoader::Instance().Prepare();
    plugins::PluginManager::SetViewFactory(&makeProgramViews);

    int result = 0;
    {
        auto loop = std::make_unique<ui::CMessageLoop>();
        module.AddMessageLoop(loop.get());
        auto frame = std::make_unique<MainFrame>();
        if (frame->CreateFrame()) {
            frame->ShowWindow(show);
            result = loop->Run();
        }
        module.RemoveMessageLoop();
        frame.reset();
    }

    if (moduleReady)
        module.Term();
    if (SUCCEEDED(com))
        CoUninitialize();
    return result;
}

} // namespace app
