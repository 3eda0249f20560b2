// Menu handles and their items: CreateMenu, CreatePopupMenu, DestroyMenu, IsMenu, LoadMenuW,
// LoadMenuIndirectW, GetSubMenu, GetMenuItemCount, GetMenuItemID, GetMenuState, InsertMenuW, AppendMenuW,
// ModifyMenuW, DeleteMenu, RemoveMenu, CheckMenuItem, EnableMenuItem, GetMenuItemInfoW, SetMenuItemInfoW and
// InsertMenuItemW. The popup loop is in menu_track.cpp.
#include "os/kernel/kernel.h"
#include "os/res/res.h"
#include "os/user/menu_model.h"

#include <algorithm>
#include <unordered_set>

namespace port::user::menus {

// Keeps menus in a process-wide handle table and builds the menu calls on it. An item names its
// submenu by handle, not by pointer, so every step down a tree is a table lookup that can come
// back empty. Calls that read or edit items hold the recursive lock while they use what findItem
// returns: the menu that really holds the item, which may be a nested one, and the index in it. A
// new or changed item is first built in a local MenuItem and stored only once it is accepted, so a
// refused call leaves the menu as it was.
std::recursive_mutex& lock() {
    static auto* m = new std::recursive_mutex;
    return *m;
}

HandleTable<Menu>& table() {
    // Kept for the whole process: menus may be touched by static objects' destructors.
    static auto* t = new HandleTable<Menu>(handle_tag::menu);
    return *t;
}

// The shared pointer keeps the Menu alive for the caller even if its handle leaves the table
// meanwhile. A dead handle sets the last error here; the recursive walks ask the table directly
// and stay silent about it.
std::shared_ptr<Menu> menuOf(HMENU menu) {
    auto m = table().get(HandleTable<Menu>::value(menu));
    if (!m)
        SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

namespace {

// Searches depth first, in item order. With command 5 inside a popup at index 0 and another
// command 5 at index 1, the one inside the popup is found.
std::optional<Found> findByCommand(HMENU handle, UINT id, std::unordered_set<Menu*>& seen) {
    auto menu = table().get(HandleTable<Menu>::value(handle));
    // A menu that is reachable twice, or that contains itself, is searched only once, which also
    // ends the recursion.
    if (!menu || !seen.insert(menu.get()).second)
        return std::nullopt;
    std::optional<Found> popupMatch;
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& it = menu->items[i];
        if (it.sub) {
            if (auto inner = findByCommand(it.sub, id, seen))
                return inner;
            // A submenu's own item answers its id only when no command inside matches.
            if (it.id == id && !popupMatch)
                popupMatch = Found{handle, menu, i};
        } else if (!it.separator() && it.id == id) {
            // Separators never match, so looking for id 0 does not stop at one.
            return Found{handle, menu, i};
        }
    }
    // Returned only after the whole loop, so a plain command further down this menu still wins
    // over a popup with the same id.
    return popupMatch;
}

} // namespace

// A position counts in this menu only, while a command id is looked for in the submenus too.
// Callers must therefore edit the returned menu, not the one they passed, and keep the lock while
// they use the index.
std::optional<Found> findItem(HMENU handle, UINT item, UINT flags) {
    auto menu = menuOf(handle);
    if (!menu)
        return std::nullopt;
    if (flags & MF_BYPOSITION) {
        if (item < menu->items.size())
            return Found{handle, menu, item};
    } else {
        std::unordered_set<Menu*> seen;
        if (auto f = findByCommand(handle, item, seen))
            return f;
    }
    // Covers both a position past the end and an unknown command; a dead handle has already set
    // its own error in menuOf.
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return std::nullopt;
}

} // namespace port::user::menus

using namespace port;
using namespace port::user::menus;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

HMENU newMenu(bool popup) {
    auto m = std::make_shared<Menu>();
    m->popup = popup;
    return HandleTable<Menu>::as<HMENU>(table().add(std::move(m)));
}

void destroyTree(HMENU handle, std::unordered_set<Menu*>& seen) {
    // The handle leaves the table before the submenus are visited, so a menu that leads back to
    // itself is not found again. The local pointer keeps the items alive during the loop.
    auto menu = table().remove(HandleTable<Menu>::value(handle));
    if (!menu || !seen.insert(menu.get()).second)
        return;
    for (const MenuItem& it : menu->items)
        if (it.sub)
            destroyTree(it.sub, seen);
}

