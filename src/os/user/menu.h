// Menus: menu handles and their items, loading from the module's typed menu templates, and popup menus
// tracked in a modal loop.
//
// Implemented: CreateMenu, CreatePopupMenu, DestroyMenu (with its submenus), IsMenu, LoadMenuW,
// LoadMenuIndirectW, GetSubMenu, GetMenuItemCount, GetMenuItemID, GetMenuState, InsertMenuW, AppendMenuW
// (MF_STRING, MF_SEPARATOR, MF_POPUP, MF_OWNERDRAW, MF_CHECKED, MF_GRAYED, MF_DISABLED), ModifyMenuW,
// DeleteMenu, RemoveMenu, CheckMenuItem, EnableMenuItem, GetMenuItemInfoW, SetMenuItemInfoW, InsertMenuItemW,
// GetMenuItemRect, TrackPopupMenuEx and TrackPopupMenu. Messages: WM_INITMENUPOPUP, WM_ENTERMENULOOP,
// WM_EXITMENULOOP, WM_MEASUREITEM and WM_DRAWITEM (ODT_MENU) to the owner, WM_COMMAND posted to the owner;
// MN_GETHMENU answered by the popup window.
//
// Items are found by position or by command. By command, the search walks the menu depth first, each
// submenu where its item stands, so a command inside a submenu is found from the top menu; the first
// command item that matches wins. A stale or foreign menu handle fails with ERROR_INVALID_MENU_HANDLE,
// a missing item with ERROR_MENU_ITEM_NOT_FOUND.
//
// The popup is a window of the class "#32768" (top-most, drawn white with a thin border, the selection in
// COLOR_HIGHLIGHT, grayed items in COLOR_GRAYTEXT, check marks and "&" mnemonics drawn). The loop takes the
// stylus (capture): a press outside every open popup dismisses the menu and is swallowed, a release over a
// command item chooses it, a tap on a submenu item opens the submenu beside it. Keys: up and down move over
// the enabled items with wrap, right or Return opens a submenu, left and Escape close the innermost popup,
// Return chooses, a mnemonic letter chooses (or opens) its item. Grayed items are never chosen.
#pragma once

#include "os/kernel/types.h"
#include "os/user/messages.h"

namespace port::res {
struct MenuTemplate;
}

constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;

// ---- item flags (InsertMenuW, AppendMenuW, GetMenuState ...)
constexpr UINT MF_INSERT = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;

// ---- MENUITEMINFOW
constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MFT_STRING = 0x0000;
constexpr UINT MFT_OWNERDRAW = 0x0100;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFT_SEPARATOR = 0x0800;
constexpr UINT MFS_ENABLED = 0x0000;
constexpr UINT MFS_UNCHECKED = 0x0000;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = 0x0008;
constexpr UINT MFS_HILITE = 0x0080;

struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
};
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;

// ---- owner-drawn items
constexpr UINT ODT_MENU = 1;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// For a menu item, hwndItem carries the menu's handle.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// ---- the menu loop's messages
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
// Asked of a popup window of the class "#32768": its menu.
constexpr UINT MN_GETHMENU = 0x01E1;

// ---- TrackPopupMenuEx
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_HORIZONTAL = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// rcExclude: a rectangle (screen coordinates) that the popup must not cover. With TPM_VERTICAL the popup
// goes below or above it (a menu bar's button), otherwise beside it.
struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS*;

inline LPCWSTR const POPUPMENU_CLASS = u"#32768";

// ---- menus
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and every submenu that it holds.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// From the module's menu template (a null instance is the program's module).
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
using LPCMENUTEMPLATEW = const port::res::MenuTemplate*;
HMENU LoadMenuIndirectW(LPCMENUTEMPLATEW menuTemplate);

// Null when the item is not a submenu or not there.
HMENU GetSubMenu(HMENU menu, int position);
// -1 for a bad handle.
int GetMenuItemCount(HMENU menu);
// The item's command; 0 for a separator, -1 (0xFFFFFFFF) for a submenu or a missing item.
UINT GetMenuItemID(HMENU menu, int position);
// The item's MF_ flags (a submenu's item count in the high byte of the low word), or -1 when missing.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);

// `position` (MF_BYPOSITION) beyond the end, or -1, appends. By command the new item goes before the item of
// that command, in whichever submenu it is. MF_POPUP takes the submenu's handle in `idNewItem`, MF_OWNERDRAW
// the item data in `newItem`, MF_STRING the text.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
// DeleteMenu destroys the item's submenu; RemoveMenu leaves it to the caller.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// The previous MF_CHECKED state, or -1 (0xFFFFFFFF) when the item is missing.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// The previous MF_GRAYED / MF_DISABLED state, or -1 (0xFFFFFFFF) when the item is missing.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);

// MIIM_TYPE reads the text into dwTypeData (cch units with the terminator; cch receives the length).
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);

// The screen rectangle of an item of a popup that is open now (`hwnd` is not needed for popups); FALSE when
// the menu is not shown or the position is out of range.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect);

// Modal: returns when an item is chosen or the menu is dismissed. With TPM_RETURNCMD the result is the
// chosen command (0 when none); otherwise WM_COMMAND (command, 0) is posted to `owner` (unless
// TPM_NONOTIFY) and the result is nonzero. A bad menu or owner fails with 0. The popup stays on the screen:
// an alignment that would push it off is turned to the other side of (x, y).
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
