// What the plug-in manager needs of the main frame: its window, the three fields through which the manager
// switches views and menu bars, and its layout. The main frame implements it; the manager never sees the
// frame's concrete type, so the plug-in framework stays below the application.
#pragma once

#include "os/kernel/types.h"

namespace plugins {

class IPluginView;

class IPluginFrame {
public:
    // The frame's own window: the parent of every view window and of the frame's menu bar.
    virtual HWND GetFrameWindow() const = 0;
    // The window that fills the client area; null until the first activation.
    virtual HWND& ClientWindow() = 0;
    // The active view; null until the first activation.
    virtual IPluginView*& ActiveView() = 0;
    // The frame's current menu bar; null when there is none.
    virtual HWND& MenuBar() = 0;
    // Moves and sizes the client window over the frame's whole client area.
    virtual void UpdateLayout() = 0;
    // Whether the frame keeps command `id` for itself (Exit, About ...) rather than passing it to the active
    // view. Such a command reaching a view from the view's own menu bar goes on to the frame when the view
    // does not act on it, so that every view's bar behaves as the frame's.
    virtual bool KeepsCommand(UINT id) const {
        (void)id;
        return false;
    }

protected:
    ~IPluginFrame() = default;
};

} // namespace plugins
