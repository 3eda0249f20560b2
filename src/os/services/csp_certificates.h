// The CertificateStore provider: six fixed stores, each holding certificates under their SHA-1 thumbprints
// with the DER encoding in base64 (EncodedCertificate) and the read-only Subject, Issuer and ValidTo read
// from it. Adding a certificate checks the thumbprint against the decoded certificate; the two execution
// trust stores and SPC take writes from the Manager role only.
#pragma once

#include "os/services/csp_tree.h"

namespace port::csp {

class CertificateStoreTree : public RegistryTree {
public:
    CertificateStoreTree();

    HRESULT setParm(Context& ctx, const Path& path, std::u16string_view name,
                    std::u16string_view value) override;
    HRESULT deleteParm(Context& ctx, const Path& path, std::u16string_view name) override;
    HRESULT deleteNode(Context& ctx, const Path& path) override;
    HRESULT queryParm(Context& ctx, const Path& path, std::u16string_view name,
                      std::u16string* value) override;
    HRESULT queryNode(Context& ctx, const Path& path, bool recursive, config::Element* out) override;

protected:
    HRESULT checkNode(Context& ctx, const Path& path) override;
    HRESULT checkWrite(Context& ctx, const Path& path) override;
    HRESULT checkParm(Context& ctx, const Path& path, std::u16string_view name,
                      std::u16string_view value) override;
    bool isSecret(std::u16string_view) const override { return false; }
    void derivedParms(const Path& path, std::vector<Value>* parms) override;

private:
    // The path with the store's own spelling and an upper-case thumbprint.
    static Path canonical(const Path& path);
};

} // namespace port::csp
