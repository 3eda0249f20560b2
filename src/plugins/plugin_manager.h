// The plug-in manager: the one owner of the program's views, their registry by name, and the switch of the
// view that fills the main frame. All navigation goes through ActivatePlugin; views that put the shared
// menu bar back in front at every focus get it from SetFrameMenuBar.
//
// The views are made by a function that the program supplies (SetViewFactory, before the first Instance());
// it constructs them in whatever order the program needs and returns them in registration order, which is
// also the home view's order. A manager made directly from a set of views (tests) behaves the same.
#pragma once

#include "os/kernel/types.h"
#include "plugins/plugin_frame.h"
#include "plugins/plugin_view.h"

#include <memory>
#include <string>
#include <vector>

namespace plugins {

// The control identifier of the frame's client pane, given to the active view's window.
constexpr int kClientPaneId = 59648;
// The home view's name: every "back" activates it.
inline constexpr const WCHAR* kHomeViewName = u"PluginView";

struct PluginEntry {
    // An owned copy of the view's GetName() at registration.
    std::u16string name;
    IPluginView* view = nullptr;
};

using PluginViews = std::vector<std::unique_ptr<IPluginView>>;
using PluginViewFactory = PluginViews (*)();

class PluginManager {
public:
    // The factory that the first Instance() calls; later calls change nothing once the manager exists.
    static void SetViewFactory(PluginViewFactory factory);
    // The process-wide manager, made (with its views) on the first call and never destroyed.
    static PluginManager& Instance();

    // A manager owning `views`, given in registration order; nothing is registered until Init.
    explicit PluginManager(PluginViews views);
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // Binds the manager to the frame and registers the views; nothing when `frame` is null or on a second
    // call.
    void Init(IPluginFrame* frame);
    const std::vector<PluginEntry>& Plugins() const { return plugins_; }
    // The first entry whose name equals `name` exactly (case-sensitive); null when there is none.
    const PluginEntry* Find(LPCWSTR name) const;
    // Makes the named view the one that fills the frame, and names it in the frame's title (the view's
    // display name, or the frame's own title for a view without one); nothing before Init or for an unknown
    // name.
    void ActivatePlugin(LPCWSTR name);
    // The frame's active view; null before the first activation.
    IPluginView* ActivePlugin() const;
    IPluginFrame* Frame() const { return frame_; }
    // A new frame menu bar from menu-bar resource `resourceId`, which replaces (and destroys) the frame's
    // current one; null when the platform refuses the bar, which leaves the current bar in place.
    HWND SetFrameMenuBar(UINT resourceId);

private:
    PluginViews views_;
    // The frame's title at Init, shown again while a view without a display name (the home view) is active.
    std::u16string homeTitle_;
    bool initialised_ = false;
    std::vector<PluginEntry> plugins_;
    IPluginFrame* frame_ = nullptr;
};

} // namespace plugins
