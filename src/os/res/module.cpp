// The module registry and the raw-resource calls: registerModule, unregisterModule, GetModuleHandleW,
// FindResourceW, LoadResource, LockResource, SizeofResource, findDialog, findMenu, findMenuBar; the names of
// resources (ResourceName).
#include "os/res/module.h"

#include "os/kernel/handle_table.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/res/res.h"

#include <set>

namespace port::res {

// A null pointer also passes the IS_INTRESOURCE test and becomes identifier 0, so the text branch
// never copies from null.
void ResourceName::assign(const char16_t* p) {
    if (IS_INTRESOURCE(p)) {
        isId_ = true;
        id_ = LOWORD(reinterpret_cast<std::uintptr_t>(p));
        text_.clear();
        return;
    }
    isId_ = false;
    text_ = p;
    normalise();
}

// Turns "#" plus one to five decimal digits into an identifier: "#123" runs v through 1, 12 and
// 123. The length limit keeps v at 99999 or less, so it cannot overflow. "#", "#12a" and "#65536"
// stay strings, since they have no digits, a non-digit or a value above 0xFFFF.
void ResourceName::normalise() {
    // "#123" is the platform's spelling of the identifier 123 in a string.
    if (text_.size() < 2 || text_.size() > 6 || text_[0] != u'#')
        return;
    std::uint32_t v = 0;
    for (std::size_t i = 1; i < text_.size(); ++i) {
        if (text_[i] < u'0' || text_[i] > u'9')
            return;
        v = v * 10 + static_cast<std::uint32_t>(text_[i] - u'0');
    }
    if (v > 0xFFFF)
        return;
    isId_ = true;
    id_ = static_cast<WORD>(v);
    text_.clear();
}

bool ResourceName::operator==(const ResourceName& other) const {
    if (isId_ != other.isId_)
        return false;
    return isId_ ? id_ == other.id_ : port::equalsNoCase(text_, other.text_);
}

} // namespace port::res

namespace port::res::detail {

namespace {

// Both kinds of resource handle share one table (and its tag), so that each value names exactly one object.
struct ResourceHandle {
    // Owning: an object left in the handle table keeps its whole module alive, which is why
    // releaseHandles has to remove it.
    std::shared_ptr<Module> module;
    std::size_t index = 0;
    bool data = false;
};

HandleTable<ResourceHandle>& handleTable() {
    static HandleTable<ResourceHandle> table(handle_tag::resource);
    return table;
}

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::map<HINSTANCE, std::shared_ptr<Module>>& modules() {
    static std::map<HINSTANCE, std::shared_ptr<Module>> m;
    return m;
}

// Where an executable image starts on the device; any value outside the handle tables would do.
HINSTANCE const programModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x00010000));

// The caller must hold its own reference to the module, because removing the handles can drop all
// the others while this loop still walks the entries.
void releaseHandles(Module& m) {
    for (ResourceEntry& e : m.entries) {
        handleTable().remove(HandleTable<ResourceHandle>::value(e.handle));
        if (e.data)
            handleTable().remove(HandleTable<ResourceHandle>::value(e.data));
    }
    // Icon deleters may run inside clear(), with iconMutex held, so a deleter must not lock that
    // mutex again.
    std::lock_guard lock(m.iconMutex);
    m.sharedIcons.clear();
}

// The template is copied and its type erased to const void. findTyped casts it back by kind alone,
// so each kind must always be paired with the same T here and there.
template <class T> void addTyped(Module& m, WORD kind, const std::vector<Named<T>>& list) {
    for (const Named<T>& n : list)
        m.entries.push_back({kind, n.name, std::make_shared<const T>(n.value), nullptr, nullptr, nullptr});
}

// The order of the steps sets precedence: findEntry takes the first match, so a typed entry wins
// over a raw one with the same kind and name.
std::shared_ptr<Module> buildModule(HINSTANCE instance, const ResourceTable& table) {
    auto m = std::make_shared<Module>();
    m->instance = instance;
    addTyped(*m, kindDialog, table.dialogs);
    addTyped(*m, kindMenu, table.menus);
    addTyped(*m, kindRcData, table.menuBars);
    addTyped(*m, kindAccelerator, table.accelerators);
    std::set<WORD> blocks;
    // Identifiers are cut to 16 bits, so 5 and 0x10005 are duplicates. For the block, 100 >> 4 is
    // 6, plus 1 gives block 7, which covers 96 to 111.
    for (const StringEntry& s : table.strings) {
        // The first entry of an identifier is the one that counts, as for every other kind.
        if (m->strings.emplace(s.id & 0xFFFF, s.text).second)
            blocks.insert(static_cast<WORD>(((s.id & 0xFFFF) >> 4) + 1));
    }
    for (WORD b : blocks)
        m->entries.push_back({kindString, b, nullptr, nullptr, nullptr, nullptr});
    for (const RawResource& r : table.raw) {
        // Group icons are filed as icons, and findEntry maps the wanted kind the same way; the two
        // must stay in step.
        ResourceName kind = r.kind;
        if (kind == ResourceName(kindGroupIcon))
            kind = kindIcon;
        m->entries.push_back(
            {kind, r.name, nullptr, std::make_shared<const std::vector<BYTE>>(r.bytes), nullptr, nullptr});
    }
    // Handles come last because they store an index into entries, which must not be reordered or
    // shortened afterwards. Only entries with bytes get a data handle.
    for (std::size_t i = 0; i < m->entries.size(); ++i) {
        ResourceEntry& e = m->entries[i];
        e.handle = HandleTable<ResourceHandle>::as<HRSRC>(
            handleTable().add(std::make_shared<ResourceHandle>(ResourceHandle{m, i, false})));
        if (e.bytes)
            e.data = HandleTable<ResourceHandle>::as<HGLOBAL>(
                handleTable().add(std::make_shared<ResourceHandle>(ResourceHandle{m, i, true})));
    }
    return m;
}

