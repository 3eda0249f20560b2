// The program's resources: dialog templates, menus, menu bars, strings, accelerators and images, as one
// table for the program's module.
#pragma once

#include "os/res/resource_table.h"

namespace resources {

// The whole table, built once and kept.
const port::res::ResourceTable& programResources();

// Registers programResources() for GetModuleHandleW(nullptr); true when the module took it.
[[nodiscard]] bool registerProgramResources();

} // namespace resources
