// The menus' inner model, shared by the item calls (menu.cpp) and the popup loop (menu_track.cpp): the
// menu objects behind HMENU handles, their items, the lock that guards them and the item searches.
#pragma once

#include "os/kernel/handle_table.h"
#include "os/user/menu.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace port::user::menus {

struct MenuItem {
    UINT type = MFT_STRING; // MFT_ bits
    UINT state = 0;         // MFS_ bits
    UINT id = 0;
    HMENU sub = nullptr;
    std::u16string text;
    ULONG_PTR data = 0;

    bool separator() const { return (type & MFT_SEPARATOR) != 0; }
    bool ownerDraw() const { return (type & MFT_OWNERDRAW) != 0; }
    bool grayed() const { return (state & MFS_GRAYED) != 0; }
    bool checked() const { return (state & MFS_CHECKED) != 0; }
    // What a tap or Return may act on: a command or a submenu that is not grayed.
    bool selectable() const { return !separator() && !grayed(); }
};

struct Menu {
    bool popup = false;
    std::vector<MenuItem> items;
};

// Every menu call holds this while it reads or changes items; no message is sent while it is held.
std::recursive_mutex& lock();
HandleTable<Menu>& table();

// The menu behind a handle; null with ERROR_INVALID_MENU_HANDLE for a stale or foreign one.
std::shared_ptr<Menu> menuOf(HMENU menu);

struct Found {
    HMENU handle = nullptr;
    std::shared_ptr<Menu> menu;
    std::size_t index = 0;
    MenuItem& item() const { return menu->items[index]; }
};
// By position or by command (depth first through submenus). Sets ERROR_MENU_ITEM_NOT_FOUND when missing.
std::optional<Found> findItem(HMENU menu, UINT item, UINT flags);

} // namespace port::user::menus
