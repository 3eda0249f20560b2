// Registry-backed provider trees (csp_tree.h). A set creates the keys that lead to it, so that dynamic
// collections gain entries by being written; a secret's key holds only the mask while the secret itself is
// kept under the secrets root at the same path.
#include "os/services/csp_tree.h"

#include "os/kernel/text.h"
#include "os/services/config_service.h"
#include "os/services/csp_tree_reader.h"
#include "os/services/text_rules.h"

namespace port::csp {
namespace {

// Meant for results other than ok, which it would also turn into an error.
HRESULT storeFailure(Status s) {
    return s == Status::notFound ? CONFIG_E_ENTRYNOTFOUND : CONFIG_E_CSPEXCEPTION;
}

} // namespace

RegistryTree::RegistryTree(std::u16string_view type) : type_(type) {}

std::u16string RegistryTree::keyPath(const Path& path) const {
    std::u16string base(kCspRoot);
    base += u'\\';
    base += type_;
    return joinPath(base, path);
}

// Mirrors keyPath below the other root, so a node and its secrets are found by the same path and
// can be deleted together.
std::u16string RegistryTree::secretPath(const Path& path) const {
    std::u16string base(kSecretRoot);
    base += u'\\';
    base += type_;
    return joinPath(base, path);
}

// Looks at the last segment only; those above it are checked when a walk enters them. The root has
// no name to check.
HRESULT RegistryTree::checkNode(Context&, const Path& path) {
    return path.empty() || isNodeName(path.back()) ? S_OK : E_INVALIDARG;
}

HRESULT RegistryTree::checkWrite(Context&, const Path&) {
    return S_OK;
}

HRESULT RegistryTree::checkParm(Context&, const Path&, std::u16string_view, std::u16string_view) {
    return S_OK;
}

bool RegistryTree::isSecret(std::u16string_view name) const {
    return isSecretName(name);
}

// Trees that compute parms append them here. queryParm asks for them only when no stored value has
// the name, so a stored one wins there.
void RegistryTree::derivedParms(const Path&, std::vector<Value>*) {}

HRESULT RegistryTree::enter(Context& ctx, const Path& path) {
    return checkNode(ctx, path);
}

HRESULT RegistryTree::setParm(Context& ctx, const Path& path, std::u16string_view name,
                              std::u16string_view value) {
    if (name.empty() || name.size() > 255 || text_rules::hasControl(name))
        return E_INVALIDARG;
    // Both checks come before the key is opened, so a refused parm does not leave a newly created
    // key behind.
    if (HRESULT hr = checkWrite(ctx, path); FAILED(hr))
        return hr;
    if (HRESULT hr = checkParm(ctx, path, name, value); FAILED(hr))
        return hr;
    std::u16string nodeKey = keyPath(path);
    // Ten parms of one characteristic open its key once. The full path includes the provider's
    // type, so trees that share a context cannot take each other's key.
    if (!ctx.lastKey || ctx.lastKeyPath != nodeKey) {
        Key opened;
        // Where a tree does not create nodes, a set below a missing one answers
        // CONFIG_E_ENTRYNOTFOUND.
        Status s = createsNodes() ? createKey(nodeKey, &opened) : openKey(nodeKey, &opened);
        if (s != Status::ok)
            return storeFailure(s);
        ctx.lastKey = std::move(opened);
        ctx.lastKeyPath = std::move(nodeKey);
    }
    HKEY key = ctx.lastKey.get();
    if (!isSecret(name))
        return writeString(key, name, value) == Status::ok ? S_OK : CONFIG_E_CSPEXCEPTION;

    // Re-applying an answer hands back the mask: the stored secret stays as it is.
    if (value == kSecretMask) {
        // With nothing stored yet, the parm is created empty, so that it exists without the mask
        // suggesting a secret behind it.
        std::u16string current;
        if (readValue(key, name, &current) == Status::notFound && writeString(key, name, u"") != Status::ok)
            return CONFIG_E_CSPEXCEPTION;
        return S_OK;
    }
    // The secret goes first, so that the mask is not written when storing the secret has failed.
    Key secrets;
    if (createKey(secretPath(path), &secrets) != Status::ok ||
        writeString(secrets.get(), name, value) != Status::ok)
        return CONFIG_E_CSPEXCEPTION;
    // An empty secret is shown as empty, which lets a query tell "not set" from "set" without
    // revealing more.
    return writeString(key, name, value.empty() ? u"" : kSecretMask) == Status::ok ? S_OK
                                                                                   : CONFIG_E_CSPEXCEPTION;
}

HRESULT RegistryTree::deleteParm(Context& ctx, const Path& path, std::u16string_view name) {
    if (HRESULT hr = checkWrite(ctx, path); FAILED(hr))
        return hr;
    // The check runs with an empty value, which a rule about the value's form may reject although
    // a deletion has no value. Only a refusal of access therefore stops it.
    if (HRESULT hr = checkParm(ctx, path, name, {}); hr == E_ACCESSDENIED)
        return hr;
    Key key;
    if (Status s = openKey(keyPath(path), &key); s != Status::ok)
        return storeFailure(s);
    if (Status s = deleteValue(key.get(), name); s != Status::ok)
        return storeFailure(s);
    // The visible value is already gone. A secret that is not there is no error, as the parm may
    // have been created empty.
    if (isSecret(name)) {
        Key secrets;
        if (openKey(secretPath(path), &secrets) == Status::ok &&
            deleteValue(secrets.get(), name) == Status::failed)
            return CONFIG_E_CSPEXCEPTION;
    }
    return S_OK;
}

HRESULT RegistryTree::deleteNode(Context& ctx, const Path& path) {
    // A provider itself cannot be removed, only what it holds.
    if (path.empty())
        return E_ACCESSDENIED;
    if (HRESULT hr = checkNode(ctx, path); FAILED(hr))
        return hr;
    if (HRESULT hr = checkWrite(ctx, path); FAILED(hr))
        return hr;
    // The key of the last set may be the one deleted, or below it.
    ctx.lastKey = Key();
    // With the cache empty, the next set opens or creates its key again instead of writing through
    // a handle to a deleted one.
    ctx.lastKeyPath.clear();
    if (Status s = deleteTree(keyPath(path)); s != Status::ok)
        return storeFailure(s);
    // The node existed, so the deletion counts as done even when it had no secrets; only a real
    // failure is reported.
    if (deleteTree(secretPath(path)) == Status::failed)
        return CONFIG_E_CSPEXCEPTION;
    return S_OK;
}

HRESULT RegistryTree::queryParm(Context&, const Path& path, std::u16string_view name, std::u16string* value) {
    Key key;
    if (Status s = openKey(keyPath(path), &key); s != Status::ok)
        return storeFailure(s);
    Status s = readValue(key.get(), name, value);
    if (s == Status::notFound) {
        std::vector<Value> derived;
        derivedParms(path, &derived);
        for (auto& d : derived)
            if (equalsNoCase(d.name, name)) {
                *value = d.text;
                return S_OK;
            }
    }
    // Reached with notFound when no derived parm has the name either.
    if (s != Status::ok)
        return storeFailure(s);
    if (isSecret(name) && !value->empty())
        *value = kSecretMask;
    return S_OK;
}

HRESULT RegistryTree::queryNode(Context& ctx, const Path& path, bool recursive, config::Element* out) {
    if (HRESULT hr = checkNode(ctx, path); FAILED(hr))
        return hr;
    // One level is enough for a plain query, as fill then uses nothing of the children but their
    // names.
    TreeNode tree;
    if (Status s = readTree(keyPath(path), recursive ? config::kMaxDepth : 1, &tree); s != Status::ok)
        return storeFailure(s);
    // The provider answers under its own name; a node under the spelling that it was created with.
    const std::u16string name = path.empty() ? type_ : tree.name;
    fill(tree, path, name, recursive, out);
    return S_OK;
}

// Turns a node that was read into an answer element. Names and texts are moved out of `node`, so
// it must not be used afterwards.
void RegistryTree::fill(TreeNode& node, const Path& nodePath, std::u16string_view name, bool recursive,
                        config::Element* out) {
    // Derived parms join the stored ones before the loop, so they are masked and skipped by the
    // same rules.
    derivedParms(nodePath, &node.values);
    out->attr(u"type", name);
    // An upper bound, as unnamed values are left out below.
    out->children.reserve(out->children.size() + node.values.size() + node.children.size());
    for (auto& p : node.values) {
        // The unnamed value of a key is no parm of the provider.
        if (p.name.empty())
            continue;
        if (isSecret(p.name) && !p.text.empty())
            p.text = kSecretMask;
        out->moveParm(std::move(p.name), std::move(p.text));
    }
    for (auto& child : node.children) {
        config::Element& e = out->append(u"characteristic");
        if (!recursive) {
            e.attr(u"type", child.name);
            continue;
        }
        // The path grows along with the recursion so that derivedParms knows which node it is
        // asked about.
        Path childPath = nodePath;
        childPath.push_back(child.name);
        fill(child, childPath, child.name, true, &e);
    }
}

} // namespace port::csp
