// Resources by kind and identifier: the module registry, the platform's resource calls and the string
// loader. Resources are tables and bytes here; the window system makes bitmaps, icons and accelerator tables
// of them (os/user/resources.h), and dialogs and menus of the templates.
//
// Implemented: GetModuleHandleW; FindResourceW, LoadResource, LockResource, SizeofResource; LoadStringW. The
// port's own seams: registerModule, unregisterModule, findDialog, findMenu, findMenuBar.
//
// Modules. A module is an HINSTANCE with a ResourceTable (os/res/resource_table.h). The program's module is
// the instance that GetModuleHandleW(nullptr) returns; a null instance given to FindResourceW, LoadStringW,
// the accelerator loader and the template look-ups stands for it, as on the platform. The program's module
// before its table is registered fails with ERROR_RESOURCE_DATA_NOT_FOUND (a module without resources), any
// other unknown instance with ERROR_INVALID_HANDLE. The image loaders given a null instance ask for the
// platform's own images, of which the port has none (ERROR_RESOURCE_NAME_NOT_FOUND).
//
// Kinds. RT_BITMAP and RT_ICON hold raw BMP and ICO bytes; an icon is kept as the ICO file that it was made
// from, so it is found under RT_GROUP_ICON too and its bytes are the file's. Dialogs (RT_DIALOG), menus
// (RT_MENU), menu bars (RT_RCDATA, the kind of the shell's menu-bar resources), strings (RT_STRING, by block
// of sixteen: block n holds the strings 16 (n - 1) to 16 n - 1) and accelerators (RT_ACCELERATOR) are typed
// tables: FindResourceW finds them, but they have no bytes (LoadResource and SizeofResource fail with
// ERROR_NOT_SUPPORTED); their users reach them through findDialog, findMenu, findMenuBar, LoadStringW and
// LoadAcceleratorsW. A missing kind fails with ERROR_RESOURCE_TYPE_NOT_FOUND, a missing name of a kind that
// the module has with ERROR_RESOURCE_NAME_NOT_FOUND.
#pragma once

#include "os/kernel/types.h"
#include "os/res/resource_table.h"

#include <memory>

inline LPCWSTR const RT_BITMAP = MAKEINTRESOURCEW(2);
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_ACCELERATOR = MAKEINTRESOURCEW(9);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);

// ---- modules and raw resources

// Null: the program's module. Any other name fails with ERROR_MOD_NOT_FOUND: the port loads no libraries.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// `name` and `type` are each MAKEINTRESOURCEW(id) or a string.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The bytes stay the module's for as long as it is registered; nothing is freed by the caller.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// ---- strings

// Copies at most bufferMax - 1 units and a terminator, returns the units copied. With bufferMax 0, `buffer`
// receives a read-only pointer to the string itself (which is terminated) and the result is its length. A
// missing string gives 0 (and an empty buffer) with ERROR_RESOURCE_NAME_NOT_FOUND.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

// ---- the port's own seams
namespace port::res {

// Gives `instance` these resources (a copy), replacing what it had. False for a null instance.
[[nodiscard]] bool registerModule(HINSTANCE instance, const ResourceTable& table);
// Drops the module's resources: its resource and data handles become stale and its shared icons are
// destroyed. False when the instance has none.
bool unregisterModule(HINSTANCE instance);

// The typed templates, null with the last error set when missing. They live as long as the caller holds them.
std::shared_ptr<const DialogTemplate> findDialog(HINSTANCE instance, LPCWSTR name);
std::shared_ptr<const MenuTemplate> findMenu(HINSTANCE instance, LPCWSTR name);
std::shared_ptr<const MenuBarTemplate> findMenuBar(HINSTANCE instance, LPCWSTR name);

} // namespace port::res
