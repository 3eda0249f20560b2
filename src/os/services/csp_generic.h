// Registry trees with per-provider rules: fixed names of the first level, read-only parms, parms that hold
// a GUID in braces or a 0/1 flag, numbered entries (CM_Mappings) and proxy types.
#pragma once

#include "os/services/csp_tree.h"

namespace port::csp {

class GenericTree : public RegistryTree {
public:
    struct Rules {
        std::u16string_view type;
        std::vector<std::u16string_view> fixedTop;
        std::vector<std::u16string_view> readOnly;
        std::vector<std::u16string_view> guids;
        std::vector<std::u16string_view> flags;
        bool numberedEntries;
        bool proxyTypes;
    };

    explicit GenericTree(Rules rules);

    // The rules of the sample device's generic providers.
    static std::vector<Rules> sampleRules();

protected:
    HRESULT checkNode(Context& ctx, const Path& path) override;
    HRESULT checkParm(Context& ctx, const Path& path, std::u16string_view name,
                      std::u16string_view value) override;

private:
    Rules rules_;
};

} // namespace port::csp
