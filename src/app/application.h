// The program once the port has started and the single-instance check said to go on: the platform's
// services that the views need, the main frame, and the user-interface thread's message loop.
#pragma once

#include "os/kernel/types.h"
#include "plugins/plugin_manager.h"

namespace app {

// The program's five views, made in the order home, Device Info, File Explorer, OMA Provisioning, Contacts,
// and returned in registration order: home, Device Info, Contacts, File Explorer, OMA Provisioning.
plugins::PluginViews makeProgramViews();

// Initialises the component model, the controls, the module state and the image loader, creates and shows
// the main frame with `show`, and runs the loop until the frame closes. Returns the quit message's value (1
// when the frame closes normally), or 0 when the frame cannot be created.
int runApplication(HINSTANCE instance, int show);

} // namespace app
