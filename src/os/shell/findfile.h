// File enumeration over the device's file system (the host folder that the device root "\" maps to).
//
// Implemented: FindFirstFileW, FindNextFileW, FindClose; WIN32_FIND_DATAW with the device's fields
// (attributes, the three 64-bit file times, the 64-bit size in two words, the object identifier, the name);
// FILE_ATTRIBUTE_READONLY besides the directory and hidden attributes of types.h.
//
// The path is a device path whose last name is the pattern: "*" and "?" match as on the device, case does
// not matter, and "*.*" matches every name, with a dot or without. The folder is read once, when the search
// starts, and entries are handed out in the order in which the host returns them; "." and ".." are never
// returned. An entry is described by what it leads to (a link to a folder is a folder); one that cannot be
// described (it vanished since the folder was read, its link is broken or loops) is left out. Names that are
// not valid UTF-8 arrive with each bad byte as a lone unit (device_path.h), so that they lead back to their
// entries. Attributes: FILE_ATTRIBUTE_DIRECTORY for folders, FILE_ATTRIBUTE_HIDDEN for names starting with
// ".", FILE_ATTRIBUTE_READONLY when its mode does not let this process write it (owner, group or others,
// whichever applies), FILE_ATTRIBUTE_NORMAL when none applies. Times are the host's, as 100 ns steps since
// 1601 (UTC); the creation time is the host's status-change time, the only one that it keeps.
#pragma once

#include "os/kernel/types.h"

#include <string_view>

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr std::size_t MAX_PATH = 260;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[MAX_PATH];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// INVALID_HANDLE_VALUE with the last error on failure: ERROR_INVALID_PARAMETER for a null argument,
// ERROR_PATH_NOT_FOUND when the folder is refused or cannot be read, ERROR_ACCESS_DENIED when it may not be
// read, ERROR_FILE_NOT_FOUND when nothing matches.
HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
// FALSE with ERROR_NO_MORE_FILES after the last entry, ERROR_INVALID_HANDLE for a handle that is not a
// search.
BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData);
BOOL FindClose(HANDLE findFile);

namespace port::shell {

// Whether `name` matches the device pattern `pattern` ("*", "?", case ignored; "*.*" matches every name).
bool matchesFindPattern(std::u16string_view pattern, std::u16string_view name);

} // namespace port::shell
