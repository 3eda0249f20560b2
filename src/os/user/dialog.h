// Dialogs: windows made from dialog templates, the dialog manager's default processing and its keyboard
// interface.
//
// Implemented: CreateDialogParamW, CreateDialogIndirectParamW, DialogBoxParamW, DialogBoxIndirectParamW,
// EndDialog, DefDlgProcW, IsDialogMessageW, GetNextDlgTabItem, GetNextDlgGroupItem, MapDialogRect,
// GetDialogBaseUnits, SetDlgItemTextW, GetDlgItemTextW, SetDlgItemInt, GetDlgItemInt, SendDlgItemMessageW.
// Messages: WM_INITDIALOG, WM_NEXTDLGCTL, WM_GETDLGCODE (asked of the controls), DM_GETDEFID, DM_SETDEFID,
// WM_ENTERIDLE (sent to the owner when a modal loop goes idle). GetDlgItem and GetDlgCtrlID are the window
// system's (user.h).
//
// Templates come from the module's typed dialog resources (os/res/resource_table.h). A dialog window is of
// the class "#32770", whose procedure is DefDlgProcW; the dialog procedure sits in the DWLP_DLGPROC slot.
// Controls are created in template order, which is also their tab order; a control whose class is not
// registered fails the whole dialog, as on the platform (the dialog gets WM_DESTROY and the call returns
// null with ERROR_CLASS_DOES_NOT_EXIST). A control text given as an identifier (a static icon's icon) reaches
// the control as the platform's two units 0xFFFF, id.
//
// Dialog units: the template font (its point size at the screen's density, its face) gives the base units,
// the average width of the 52 Latin letters rounded as the platform rounds it and the font's cell height;
// one horizontal dialog unit is a quarter of the width, one vertical unit an eighth of the height. A template
// without a font uses the system font.
#pragma once

#include "os/kernel/types.h"
#include "os/user/messages.h"

namespace port::res {
struct DialogTemplate;
}

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCDLGTEMPLATEW = const port::res::DialogTemplate*;

// Results that the standard buttons carry.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Template styles.
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;

// WM_GETDLGCODE answers.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// Dialog manager messages. DM_GETDEFID answers MAKELONG(id, DC_HASDEFID), or 0 without a default button.
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

// WM_ENTERIDLE's wParam from a dialog's modal loop.
constexpr WPARAM MSGF_DIALOGBOX = 0;

// Modeless: the dialog is visible at once when its template says WS_VISIBLE. A WS_CHILD template makes a
// child of `parent`; otherwise `parent` is the owner. Null on failure (missing template, failed creation, a
// control that cannot be created, or a dialog destroyed during WM_INITDIALOG).
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM param);
inline HWND CreateDialogW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc) {
    return CreateDialogParamW(instance, templateName, parent, proc, 0);
}

// Modal: the owner (made top-level) is disabled while the dialog's own loop runs, and enabled and activated
// again before the call returns the EndDialog result. -1 when the dialog cannot be made, 0 for a bad owner.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param);
// Ends a modal dialog's loop (the dialog is hidden at once and destroyed before DialogBoxParamW returns); a
// modeless dialog is only hidden. FALSE for a window that is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// True when the message was for the dialog or one of its controls: it has then been handled (keyboard
// navigation) or translated and dispatched. False for a message of another window or a bad dialog handle.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);

// The next (or previous) visible, enabled control with WS_TABSTOP after `control`, wrapping around; from a
// null control the first (or last). `control` itself when it is the only one; null when none qualifies.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (or previous) visible, enabled control of the group that holds `control` (a group starts at a
// control with WS_GROUP and runs to the next one), wrapping within the group.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

BOOL MapDialogRect(HWND dialog, LPRECT rect);
// The system font's base units: the average character width in the low word, the height in the high word.
LONG GetDialogBaseUnits();

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Reads an optionally signed decimal number (leading and trailing blanks allowed); `translated` says whether
// the text was one that fits.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
// 0 when there is no such control.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
