// The installed applications (csp_uninstall.h).
#include "os/services/csp_uninstall.h"

#include "os/kernel/text.h"
#include "os/services/config_service.h"

namespace port::csp {

// Treats each installed application as one key directly below the provider's root, so a name is
// valid only while its key exists. Deletes are refused even for valid paths; setting `uninstall`
// to 1 is the one change that has an effect, and it queues the key's deletion on the context
// instead of doing it at once.
UnInstallTree::UnInstallTree() : RegistryTree(u"UnInstall") {}

HRESULT UnInstallTree::checkNode(Context&, const Path& path) {
    if (path.empty())
        return S_OK;
    if (path.size() > 1 || !isNodeName(path[0]))
        return CONFIG_E_ENTRYNOTFOUND;
    Key key;
    Status s = openKey(keyPath(path), &key);
    return s == Status::ok ? S_OK : s == Status::notFound ? CONFIG_E_ENTRYNOTFOUND : CONFIG_E_CSPEXCEPTION;
}

HRESULT UnInstallTree::checkWrite(Context& ctx, const Path&) {
    return ctx.manager ? S_OK : E_ACCESSDENIED;
}

HRESULT UnInstallTree::setParm(Context& ctx, const Path& path, std::u16string_view name,
                               std::u16string_view value) {
    // The path is checked before the role, so an unknown name gives ENTRYNOTFOUND even to a caller
    // without the Manager role.
    if (HRESULT hr = checkNode(ctx, path); FAILED(hr))
        return hr;
    if (path.size() != 1 || !equalsNoCase(name, u"uninstall"))
        return CONFIG_E_ENTRYNOTFOUND;
    if (HRESULT hr = checkWrite(ctx, path); FAILED(hr))
        return hr;
    if (value == u"0")
        return S_OK;
    if (value != u"1")
        return E_INVALIDARG;
    std::u16string key = keyPath(path);
    // The callback outlives this call, so it holds its own copy of the key path. Only
    // Status::failed is an error: a key that is already gone counts as removed.
    ctx.atEnd.push_back([key] {
        Status s = deleteTree(key);
        return s == Status::failed ? CONFIG_E_CSPEXCEPTION : S_OK;
    });
    return S_OK;
}

HRESULT UnInstallTree::deleteParm(Context& ctx, const Path& path, std::u16string_view) {
    if (HRESULT hr = checkNode(ctx, path); FAILED(hr))
        return hr;
    return E_ACCESSDENIED;
}

HRESULT UnInstallTree::deleteNode(Context& ctx, const Path& path) {
    if (HRESULT hr = checkNode(ctx, path); FAILED(hr))
        return hr;
    // Applications leave through their uninstall parm, never by deleting the entry.
    return E_ACCESSDENIED;
}

} // namespace port::csp
