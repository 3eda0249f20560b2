// The window system's loaders of image and accelerator resources: bitmaps and icons made from a module's
// BMP and ICO bytes (os/res), and accelerator tables that translate key messages into commands.
//
// Images. LoadBitmapW gives a device-dependent bitmap in the display's RGB 565 format, as the handheld's
// LoadBitmap does, from BMP data of 1, 4, 8, 16, 24 or 32 bits per pixel (uncompressed or bit fields,
// bottom-up or top-down). LoadIconW picks the ICO entry nearest to SM_CXICON x SM_CYICON (the deeper colour
// among equally near ones), stretched to that size, and returns the module's shared icon for it: the same
// handle on every call, never to be destroyed by the caller. Entries of 1, 4, 8, 16, 24 or 32 bits with their
// AND mask are read (PNG entries are not); a 32-bit entry with alpha is drawn with it. Truncated data, absurd
// sizes and offsets outside the data fail with ERROR_INVALID_DATA.
#pragma once

#include "os/kernel/types.h"
#include "os/res/res.h"
#include "os/user/messages.h"

// ---- images

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

// A new bitmap that the caller deletes with DeleteObject.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// The module's shared icon at the system's icon size.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// Width and height 0 keep the image's own size (for an icon: the entry nearest to the system's icon size),
// or take the system's icon size with LR_DEFAULTSIZE; other sizes pick the nearest entry and stretch it.
// Bitmaps are device bitmaps, new on every call. LR_SHARED gives the module's shared icon for that size;
// without it the caller destroys the icon that it gets. Cursors, LR_LOADFROMFILE and every other flag are
// not offered (ERROR_NOT_SUPPORTED).
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);

// ---- accelerators

// A new table handle on every call; DestroyAcceleratorTable releases it.
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyAcceleratorTable(HACCEL table);
// A WM_KEYDOWN or WM_SYSKEYDOWN matches an FVIRTKEY entry with its key and exactly its Ctrl, Shift and Alt
// (GetKeyState; Alt also from the message's context bit); a WM_CHAR or WM_SYSCHAR matches a character entry
// with its character and Alt state. The first matching entry sends WM_COMMAND (command, 1) to `hwnd` and the
// call returns nonzero; otherwise 0.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg);
