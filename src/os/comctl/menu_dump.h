// Menus in the dump: the content of the popup menu window "#32768" (its menu's items) and the writer of a
// menu's items that a menu bar's dump uses for the menus of its buttons.
#pragma once

#include "os/kernel/types.h"
#include "os/user/describe.h"

namespace port::comctl {

// An array with one object per item: "text" (as the menu holds it, "&" included), "command", "checked",
// "enabled", "selected": true for the selected item of an open popup, and "separator": true for a separator,
// "ownerDraw": true with the item "data" for an owner-drawn item, "submenu" (the same array, for the
// submenu's items) for a submenu. A bad handle writes [].
void writeMenuItems(HMENU menu, port::user::DumpWriter& out);

// Makes the dump show open popup menus: {"menu": handle, "items": [...]}.
void registerMenuDumpContent();

} // namespace port::comctl
