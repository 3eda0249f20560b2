// The providers of fixed trees that the device computes from its facts: DevDetail and OEM (read-only) and
// DeviceInformation, whose Name and Description are kept in the registry's Ident key that Device Info reads
// and whose DeviceID is read-only.
#pragma once

#include "os/services/csp_provider.h"

#include <functional>
#include <memory>

namespace port::csp {

class FactsTree : public Provider {
public:
    // Builds the whole tree (the root's parms and child characteristics) when a document reaches it.
    using Build = std::function<HRESULT(config::Element* root)>;
    // Writes one parm of the tree; null when every parm is read-only.
    using Write =
        std::function<HRESULT(const Path& path, std::u16string_view name, std::u16string_view value)>;

    FactsTree(std::u16string_view type, Build build, Write write = nullptr);

    HRESULT enter(Context& ctx, const Path& path) override;
    HRESULT setParm(Context& ctx, const Path& path, std::u16string_view name,
                    std::u16string_view value) override;
    HRESULT deleteParm(Context& ctx, const Path& path, std::u16string_view name) override;
    HRESULT deleteNode(Context& ctx, const Path& path) override;
    HRESULT queryParm(Context& ctx, const Path& path, std::u16string_view name,
                      std::u16string* value) override;
    HRESULT queryNode(Context& ctx, const Path& path, bool recursive, config::Element* out) override;

private:
    HRESULT find(const Path& path, config::Element* tree, const config::Element** node);

    std::u16string type_;
    Build build_;
    Write write_;
};

std::unique_ptr<Provider> makeDevDetail();
std::unique_ptr<Provider> makeOem();
std::unique_ptr<Provider> makeDeviceInformation();

} // namespace port::csp
