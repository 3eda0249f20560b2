// The certificate store (csp_certificates.h).
#include "os/services/csp_certificates.h"

#include "os/kernel/text.h"
#include "os/services/certificate.h"
#include "os/services/config_service.h"
#include "os/services/hex.h"

namespace port::csp {
namespace {

// Keeps certificates as nodes two levels deep, store and then thumbprint, on top of RegistryTree,
// which does the registry work. The public calls bring the path to one spelling with canonical,
// and those that check it themselves do so on that spelling before handing it to the base class.
// Subject, Issuer and ValidTo are worked out from the encoded certificate by derivedParms, and
// checkParm refuses to have them written.
constexpr std::u16string_view kStores[] = {u"ROOT",
                                           u"CA",
                                           u"MY",
                                           u"SPC",
                                           u"Privileged Execution Trust Authorities",
                                           u"Unprivileged Execution Trust Authorities"};

// Matches in any case and returns a pointer into kStores, so the caller gets the store's own
// spelling; null means that there is no such store.
const std::u16string_view* findStore(std::u16string_view name) {
    for (const auto& s : kStores)
        if (equalsNoCase(s, name))
            return &s;
    return nullptr;
}

bool managerOnly(std::u16string_view store) {
    return equalsNoCase(store, u"SPC") || equalsNoCase(store, u"Privileged Execution Trust Authorities") ||
           equalsNoCase(store, u"Unprivileged Execution Trust Authorities");
}

// A SHA-1 hash has 20 bytes, hence 40 hex digits. Both letter cases pass here; canonical settles
// on upper case.
bool isThumbprint(std::u16string_view text) {
    if (text.size() != 40)
        return false;
    for (char16_t c : text)
        if (hexDigitValue(c) < 0)
            return false;
    return true;
}

bool isDerivedName(std::u16string_view name) {
    return equalsNoCase(name, u"Subject") || equalsNoCase(name, u"Issuer") || equalsNoCase(name, u"ValidTo");
}

} // namespace

CertificateStoreTree::CertificateStoreTree() : RegistryTree(u"CertificateStore") {}

// Changes spelling only and judges nothing: "root" becomes "ROOT" and a thumbprint starting "ab12"
// starts "AB12", while an unknown store stays as it is for checkNode to refuse.
Path CertificateStoreTree::canonical(const Path& path) {
    Path out = path;
    if (!out.empty())
        if (const auto* store = findStore(out[0]))
            out[0] = std::u16string(*store);
    if (out.size() >= 2)
        for (auto& c : out[1])
            if (c >= u'a' && c <= u'f')
                c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

// Checks the form of a path, not whether the certificate exists. An unknown store or a third level
// is not found, a malformed thumbprint is an invalid argument, and the empty path is the
// provider's root.
HRESULT CertificateStoreTree::checkNode(Context&, const Path& path) {
    if (path.empty())
        return S_OK;
    if (!findStore(path[0]) || path.size() > 2)
        return CONFIG_E_ENTRYNOTFOUND;
    if (path.size() == 2 && !isThumbprint(path[1]))
        return E_INVALIDARG;
    return S_OK;
}

// The store alone decides, so the rule covers the store and everything below it. The root path
// passes for any role.
HRESULT CertificateStoreTree::checkWrite(Context& ctx, const Path& path) {
    if (!path.empty() && managerOnly(path[0]) && !ctx.manager)
        return E_ACCESSDENIED;
    return S_OK;
}

HRESULT CertificateStoreTree::checkParm(Context&, const Path& path, std::u16string_view name,
                                        std::u16string_view value) {
    // Parms exist only at the certificate level; the root and the stores have none.
    if (path.size() != 2)
        return CONFIG_E_ENTRYNOTFOUND;
    if (isDerivedName(name))
        return E_ACCESSDENIED;
    if (!equalsNoCase(name, u"EncodedCertificate"))
        return CONFIG_E_ENTRYNOTFOUND;
    // deleteParm passes {}, whose data pointer is null, and that marks a removal. A value that is
    // empty but not null goes on to the decoding.
    if (value.data() == nullptr)
        return E_ACCESSDENIED; // a certificate leaves its store with the whole characteristic
    auto der = base64Decode(value);
    // The order matters: der may be dereferenced only once decoding has succeeded. The last test
    // keeps a certificate from being filed under another one's thumbprint.
    if (!der || !readCertificate(*der) || !equalsNoCase(thumbprintText(*der), path[1]))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CertificateStoreTree::setParm(Context& ctx, const Path& path, std::u16string_view name,
                                      std::u16string_view value) {
    Path p = canonical(path);
    if (HRESULT hr = checkNode(ctx, p); FAILED(hr))
        return hr;
    return RegistryTree::setParm(ctx, p, name, value);
}

// The checks run from path to role to parm, so a bad path is reported before a missing right. For
// EncodedCertificate and the derived names checkParm answers access denied, for other names not
// found.
HRESULT CertificateStoreTree::deleteParm(Context& ctx, const Path& path, std::u16string_view name) {
    Path p = canonical(path);
    if (HRESULT hr = checkNode(ctx, p); FAILED(hr))
        return hr;
    if (HRESULT hr = checkWrite(ctx, p); FAILED(hr))
        return hr;
    if (HRESULT hr = checkParm(ctx, p, name, {}); FAILED(hr))
        return hr;
    return RegistryTree::deleteParm(ctx, p, name);
}

// For a path of one segment, a known store gives access denied and an unknown one not found;
// certificates go to the base class.
HRESULT CertificateStoreTree::deleteNode(Context& ctx, const Path& path) {
    Path p = canonical(path);
    // The stores themselves are fixed.
    if (p.size() == 1)
        return checkNode(ctx, p) == S_OK ? E_ACCESSDENIED : CONFIG_E_ENTRYNOTFOUND;
    return RegistryTree::deleteNode(ctx, p);
}

HRESULT CertificateStoreTree::queryParm(Context& ctx, const Path& path, std::u16string_view name,
                                        std::u16string* value) {
    Path p = canonical(path);
    if (HRESULT hr = checkNode(ctx, p); FAILED(hr))
        return hr;
    return RegistryTree::queryParm(ctx, p, name, value);
}

HRESULT CertificateStoreTree::queryNode(Context& ctx, const Path& path, bool recursive,
                                        config::Element* out) {
    Path p = canonical(path);
    if (HRESULT hr = checkNode(ctx, p); FAILED(hr))
        return hr;
    if (p.size() == 1) {
        // A store that holds nothing yet is still there, empty.
        Key key;
        // Only a missing key is answered here; any other status, success included, is left to the
        // base class.
        if (openKey(keyPath(p), &key) == Status::notFound) {
            out->attr(u"type", p[0]);
            return S_OK;
        }
    }
    return RegistryTree::queryNode(ctx, p, recursive, out);
}

void CertificateStoreTree::derivedParms(const Path& path, std::vector<Value>* parms) {
    if (path.size() != 2)
        return;
    std::u16string encoded;
    for (const auto& v : *parms)
        if (equalsNoCase(v.name, u"EncodedCertificate"))
            encoded = v.text;
    // The registry is read only if the parms passed in did not supply the encoded text.
    if (encoded.empty() && readValueAt(keyPath(path), u"EncodedCertificate", &encoded) != Status::ok)
        return;
    auto der = base64Decode(encoded);
    if (!der)
        return;
    // A text that does not decode or parse adds nothing and leaves the other parms as they were.
    if (auto info = readCertificate(*der)) {
        parms->push_back({u"Subject", info->subject});
        parms->push_back({u"Issuer", info->issuer});
        parms->push_back({u"ValidTo", info->validTo});
    }
}

} // namespace port::csp
