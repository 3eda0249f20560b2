// The registered modules behind HINSTANCE values and the checked HRSRC and HGLOBAL handles of their
// resources, shared by the loaders of this folder and the window system's image and accelerator loaders.
//
// Implemented: the module map, the resolution of an instance (null meaning the program's module), the look-up
// of a resource by kind and name with the platform's errors, and the handle objects that FindResourceW and
// LoadResource hand out.
#pragma once

#include "os/res/resource_table.h"

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace port::res::detail {

// Integer kinds as the tables keep them.
constexpr WORD kindBitmap = 2;
constexpr WORD kindIcon = 3;
constexpr WORD kindMenu = 4;
constexpr WORD kindDialog = 5;
constexpr WORD kindString = 6;
constexpr WORD kindAccelerator = 9;
constexpr WORD kindRcData = 10;
constexpr WORD kindGroupIcon = 14;

struct ResourceEntry {
    ResourceName kind;
    ResourceName name;
    // One of these: the typed template (dialogs, menus, menu bars, accelerators) or the raw bytes. String
    // blocks have neither.
    std::shared_ptr<const void> typed;
    std::shared_ptr<const std::vector<BYTE>> bytes;
    HRSRC handle = nullptr;
    HGLOBAL data = nullptr;
};

// The module's shared icons by resource entry and size.
using SharedIconKey = std::tuple<std::size_t, int, int>;

struct Module {
    HINSTANCE instance = nullptr;
    std::vector<ResourceEntry> entries;
    // The string table; a node's text keeps its place, so LoadStringW can hand out pointers into it.
    std::map<UINT, std::u16string> strings;
    // The shared icons that the window system made of the module's icons. Each holder destroys its icon (with
    // the deleter that its maker gave) when the module drops it.
    std::mutex iconMutex;
    std::map<SharedIconKey, std::shared_ptr<void>> sharedIcons;
};

// The module of `instance` (null: the program's), or null with the last error set.
std::shared_ptr<Module> moduleFor(HINSTANCE instance);

// The entry of that kind and name, or null with ERROR_RESOURCE_TYPE_NOT_FOUND or
// ERROR_RESOURCE_NAME_NOT_FOUND. RT_GROUP_ICON finds the icons.
const ResourceEntry* findEntry(const Module& module, const ResourceName& kind, const ResourceName& name);

// The typed template of that kind and name, null with the last error set.
template <class T> std::shared_ptr<const T> findTyped(HINSTANCE instance, LPCWSTR name, WORD kind) {
    auto m = moduleFor(instance);
    if (!m)
        return nullptr;
    const ResourceEntry* e = findEntry(*m, kind, ResourceName::fromPointer(name));
    return e ? std::static_pointer_cast<const T>(e->typed) : nullptr;
}

// The module and the entry behind an HRSRC (`data` false) or an HGLOBAL (`data` true); null entry for a
// stale or foreign handle.
struct HandleTarget {
    std::shared_ptr<Module> module;
    const ResourceEntry* entry = nullptr;
};
HandleTarget resolveHandle(std::uintptr_t handle, bool data);

} // namespace port::res::detail
