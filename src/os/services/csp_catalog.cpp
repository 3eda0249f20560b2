// The device's providers by type name, made once per process, and the value checks that several share.
#include "os/services/csp_certificates.h"
#include "os/services/csp_device.h"
#include "os/services/csp_generic.h"
#include "os/services/csp_operator.h"
#include "os/services/csp_provider.h"
#include "os/services/csp_uninstall.h"

#include "os/kernel/text.h"
#include "os/services/hex.h"
#include "os/services/text_rules.h"

#include <memory>
#include <mutex>

namespace port::csp {
namespace {

// Keeps one provider per type name and hands out borrowed pointers to them, beside stateless
// checks on GUIDs, numbers, node names and secret names. The first lookup or listing fills the
// list through catalog(), and later calls read that same list. The list owns the providers, so a
// caller of findProvider must not delete what it gets.
struct Entry {
    std::u16string type;
    std::unique_ptr<Provider> provider;
};

// call_once makes concurrent first callers wait until the list is complete; it is only read
// afterwards, so lookups take no lock.
const std::vector<Entry>& catalog() {
    static std::vector<Entry> all;
    static std::once_flag once;
    std::call_once(once, [] {
        for (auto& rules : GenericTree::sampleRules()) {
            // The name is copied first, because the next line moves the rules away.
            std::u16string type(rules.type);
            all.push_back({type, std::make_unique<GenericTree>(std::move(rules))});
        }
        all.push_back({u"CertificateStore", std::make_unique<CertificateStoreTree>()});
        all.push_back({u"UnInstall", std::make_unique<UnInstallTree>()});
        all.push_back({u"DevDetail", makeDevDetail()});
        all.push_back({u"OEM", makeOem()});
        all.push_back({u"DeviceInformation", makeDeviceInformation()});
        for (auto& tree : OperatorTree::all()) {
            std::u16string type(tree->typeName());
            all.push_back({type, std::move(tree)});
        }
    });
    return all;
}

} // namespace

Provider* findProvider(std::u16string_view type) {
    for (const auto& e : catalog())
        if (equalsNoCase(e.type, type))
            return e.provider.get();
    return nullptr;
}

std::vector<std::u16string> providerTypes() {
    std::vector<std::u16string> types;
    for (const auto& e : catalog())
        types.push_back(e.type);
    return types;
}

bool isGuidText(std::u16string_view t) {
    // Two braces, 32 hex digits and four dashes make 38; groups of 8, 4, 4, 4 and 12 digits put
    // the dashes at 9, 14, 19 and 24.
    if (t.size() != 38 || t.front() != u'{' || t.back() != u'}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? t[i] != u'-' : hexDigitValue(t[i]) < 0)
            return false;
    }
    return true;
}

bool isDecimal(std::u16string_view t) {
    // At most nine digits, so the number (up to 999999999) fits in 32 bits. Leading zeros pass, a
    // sign does not.
    if (t.empty() || t.size() > 9)
        return false;
    for (char16_t c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool isNodeName(std::u16string_view t) {
    // A backslash separates the levels of a key path, so a name holding one would address another
    // key.
    return !t.empty() && t.size() <= 255 && t.find(u'\\') == t.npos && !text_rules::hasControl(t);
}

bool isSecretName(std::u16string_view name) {
    static constexpr std::u16string_view secrets[] = {u"Password",   u"NetworkKey", u"PresharedKey",
                                                      u"AUTHSECRET", u"PXAUTH-PW",  u"PROXY-PW",
                                                      u"AAUTHSECRET"};
    // Only the whole name counts, in any case: "password" matches, "Password2" does not.
    for (auto s : secrets)
        if (name.size() == s.size() && equalsNoCase(name, s))
            return true;
    return false;
}

} // namespace port::csp
