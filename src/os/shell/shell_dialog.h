// Full-screen dialogs and the shell's handling of activation and setting changes.
//
// Implemented: SHInitDialog (SHIDIM_FLAGS; SHIDIF_DONEBUTTON, SHIDIF_SIZEDLG, SHIDIF_SIZEDLGFULLSCREEN,
// SHIDIF_SIPDOWN, SHIDIF_CANCELBUTTON), SHHandleWMActivate, SHHandleWMSettingChange (SPI_SETSIPINFO),
// SHInitExtraControls.
#pragma once

#include "os/kernel/types.h"

constexpr DWORD SHIDIM_FLAGS = 0x0001;

constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
constexpr DWORD SHIDIF_SIPDOWN = 0x0008;
constexpr DWORD SHIDIF_FULLSCREENNOMENUBAR = 0x0010;
constexpr DWORD SHIDIF_EMPTYMENU = 0x0020;
constexpr DWORD SHIDIF_WANTSCROLLBAR = 0x0040;
constexpr DWORD SHIDIF_CANCELBUTTON = 0x0080;

struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};
using PSHINITDLGINFO = SHINITDLGINFO*;

// The input panel's state kept per window across activations.
struct SHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};
using PSHACTIVATEINFO = SHACTIVATEINFO*;

constexpr DWORD SHA_INPUTDIALOG = 0x00000001;

// Full screen is the whole space between the navigation bar and the bottom of the screen, less the menu
// bar unless SHIDIF_FULLSCREENNOMENUBAR; SHIDIF_SIZEDLG is the visible part above the input panel.
BOOL SHInitDialog(PSHINITDLGINFO info);
// On deactivation remembers whether the input panel was up; on activation puts it back as it was then.
BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
// For SPI_SETSIPINFO: a top-level window is resized to the visible part of the screen (its top kept).
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);
// Starts the shell (port::shell::start) and answers TRUE.
BOOL SHInitExtraControls();
