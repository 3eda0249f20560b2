// The program's menus, menu bars and accelerators.
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

namespace resources::parts {

using port::res::AcceleratorTable;
using port::res::MenuBarButton;
using port::res::MenuBarTemplate;
using port::res::MenuItemTemplate;
using port::res::MenuTemplate;
using port::res::Named;

std::vector<Named<MenuTemplate>> menus() {
    using M = MenuItemTemplate;
    // The bar menu: popup 0 is the left soft key's "Options", popup 1 the right soft key's "Menu". The
    // provisioning view rewrites popup 0 by position, so it holds nothing but "Option 1".
    MenuTemplate bar{{
        M::popup(u"Options", {M::item(u"Option 1", ID_OPTION_1)}),
        M::popup(u"Menu",
                 {
                     M::popup(u"File", {M::item(u"Open", ID_FILE_OPEN), M::item(u"Save", ID_FILE_SAVE)}),
                     M::popup(u"Reset Device",
                              {M::item(u"Soft Reset", ID_SOFT_RESET), M::item(u"Hard Reset", ID_HARD_RESET)}),
                     M::item(u"About Tessarine", ID_APP_ABOUT),
                     M::item(u"Exit", ID_APP_EXIT),
                 }),
    }};
    // The text box's context menu is the first submenu.
    MenuTemplate edit{{
        M::popup(u"Edit",
                 {
                     M::item(u"Select &All", ID_EDIT_SELECT_ALL),
                     M::separator(),
                     M::item(u"Cu&t", ID_EDIT_CUT),
                     M::item(u"&Copy", ID_EDIT_COPY),
                     M::item(u"&Paste", ID_EDIT_PASTE),
                 }),
    }};
    return {{IDR_MENU, std::move(bar)}, {IDR_MENU_EDIT, std::move(edit)}};
}

std::vector<Named<MenuBarTemplate>> menuBars() {
    const MenuBarButton menuButton{ID_MENU, IDS_MENU, 1, true};
    MenuBarTemplate standard{IDR_MENU, {{ID_OPTIONS, IDS_OPTIONS, 0, true}, menuButton}};
    // The File Explorer's left soft key is a plain button; the view relabels it "Up".
    MenuBarTemplate explorer{IDR_MENU, {{ID_UP, IDS_OPTIONS, port::res::noPopup, false}, menuButton}};
    return {{IDR_MENUBAR, std::move(standard)}, {IDR_MENUBAR_EXPLORER, std::move(explorer)}};
}

std::vector<Named<AcceleratorTable>> accelerators() {
    constexpr BYTE ctrl = FVIRTKEY | FCONTROL | FNOINVERT;
    AcceleratorTable table{
        {ctrl, 'Q', static_cast<WORD>(ID_APP_EXIT)},
        {ctrl, 'N', static_cast<WORD>(ID_FILE_NEW)},
        {ctrl, 'O', static_cast<WORD>(ID_FILE_OPEN)},
        {ctrl, 'S', static_cast<WORD>(ID_FILE_SAVE)},
    };
    return {{IDR_MAINFRAME, std::move(table)}};
}

} // namespace resources::parts
