// The open-file dialog: a full-screen chooser on the device's file system.
//
// Implemented: GetOpenFileNameEx with OPENFILENAMEEX (lpstrFilter pairs and nFilterIndex, lpstrFile and
// nMaxFile, lpstrFileTitle and nMaxFileTitle, lpstrInitialDir, lpstrTitle, nFileOffset, nFileExtension);
// CommDlgExtendedError (CDERR_STRUCTSIZE, CDERR_INITIALIZATION, FNERR_INVALIDFILENAME, FNERR_BUFFERTOOSMALL);
// the chooser window class "FileChooser" and its dump content.
//
// The chooser is a top-level window over the work area: a band with "Up" and the current folder, the
// folder's visible sub-folders and then its visible files that match the current filter (names starting with
// "." are hidden; both groups sorted by name without case), and a band with the filter, "OK" and "Cancel".
// A tap on a folder opens it, a tap on a file selects it, a drag scrolls the list by rows, a tap on the
// filter moves to the next pair; OK
// (also WM_COMMAND IDOK, the return key) chooses the selected file or opens the selected folder, Cancel
// (WM_COMMAND IDCANCEL, the escape key) ends without a file; "Up" (the backspace key) shows the parent. The
// owner is disabled while the chooser runs its own modal loop; a WM_QUIT ends it as a cancel and stays
// queued for the caller's loop.
//
// Scripts answer without taps: a pending `answer-file` answer (port::shell::takeFileAnswer) is taken
// when the dialog opens and whenever its loop handles a message, and ends the dialog with that choice (a
// relative path counts from the folder shown). A path that would leave the device's root is refused with
// FNERR_INVALIDFILENAME. Flags are accepted and, apart from what is listed here, change nothing: there are no
// read-only box and no overwrite prompt in an open dialog, and the hook is not called (the chooser is not a
// dialog made from a template).
#pragma once

#include "os/kernel/types.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEEX {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    DWORD dwSortOrder;
    DWORD ExFlags;
};
using LPOPENFILENAMEEX = OPENFILENAMEEX*;

// The structure's size on the device (32-bit pointers); lStructSize may say either this or
// sizeof(OPENFILENAMEEX).
constexpr DWORD kOpenFileNameExDeviceSize = 84;

// TRUE with the chosen file's device path in lpstrFile. FALSE for a cancel (CommDlgExtendedError 0) or a
// failure (its code). A path longer than nMaxFile - 1 fails with FNERR_BUFFERTOOSMALL and leaves the length
// that it needs (NUL included) in the first unit of lpstrFile; the title is cut to nMaxFileTitle - 1 units.
BOOL GetOpenFileNameEx(LPOPENFILENAMEEX ofn);
// The reason for the calling thread's last dialog failure, 0 after a success or a cancel.
DWORD CommDlgExtendedError();
