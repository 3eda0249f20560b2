// The registry calls, on the device's store (registry.db of the device folder).
//
// Implemented: RegCreateKeyExW, RegOpenKeyExW, RegQueryValueExW, RegSetValueExW, RegEnumKeyExW,
// RegEnumValueW, RegDeleteKeyW, RegDeleteValueW, RegCloseKey, with the predefined roots HKEY_LOCAL_MACHINE
// and HKEY_CURRENT_USER. Key and value names compare case-insensitively and keep the case they were created
// with. Data is kept as the bytes given, with its type; REG_SZ and the other text types are UTF-16LE bytes as
// on the platform. Enumeration is stable: subkeys in case-insensitive name order, values in the order they
// were first set. Deleting a key deletes everything below it, as the platform does; a handle still open on a
// deleted key (or below one) then fails every call with ERROR_KEY_DELETED until it is closed. A stale or
// foreign handle fails with ERROR_INVALID_HANDLE. Access masks are accepted and not enforced, as on the
// platform.
//
// Failures of the store: no device open gives ERROR_CANTOPEN, a read-only store ERROR_ACCESS_DENIED, a store
// held by another process past the busy time-out ERROR_TIMEOUT, a full disk ERROR_DISK_FULL, other store
// errors ERROR_CANTREAD or ERROR_CANTWRITE.
#pragma once

#include "os/kernel/kernel.h"
#include "os/kernel/types.h"

using REGSAM = DWORD;
using PHKEY = HKEY*;
using PFILETIME = FILETIME*;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_RESOURCE_LIST = 8;
constexpr DWORD REG_QWORD = 11;

// The disk that holds the device's store is full.
constexpr DWORD ERROR_DISK_FULL = 112;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Longest key name (one path component) and value name, in characters, as on the platform.
constexpr DWORD kMaxKeyNameLength = 255;
constexpr DWORD kMaxValueNameLength = 16383;

// `subKey` may not be null; an empty one opens a new handle to `key` itself. Every missing key on the path is
// created. `disposition` (optional) tells whether the last key was created or already there.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM sam,
                     LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// `subKey` null or empty opens a new handle to `key` itself; a missing key is ERROR_FILE_NOT_FOUND.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
// A null or empty name is the key's default value. `data` null with `size` given asks for the size only; a
// buffer too small gives ERROR_MORE_DATA with the needed size in *size (and the type in *type).
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// `nameLength`: in, the room of `name` in characters with its terminator; out, the length without it. Too
// little room gives ERROR_MORE_DATA with the length needed (without the terminator) in *nameLength. Past the
// last subkey: ERROR_NO_MORE_ITEMS. Keys have no class and no write time here: `keyClass` is set empty and
// `lastWrite` to zero when given.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPWSTR keyClass,
                   LPDWORD classLength, PFILETIME lastWrite);
// As RegEnumKeyExW for the name and as RegQueryValueExW for the type and data.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize);
// Deletes the subkey with everything below it; an empty or null `subKey` is refused
// (ERROR_INVALID_PARAMETER).
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Closing a predefined root succeeds and changes nothing.
LONG RegCloseKey(HKEY key);
