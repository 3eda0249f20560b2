// What every view keeps of the plug-in manager: the manager it goes through (the process's, unless a test
// binds its own), with the two things the views ask of it in the same way.
#pragma once

#include "os/kernel/types.h"
#include "plugins/plugin_manager.h"

namespace plugins {

class ManagerBinding {
public:
    // Null goes back to the process's manager.
    void BindManager(PluginManager* manager) { manager_ = manager; }

protected:
    PluginManager& manager() const { return manager_ ? *manager_ : PluginManager::Instance(); }

    // Whether a focus that came from `previous` is a visit of the view: the frame hands the focus on to the
    // active view whenever it gets it back, which is no new visit (the view's bar is still in front).
    bool isVisit(HWND previous) const {
        IPluginFrame* frame = manager().Frame();
        return !frame || previous != frame->GetFrameWindow();
    }

    // Every view's Cancel: back to the home view.
    void goHome() const { manager().ActivatePlugin(kHomeViewName); }

private:
    PluginManager* manager_ = nullptr;
};

} // namespace plugins