// An item described by the MF_ flags of InsertMenuW and its relatives. False when the flags ask for what the
// port does not offer (bitmap items) or a submenu handle is not a menu.
bool itemFromFlags(UINT flags, UINT_PTR idNewItem, LPCWSTR newItem, MenuItem& out) {
    if (flags & MF_BITMAP) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    MenuItem it;
    // The first matching kind wins: a separator ignores newItem, even when MF_OWNERDRAW is set
    // too.
    if (flags & MF_SEPARATOR) {
        it.type = MFT_SEPARATOR;
    } else if (flags & MF_OWNERDRAW) {
        it.type = MFT_OWNERDRAW;
        // For an owner-drawn item the string argument is an opaque value that is stored as it is
        // and never read as text.
        it.data = reinterpret_cast<ULONG_PTR>(newItem);
    } else if (newItem) {
        it.text = newItem;
    }
    it.state = (flags & (MF_GRAYED | MF_DISABLED)) | (flags & MF_CHECKED ? MFS_CHECKED : 0);
    if (flags & MF_POPUP) {
        HMENU sub = reinterpret_cast<HMENU>(idNewItem);
        // With MF_POPUP the id argument carries the submenu's handle, which must be in the table
        // before an item may refer to it.
        if (!table().contains(HandleTable<Menu>::value(sub))) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return false;
        }
        it.sub = sub;
        // The handle cut to a UINT doubles as the popup's id, so the popup can be found by command
        // with that value.
        it.id = static_cast<UINT>(idNewItem);
    } else {
        it.id = static_cast<UINT>(idNewItem);
    }
    out = std::move(it);
    return true;
}

UINT stateFlags(const MenuItem& it) {
    UINT f = it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE);
    if (it.separator())
        f |= MF_SEPARATOR;
    if (it.ownerDraw())
        f |= MF_OWNERDRAW;
    if (it.sub) {
        f |= MF_POPUP;
        // The submenu's item count goes into bits 8 to 15, capped at 255: 3 items add 0x300, 300
        // items add 0xFF00. A submenu that is already destroyed adds no count.
        if (auto sub = table().get(HandleTable<Menu>::value(it.sub)))
            f |= static_cast<UINT>(std::min<std::size_t>(sub->items.size(), 0xFF)) << 8;
    }
    return f;
}

// Expects the handle of a menu that was just created, because the lookup is not checked. Each
// popup is filled completely before its item is appended to the parent.
void fillFromTemplate(HMENU handle, const std::vector<port::res::MenuItemTemplate>& items) {
    auto menu = table().get(HandleTable<Menu>::value(handle));
    for (const auto& t : items) {
        MenuItem it;
        switch (t.kind) {
        case port::res::MenuItemKind::separator:
            it.type = MFT_SEPARATOR;
            break;
        case port::res::MenuItemKind::popup:
            it.text = t.text;
            it.sub = newMenu(true);
            // The same rule as in itemFromFlags: a popup's id is its handle cut to a UINT.
            it.id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(it.sub));
            fillFromTemplate(it.sub, t.items);
            break;
        case port::res::MenuItemKind::command:
            it.text = t.text;
            it.id = t.command;
            break;
        }
        it.state = (t.grayed ? MF_GRAYED : 0) | (t.checked ? MFS_CHECKED : 0);
        menu->items.push_back(std::move(it));
    }
}

// Puts an item at a position (the end when past it) or before the item of a command, wherever that is.
BOOL insertItem(HMENU handle, Menu& menu, UINT where, bool byPosition, MenuItem it) {
    if (byPosition) {
        // Clamping makes any large position mean the end: 0xFFFFFFFF in a menu of 3 items becomes
        // 3.
        std::size_t at = std::min<std::size_t>(where, menu.items.size());
        menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
        return TRUE;
    }
    auto f = findItem(handle, where, MF_BYCOMMAND);
    if (!f)
        return FALSE;
    // Inserts into the menu where the command was found, which can be a submenu of the one passed
    // in.
    f->menu->items.insert(f->menu->items.begin() + static_cast<std::ptrdiff_t>(f->index), std::move(it));
    return TRUE;
}

