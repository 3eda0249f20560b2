// The pieces that programResources() puts together, one group per source file.
#pragma once

#include "os/res/resource_table.h"

#include <vector>

namespace resources::parts {

// dialog_templates.cpp
std::vector<port::res::Named<port::res::DialogTemplate>> dialogs();

// menus.cpp
std::vector<port::res::Named<port::res::MenuTemplate>> menus();
std::vector<port::res::Named<port::res::MenuBarTemplate>> menuBars();
std::vector<port::res::Named<port::res::AcceleratorTable>> accelerators();

} // namespace resources::parts
