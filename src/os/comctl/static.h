// The static control, class "STATIC": text (SS_LEFT, SS_CENTER, SS_RIGHT, SS_LEFTNOWORDWRAP; "&" marks a
// mnemonic unless SS_NOPREFIX) and icons (SS_ICON with the icon named by the window text, STM_SETICON,
// STM_GETICON, STM_SETIMAGE, STM_GETIMAGE with IMAGE_ICON; the control takes the icon's size unless
// SS_CENTERIMAGE); SS_NOTIFY taps as STN_CLICKED. WM_SETTEXT, WM_SETFONT, WM_GETFONT, WM_ENABLE;
// WM_CTLCOLORSTATIC to the parent for the colours.
#pragma once

#include "os/kernel/types.h"

constexpr DWORD SS_LEFT = 0x00000000;
constexpr DWORD SS_CENTER = 0x00000001;
constexpr DWORD SS_RIGHT = 0x00000002;
constexpr DWORD SS_ICON = 0x00000003;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x0000000C;
constexpr DWORD SS_TYPEMASK = 0x0000001F;
constexpr DWORD SS_NOPREFIX = 0x00000080;
constexpr DWORD SS_NOTIFY = 0x00000100;
constexpr DWORD SS_CENTERIMAGE = 0x00000200;

constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;

constexpr WORD STN_CLICKED = 0;

inline constexpr const WCHAR* WC_STATIC = u"STATIC";

namespace port::comctl {

// Registers "STATIC" once; later calls succeed without doing anything.
bool registerStaticClass();

} // namespace port::comctl
