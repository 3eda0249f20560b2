// The plug-in manager: views owned for the process's life, registered once, activated by name.
#include "plugins/plugin_manager.h"

#include "os/user/user.h"
#include "plugins/frame_commands.h"

namespace plugins {

namespace {

PluginViewFactory g_factory = nullptr;

} // namespace

void PluginManager::SetViewFactory(PluginViewFactory factory) {
    g_factory = factory;
}

PluginManager& PluginManager::Instance() {
    // Deliberately never destroyed: the views live until the process ends, their windows die with the frame.
    static PluginManager* instance = new PluginManager(g_factory ? g_factory() : PluginViews{});
    return *instance;
}

PluginManager::PluginManager(PluginViews views) : views_(std::move(views)) {}

void PluginManager::Init(IPluginFrame* frame) {
    if (!frame || initialised_)
        return;
    initialised_ = true;
    frame_ = frame;
    if (HWND window = frame->GetFrameWindow()) {
        WCHAR title[kViewTextSize] = {};
        const int n = GetWindowTextW(window, title, kViewTextSize);
        homeTitle_.assign(title, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    plugins_.reserve(views_.size());
    for (const auto& view : views_) {
        if (!view)
            continue;
        LPCWSTR name = view->GetName();
        plugins_.push_back(PluginEntry{name ? std::u16string(name) : std::u16string(), view.get()});
    }
}

const PluginEntry* PluginManager::Find(LPCWSTR name) const {
    if (!name)
        return nullptr;
    const std::u16string_view wanted(name);
    for (const PluginEntry& entry : plugins_)
        if (entry.name == wanted)
            return &entry;
    return nullptr;
}

IPluginView* PluginManager::ActivePlugin() const {
    return frame_ ? frame_->ActiveView() : nullptr;
}

void PluginManager::ActivatePlugin(LPCWSTR name) {
    if (!initialised_)
        return;
    const PluginEntry* entry = Find(name);
    if (!entry)
        return;
    IPluginView* view = entry->view;

    // A view's window is made on its first activation, as a child of the frame; later ones reuse it.
    HWND window = view->GetViewWindow();
    if (!window) {
        window = view->CreateView(frame_->GetFrameWindow());
        if (window)
            handFrameCommandsOn(window, *frame_);
    }

    // The previous view (the same one when it is activated again) goes out of sight and gives up the pane's
    // identifier, so that exactly one child of the frame carries it.
    if (IPluginView* previous = frame_->ActiveView()) {
        if (HWND old = previous->GetViewWindow()) {
            ShowWindow(old, SW_HIDE);
            SetWindowLongW(old, GWL_ID, 0);
        }
    }

    frame_->ClientWindow() = view->GetViewWindow();
    frame_->ActiveView() = view;
    SetWindowLongW(window, GWL_ID, kClientPaneId);

    // The title bar names what is shown.
    LPCWSTR displayName = view->GetDisplayName();
    SetWindowTextW(frame_->GetFrameWindow(), displayName && *displayName ? displayName : homeTitle_.c_str());

    // The focus comes before the window is shown: views put up their menu bar when they receive it.
    SetFocus(window);
    frame_->UpdateLayout();
    ShowWindow(window, SW_SHOW);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

} // namespace plugins
