// The UnInstall provider: the installed applications by name, each with `uninstall` = 0. Setting 1 removes
// the application once the whole document has been processed; a set cannot create a name, and only the
// Manager role may change anything.
#pragma once

#include "os/services/csp_tree.h"

namespace port::csp {

class UnInstallTree : public RegistryTree {
public:
    UnInstallTree();

    HRESULT setParm(Context& ctx, const Path& path, std::u16string_view name,
                    std::u16string_view value) override;
    HRESULT deleteParm(Context& ctx, const Path& path, std::u16string_view name) override;
    HRESULT deleteNode(Context& ctx, const Path& path) override;

protected:
    HRESULT checkNode(Context& ctx, const Path& path) override;
    HRESULT checkWrite(Context& ctx, const Path& path) override;
    bool createsNodes() const override { return false; }
};

} // namespace port::csp
