// Menu bars: the soft-key bar across the bottom of the screen, made from a menu-bar resource.
//
// Implemented: SHCreateMenuBar (SHCMBF_EMPTYBAR, SHCMBF_HIDDEN, SHCMBF_HIDESIPBUTTON); the bar window class
// "menu_worker" with TB_BUTTONCOUNT, TB_GETBUTTONINFOW and TB_SETBUTTONINFOW (TBIF_COMMAND, TBIF_TEXT,
// TBIF_LPARAM, TBIF_STYLE, TBIF_STATE, TBIF_BYINDEX); the soft keys VK_TSOFT1 and VK_TSOFT2.
//
// A bar belongs to the window given as its parent (its owner): every command goes there. A tap on a plain
// button sends WM_COMMAND (command, 0); a tap on a drop-down button opens the button's popup above it, the
// owner receiving WM_INITMENUPOPUP first and the chosen command as WM_COMMAND. The left and right soft keys
// press the bar's first or second button as a tap does; a soft key pressed while a menu is open closes it. A
// button's TBIF_LPARAM value is the handle of its popup menu (null for a plain button).
//
// Which bar is shown. Several bars may exist at once; exactly one is in front (visible): the newest bar whose
// owner is visible and enabled, or, when no owner is, the newest bar of all (a window makes its bar while it
// is being created, before it is shown, and measures itself against it). A bar made with SHCMBF_HIDDEN is
// never chosen. The choice is made again whenever a bar is made or destroyed and whenever an owner is shown,
// hidden, enabled, disabled or destroyed.
//
// Lifetime. A bar is destroyed with its owner and may be destroyed by its creator at any time (a replaced bar
// should be: a window that makes a new bar at every focus otherwise keeps every old one until it goes). The
// bar's menu is loaded for the bar and destroyed with it.
#pragma once

#include "os/kernel/types.h"
#include "os/user/messages.h"

constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
constexpr DWORD SHCMBF_HIDDEN = 0x0002;
constexpr DWORD SHCMBF_HIDESIPBUTTON = 0x0004;
constexpr DWORD SHCMBF_COLORBK = 0x0008;
constexpr DWORD SHCMBF_HMENU = 0x0010;

struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;
    COLORREF clrBk;
};
using PSHMENUBARINFO = SHMENUBARINFO*;

// FALSE (and hwndMB null) with ERROR_INVALID_PARAMETER for a bad structure, ERROR_INVALID_WINDOW_HANDLE for
// a missing owner, or the resource look-up's error when the bar or its menu is missing.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);

constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
constexpr UINT TB_GETBUTTONINFOW = WM_USER + 63;
constexpr UINT TB_SETBUTTONINFOW = WM_USER + 64;

constexpr DWORD TBIF_IMAGE = 0x00000001;
constexpr DWORD TBIF_TEXT = 0x00000002;
constexpr DWORD TBIF_STATE = 0x00000004;
constexpr DWORD TBIF_STYLE = 0x00000008;
constexpr DWORD TBIF_LPARAM = 0x00000010;
constexpr DWORD TBIF_COMMAND = 0x00000020;
constexpr DWORD TBIF_SIZE = 0x00000040;
constexpr DWORD TBIF_BYINDEX = 0x80000000;

constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTYLE_BUTTON = 0x00;
constexpr BYTE TBSTYLE_DROPDOWN = 0x08;

struct TBBUTTONINFOW {
    UINT cbSize;
    DWORD dwMask;
    int idCommand;
    int iImage;
    BYTE fsState;
    BYTE fsStyle;
    WORD cx;
    DWORD_PTR lParam;
    LPWSTR pszText;
    int cchText;
};
using LPTBBUTTONINFOW = TBBUTTONINFOW*;

namespace port::shell {

// The bar in front now (null when there is none).
HWND frontMenuBar();

} // namespace port::shell
