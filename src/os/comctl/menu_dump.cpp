// The dump content of popup menu windows and the menu item writer (menu_dump.h), on the menu calls alone.
#include "os/comctl/menu_dump.h"
#include "os/user/describe.h"
#include "os/user/menu.h"
#include "os/user/user.h"

#include <string>

namespace port::comctl {

namespace {

// Menus nest only a few levels; the limit keeps a menu that holds itself from running away.
constexpr int kMaxDepth = 8;

// Writes one array per menu and calls itself for submenus. At depth kMaxDepth the count is taken
// as 0, so the array is still opened and closed and the output stays well formed.
void writeItems(HMENU menu, port::user::DumpWriter& out, int depth) {
    out.beginArray();
    const int count = depth < kMaxDepth ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i) {
        WCHAR text[256] = {};
        // Built afresh for each item because the call writes its results into it, including the
        // text length over cch.
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
        info.dwTypeData = text;
        info.cch = 256;
        // TRUE makes i a position; separators and submenus have no dependable command id to look
        // up.
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info))
            continue;
        out.beginObject();
        // A separator has nothing else to report, so its object is closed here before moving on.
        if (info.fType & MFT_SEPARATOR) {
            out.member("separator", true);
            out.endObject();
            continue;
        }
        if (info.fType & MFT_OWNERDRAW) {
            out.member("ownerDraw", true);
            out.member("data", static_cast<std::uint64_t>(info.dwItemData));
        } else {
            out.member("text", std::u16string_view(text));
        }
        // An item that opens a submenu sends no command, so its id is left out.
        if (!info.hSubMenu)
            out.member("command", info.wID);
        out.member("checked", (info.fState & MFS_CHECKED) != 0);
        out.member("enabled", (info.fState & MFS_GRAYED) == 0);
        if (info.fState & MFS_HILITE)
            out.member("selected", true);
        if (info.hSubMenu) {
            out.key("submenu");
            writeItems(info.hSubMenu, out, depth + 1);
        }
        out.endObject();
    }
    out.endArray();
}

void dumpPopup(HWND hwnd, port::user::DumpWriter& out) {
    // The popup window itself is asked for its menu; if it answers 0, the items come out as an
    // empty array.
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(hwnd, MN_GETHMENU, 0, 0));
    out.beginObject();
    out.member("menu", port::user::dumpHandle(menu));
    out.key("items");
    writeItems(menu, out, 0);
    out.endObject();
}

} // namespace

void writeMenuItems(HMENU menu, port::user::DumpWriter& out) {
    writeItems(menu, out, 0);
}

void registerMenuDumpContent() {
    port::user::registerDumpContent(POPUPMENU_CLASS, dumpPopup);
}

} // namespace port::comctl