BOOL deleteOrRemove(HMENU menu, UINT position, UINT flags, bool destroySub) {
    Lock l(lock());
    auto f = findItem(menu, position, flags);
    if (!f)
        return FALSE;
    // Read before the erase, which destroys the item and the handle stored in it.
    HMENU sub = f->item().sub;
    f->menu->items.erase(f->menu->items.begin() + static_cast<std::ptrdiff_t>(f->index));
    // Only DeleteMenu destroys the submenu. After RemoveMenu its handle stays in the table, and
    // the caller can insert it elsewhere or must destroy it.
    if (destroySub && sub) {
        std::unordered_set<Menu*> seen;
        destroyTree(sub, seen);
    }
    return TRUE;
}

} // namespace

HMENU CreateMenu() {
    return newMenu(false);
}

HMENU CreatePopupMenu() {
    return newMenu(true);
}

BOOL DestroyMenu(HMENU menu) {
    Lock l(lock());
    // Checked here for the error code, since destroyTree says nothing about a dead handle.
    if (!menuOf(menu))
        return FALSE;
    std::unordered_set<Menu*> seen;
    destroyTree(menu, seen);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return table().contains(HandleTable<Menu>::value(menu)) ? TRUE : FALSE;
}

HMENU LoadMenuIndirectW(LPCMENUTEMPLATEW menuTemplate) {
    if (!menuTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Lock l(lock());
    // The root is not marked as a popup; the menus nested in it are.
    HMENU menu = newMenu(false);
    fillFromTemplate(menu, menuTemplate->items);
    return menu;
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
    auto t = port::res::findMenu(instance, name);
    if (!t)
        return nullptr;
    // The template is needed only during this call, as the new items hold their own text.
    return LoadMenuIndirectW(t.get());
}

HMENU GetSubMenu(HMENU menu, int position) {
    Lock l(lock());
    auto m = menuOf(menu);
    // A bad position returns null without setting an error; only a dead handle sets one. An item
    // without a submenu gives null as well.
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size())
        return nullptr;
    return m->items[static_cast<std::size_t>(position)].sub;
}

