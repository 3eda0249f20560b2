// A provider whose tree is kept in the registry below HKEY_LOCAL_MACHINE\Software\TessarinePort\CSP\<Type>:
// characteristics are keys, parms are text values. Subclasses add the rules of their provider by overriding
// the checks; the defaults make a dynamic tree where sets create what is missing.
#pragma once

#include "os/services/csp_provider.h"
#include "os/services/csp_store.h"
#include "os/services/csp_tree_reader.h"

namespace port::csp {

class RegistryTree : public Provider {
public:
    explicit RegistryTree(std::u16string_view type);

    HRESULT enter(Context& ctx, const Path& path) override;
    HRESULT setParm(Context& ctx, const Path& path, std::u16string_view name,
                    std::u16string_view value) override;
    HRESULT deleteParm(Context& ctx, const Path& path, std::u16string_view name) override;
    HRESULT deleteNode(Context& ctx, const Path& path) override;
    HRESULT queryParm(Context& ctx, const Path& path, std::u16string_view name,
                      std::u16string* value) override;
    HRESULT queryNode(Context& ctx, const Path& path, bool recursive, config::Element* out) override;
    bool isSecretParm(std::u16string_view name) const override { return isSecret(name); }
    const std::u16string& typeName() const { return type_; }

protected:
    // Whether a characteristic of this name may exist at `path` (the path includes the name).
    virtual HRESULT checkNode(Context& ctx, const Path& path);
    // Whether this caller may change the node at `path` (sets and deletes alike).
    virtual HRESULT checkWrite(Context& ctx, const Path& path);
    // Whether the value may be set (read-only parms, value formats).
    virtual HRESULT checkParm(Context& ctx, const Path& path, std::u16string_view name,
                              std::u16string_view value);
    virtual bool isSecret(std::u16string_view name) const;
    // Whether parm `name` of an absent node may be created by a set (false: ENTRYNOTFOUND).
    virtual bool createsNodes() const { return true; }
    // Parms that the provider derives from the stored ones (shown after them, never stored).
    virtual void derivedParms(const Path& path, std::vector<Value>* parms);

    std::u16string keyPath(const Path& path) const;
    std::u16string secretPath(const Path& path) const;
    const std::u16string& type() const { return type_; }

private:
    void fill(TreeNode& node, const Path& nodePath, std::u16string_view name, bool recursive,
              config::Element* out);

    std::u16string type_;
};

} // namespace port::csp
