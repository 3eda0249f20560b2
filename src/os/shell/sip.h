// The input panel (SIP): its state and the part of the screen that it leaves visible.
//
// Implemented: SipGetInfo (SIPF_ON), SHSipPreference (SIP_UP, SIP_DOWN, SIP_FORCEDOWN, SIP_UNCHANGED,
// SIP_INPUTDIALOG); the panel window "SipWndClass" just above the menu bar while the panel is up.
//
// When the panel comes up or goes down, every visible top-level window outside the chrome is sent
// WM_SETTINGCHANGE with SPI_SETSIPINFO; the windows that pass it to SHHandleWMSettingChange are resized to
// the visible part of the screen.
#pragma once

#include "os/kernel/types.h"

constexpr DWORD SIPF_OFF = 0x00000000;
constexpr DWORD SIPF_ON = 0x00000001;
constexpr DWORD SIPF_DOCKED = 0x00000002;
constexpr DWORD SIPF_LOCKED = 0x00000004;

constexpr UINT SPI_SETSIPINFO = 224;
constexpr UINT SPI_GETSIPINFO = 225;

using SIPSTATE = int;
constexpr SIPSTATE SIP_UP = 0;
constexpr SIPSTATE SIP_DOWN = 1;
constexpr SIPSTATE SIP_FORCEDOWN = 2;
constexpr SIPSTATE SIP_UNCHANGED = 3;
constexpr SIPSTATE SIP_INPUTDIALOG = 4;

struct SIPINFO {
    DWORD cbSize;
    DWORD fdwFlags;
    // The part of the screen between the navigation bar and the panel (or the menu bar when it is down).
    RECT rcVisibleDesktop;
    RECT rcSipRect;
    DWORD dwImDataSize;
    void* pvImData;
};

// FALSE with ERROR_INVALID_PARAMETER for a null structure or a cbSize other than sizeof(SIPINFO).
BOOL SipGetInfo(SIPINFO* info);
// FALSE with ERROR_INVALID_WINDOW_HANDLE for a missing window, ERROR_INVALID_PARAMETER for an unknown state.
BOOL SHSipPreference(HWND hwnd, SIPSTATE state);

namespace port::shell {

// The panel's height in pixels and whether it is up.
int sipHeight();
bool sipIsUp();
// The visible part of the screen for top-level windows now.
RECT visibleDesktop();

} // namespace port::shell