// Resolves the module argument of LoadResource and SizeofResource against the handle's own module.
HandleTarget entryOf(HMODULE module, HRSRC resource) {
    HandleTarget t = resolveHandle(HandleTable<ResourceHandle>::value(resource), false);
    // A null module accepts a handle of any module here, as the handle already names its own; it
    // does not stand for the program's module as in moduleFor.
    if (!t.entry || (module && module != t.module->instance)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    if (!t.entry->bytes) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return {};
    }
    return t;
}

} // namespace

// The lock covers only the look-up. The returned reference keeps the module usable even if another
// thread unregisters it meanwhile.
std::shared_ptr<Module> moduleFor(HINSTANCE instance) {
    if (!instance)
        instance = programModule;
    {
        std::lock_guard lock(registryMutex());
        auto it = modules().find(instance);
        if (it != modules().end())
            return it->second;
    }
    SetLastError(instance == programModule ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
}

// The result points into module.entries, so it is valid only while the caller keeps the module
// alive.
const ResourceEntry* findEntry(const Module& module, const ResourceName& kind, const ResourceName& name) {
    const ResourceName wanted = kind == ResourceName(kindGroupIcon) ? ResourceName(kindIcon) : kind;
    bool kindSeen = false;
    for (const ResourceEntry& e : module.entries) {
        if (!(e.kind == wanted))
            continue;
        kindSeen = true;
        if (e.name == name)
            return &e;
    }
    SetLastError(kindSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

// An HRSRC passed as an HGLOBAL, or the reverse, fails on the data flag. No error is set here;
// callers do that. The returned module reference keeps the entry pointer valid.
HandleTarget resolveHandle(std::uintptr_t handle, bool data) {
    auto h = handleTable().get(handle);
    if (!h || h->data != data)
        return {};
    return {h->module, &h->module->entries[h->index]};
}

} // namespace port::res::detail

using namespace port::res;
using namespace port::res::detail;
using port::HandleTable;

namespace port::res {

bool registerModule(HINSTANCE instance, const ResourceTable& table) {
    // moduleFor replaces null with programModule, so a table stored under null could never be
    // found.
    if (!instance)
        return false;
    // Building happens before the lock, so other threads see either the old module or the complete
    // new one.
    auto m = buildModule(instance, table);
    std::shared_ptr<Module> old;
    {
        std::lock_guard lock(registryMutex());
        auto& slot = modules()[instance];
        old = std::move(slot);
        slot = std::move(m);
    }
    // Null on a first registration. The release runs outside the registry lock, so icon deleters
    // never run under it.
    if (old)
        releaseHandles(*old);
    return true;
}

bool unregisterModule(HINSTANCE instance) {
    std::shared_ptr<Module> old;
    {
        std::lock_guard lock(registryMutex());
        auto it = modules().find(instance);
        if (it == modules().end())
            return false;
        old = std::move(it->second);
        modules().erase(it);
    }
    // The module has already left the map, so new look-ups by instance fail before its handles go.
    releaseHandles(*old);
    return true;
}

std::shared_ptr<const DialogTemplate> findDialog(HINSTANCE instance, LPCWSTR name) {
    return findTyped<DialogTemplate>(instance, name, kindDialog);
}

std::shared_ptr<const MenuTemplate> findMenu(HINSTANCE instance, LPCWSTR name) {
    return findTyped<MenuTemplate>(instance, name, kindMenu);
}

std::shared_ptr<const MenuBarTemplate> findMenuBar(HINSTANCE instance, LPCWSTR name) {
    return findTyped<MenuBarTemplate>(instance, name, kindRcData);
}

} // namespace port::res

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (moduleName) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Returned whether or not a table has been registered for the program.
    return programModule;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    auto m = moduleFor(module);
    if (!m)
        return nullptr;
    // findEntry takes the kind first, the reverse of this call's parameter order.
    const ResourceEntry* e = findEntry(*m, ResourceName::fromPointer(type), ResourceName::fromPointer(name));
    return e ? e->handle : nullptr;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    HandleTarget t = entryOf(module, resource);
    return t.entry ? t.entry->data : nullptr;
}

LPVOID LockResource(HGLOBAL data) {
    HandleTarget t = resolveHandle(HandleTable<ResourceHandle>::value(data), true);
    if (!t.entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Resource memory is read-only on the platform too; the signature is the platform's.
    return const_cast<BYTE*>(t.entry->bytes->data());
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    // Zero can also mean an empty resource; only a failure sets the last error.
    HandleTarget t = entryOf(module, resource);
    return t.entry ? static_cast<DWORD>(t.entry->bytes->size()) : 0;
}