int GetMenuItemCount(HMENU menu) {
    Lock l(lock());
    auto m = menuOf(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    Lock l(lock());
    auto m = menuOf(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size())
        return 0xFFFFFFFFu;
    const MenuItem& it = m->items[static_cast<std::size_t>(position)];
    // A popup gives the same value as a bad position, although its id field is filled.
    if (it.sub)
        return 0xFFFFFFFFu;
    return it.separator() ? 0 : it.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    Lock l(lock());
    auto f = findItem(menu, item, flags);
    return f ? stateFlags(f->item()) : 0xFFFFFFFFu;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
    Lock l(lock());
    auto m = menuOf(menu);
    // Tested before the flags, so a dead menu handle is reported ahead of any trouble with the new
    // item.
    if (!m)
        return FALSE;
    MenuItem it;
    if (!itemFromFlags(flags, idNewItem, newItem, it))
        return FALSE;
    return insertItem(menu, *m, position, (flags & MF_BYPOSITION) != 0, std::move(it));
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
    // MF_BYPOSITION has to be forced, or 0xFFFFFFFF would be searched for as a command id instead
    // of being clamped to the end.
    return InsertMenuW(menu, 0xFFFFFFFFu, (flags & ~MF_BYCOMMAND) | MF_BYPOSITION, idNewItem, newItem);
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
    Lock l(lock());
    auto f = findItem(menu, position, flags);
    if (!f)
        return FALSE;
    MenuItem it;
    if (!itemFromFlags(flags, idNewItem, newItem, it))
        return FALSE;
    // Replaces the item as a whole: a checked item modified without MF_CHECKED loses its check
    // mark.
    f->item() = std::move(it);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return deleteOrRemove(menu, position, flags, true);
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return deleteOrRemove(menu, position, flags, false);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    Lock l(lock());
    // The one flags argument says both how to find the item (MF_BYPOSITION or not) and which state
    // to set.
    auto f = findItem(menu, item, check);
    if (!f)
        return 0xFFFFFFFFu;
    MenuItem& it = f->item();
    // Taken before the state changes, since the caller gets the old check state back.
    DWORD previous = it.checked() ? MF_CHECKED : MF_UNCHECKED;
    it.state = (it.state & ~MFS_CHECKED) | ((check & MF_CHECKED) ? MFS_CHECKED : 0);
    return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    Lock l(lock());
    auto f = findItem(menu, item, enable);
    // Zero already means that the item was enabled, so a failure needs a value of its own, -1.
    if (!f)
        return static_cast<BOOL>(0xFFFFFFFFu);
    MenuItem& it = f->item();
    BOOL previous = static_cast<BOOL>(it.state & (MF_GRAYED | MF_DISABLED));
    it.state = (it.state & ~MFS_GRAYED) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
    if (!info || info->cbSize < sizeof(MENUITEMINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock l(lock());
    auto f = findItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!f)
        return FALSE;
    const MenuItem& it = f->item();
    if (info->fMask & MIIM_TYPE) {
        info->fType = it.type;
        if (!it.separator() && !it.ownerDraw()) {
            const UINT len = static_cast<UINT>(it.text.size());
            if (info->dwTypeData && info->cch > 0) {
                // On entry cch is the buffer size including the terminator, on return the number
                // of characters copied. For "Open" and cch 3, n is min(4, 2) = 2, so the buffer
                // gets "Op" and a null, and cch becomes 2.
                const UINT n = std::min(len, info->cch - 1);
                std::copy_n(it.text.data(), n, info->dwTypeData);
                info->dwTypeData[n] = 0;
                info->cch = n;
            } else {
                // Without a buffer only the length is reported, 4 for "Open", so the caller must
                // allocate one more for the terminator.
                info->cch = len;
            }
        } else if (it.ownerDraw()) {
            // Hands back the stored value, not a string; the caller must check fType before
            // reading it as text.
            info->dwTypeData = reinterpret_cast<LPWSTR>(it.data);
        }
    }
    if (info->fMask & MIIM_STATE)
        info->fState = it.state;
    if (info->fMask & MIIM_ID)
        info->wID = it.id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = it.sub;
    if (info->fMask & MIIM_CHECKMARKS) {
        info->hbmpChecked = nullptr;
        info->hbmpUnchecked = nullptr;
    }
    if (info->fMask & MIIM_DATA)
        info->dwItemData = it.data;
    return TRUE;
}

namespace {

bool applyInfo(MenuItem& it, LPCMENUITEMINFOW info) {
    // The only check that can refuse the call, made before any field changes. A null submenu
    // passes and detaches the current one.
    if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu &&
        !table().contains(HandleTable<Menu>::value(info->hSubMenu))) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return false;
    }
    if (info->fMask & MIIM_TYPE) {
        // Other type bits are dropped silently.
        it.type = info->fType & (MFT_OWNERDRAW | MFT_SEPARATOR | MFT_RADIOCHECK);
        if (!it.separator() && !it.ownerDraw())
            it.text = info->dwTypeData ? std::u16string(info->dwTypeData) : std::u16string();
    }
    // The whole state is replaced: giving only MFS_CHECKED also clears grayed and highlighted.
    if (info->fMask & MIIM_STATE)
        it.state = info->fState & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE);
    if (info->fMask & MIIM_ID)
        it.id = info->wID;
    if (info->fMask & MIIM_SUBMENU)
        it.sub = info->hSubMenu;
    if (info->fMask & MIIM_DATA)
        it.data = info->dwItemData;
    return true;
}

} // namespace

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
    if (!info || info->cbSize < sizeof(MENUITEMINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock l(lock());
    auto f = findItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!f)
        return FALSE;
    // Starting from the current item keeps the fields whose mask bits are not set, and a refused
    // submenu leaves the original untouched.
    MenuItem copy = f->item();
    if (!applyInfo(copy, info))
        return FALSE;
    f->item() = std::move(copy);
    return TRUE;
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
    if (!info || info->cbSize < sizeof(MENUITEMINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock l(lock());
    auto m = menuOf(menu);
    if (!m)
        return FALSE;
    // Starts from a default item, so fields left out of the mask keep their defaults.
    MenuItem it;
    if (!applyInfo(it, info))
        return FALSE;
    // By position, a value past the end appends; by command, the item goes before that command,
    // even inside a submenu, and the call fails if there is none.
    return insertItem(menu, *m, item, byPosition != FALSE, std::move(it));
}
