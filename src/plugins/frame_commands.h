// The commands that the main frame keeps for itself (Exit, About ...) reach a view directly when they come
// from the view's own menu bar (the home view's and the File Explorer's). The manager hands such a command on
// to the frame whenever the view does not act on it, so that every view's bar behaves as the frame's,
// without each view carrying a copy of the frame's handling.
#pragma once

#include "os/kernel/types.h"
#include "plugins/plugin_frame.h"

namespace plugins {

// Watches `view`'s window for commands that `frame` keeps; one the view does not handle is posted on to the
// frame's window, unchanged. Everything else reaches the view's window procedure as before.
void handFrameCommandsOn(HWND view, IPluginFrame& frame);

} // namespace plugins
