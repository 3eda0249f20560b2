// System file icons: the shell's image list of file-type icons and each path's index in it.
//
// Implemented: SHGetFileInfo with SHGFI_SYSICONINDEX, optionally SHGFI_USEFILEATTRIBUTES and SHGFI_SMALLICON
// (SHGFI_LARGEICON is 0); SHFILEINFO.iIcon. Other SHGFI_ flags are refused (0, ERROR_NOT_SUPPORTED).
//
// The icons are the desktop's: a path's type comes from shared-mime-info (its name's glob, then for a file
// whose name says nothing its first bytes; a folder is a folder), and the type's icon from the configured
// icon theme (fileicons_theme.h), loaded into the list once per icon. Index 0 is always the folder icon and
// index 1 the plain-file icon; both are the theme's when it has them ("folder", none for the plain file) and
// our own drawing otherwise, and the plain icon stands for every type the theme has no icon for. The lists
// are the shell's: shared, never to be destroyed by a caller. Large icons are SM_CXICON pixels square, small
// ones SM_CXSMICON.
//
// Without SHGFI_USEFILEATTRIBUTES the path is a device path and the file must exist (else 0 with
// ERROR_FILE_NOT_FOUND); with it nothing is read from the disk and FILE_ATTRIBUTE_DIRECTORY in the given
// attributes makes the path a folder.
#pragma once

#include "os/kernel/types.h"

constexpr UINT SHGFI_LARGEICON = 0x00000000;
constexpr UINT SHGFI_SMALLICON = 0x00000001;
constexpr UINT SHGFI_OPENICON = 0x00000002;
constexpr UINT SHGFI_SHELLICONSIZE = 0x00000004;
constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x00000010;
constexpr UINT SHGFI_ICON = 0x00000100;
constexpr UINT SHGFI_DISPLAYNAME = 0x00000200;
constexpr UINT SHGFI_TYPENAME = 0x00000400;
constexpr UINT SHGFI_ATTRIBUTES = 0x00000800;
constexpr UINT SHGFI_SYSICONINDEX = 0x00004000;

constexpr std::size_t kShellMaxPath = 260;

struct SHFILEINFO {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    WCHAR szDisplayName[kShellMaxPath];
    WCHAR szTypeName[80];
};

// With SHGFI_SYSICONINDEX: the image list (as a number), iIcon set to the path's index. 0 on failure.
DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD fileAttributes, SHFILEINFO* info, UINT infoSize, UINT flags);

namespace port::shell {

constexpr int kFolderIconIndex = 0;
constexpr int kPlainIconIndex = 1;

// The shell's icon lists, made on first use (null when the list cannot be made).
HIMAGELIST systemImageList(bool small);

} // namespace port::shell
