// The providers whose trees are plain dynamic collections in the registry: Bluetooth, BrowserFavorite,
// CM_Networks, CM_GPRSEntries, CM_PPPEntries, CM_WiFiEntries, CM_NetEntries, CM_VPNEntries,
// CM_ProxyEntries, CM_Mappings, CM_Planner, CMPLANNER and Obex, each with the value checks of its parms.
#include "os/services/csp_generic.h"

#include "os/kernel/text.h"
#include "os/services/config_service.h"

namespace port::csp {
namespace {

// Describes simple registry-backed providers as data: sampleRules returns one record per provider
// type, and the catalog makes a GenericTree from each. The tree keeps its record and consults it
// in checkNode for names and in checkParm for values, while RegistryTree handles the storage. A
// new provider of this kind therefore needs a record, and code only for a new sort of check.
bool isFlag(std::u16string_view v) {
    return v == u"0" || v == u"1";
}

// Compares the exact text, so "3" and "01" both fail.
bool isProxyType(std::u16string_view v) {
    return v == u"1" || v == u"2" || v == u"4" || v == u"5";
}

} // namespace

// The base class is initialised before rules_, so rules.type is read before the rules are moved.
GenericTree::GenericTree(Rules rules) : RegistryTree(rules.type), rules_(std::move(rules)) {}

HRESULT GenericTree::checkNode(Context& ctx, const Path& path) {
    if (HRESULT hr = RegistryTree::checkNode(ctx, path); FAILED(hr))
        return hr;
    // An empty fixedTop allows any top-level name. For Bluetooth "devices" passes and any other
    // name is not found; deeper levels are not limited here.
    if (path.size() == 1 && !rules_.fixedTop.empty()) {
        bool known = false;
        for (auto name : rules_.fixedTop)
            known = known || equalsNoCase(name, path[0]);
        if (!known)
            return CONFIG_E_ENTRYNOTFOUND;
    }
    // In CM_Mappings a top-level name such as "1000" passes and "abc" is an invalid argument.
    if (path.size() == 1 && rules_.numberedEntries && !isDecimal(path[0]))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT GenericTree::checkParm(Context&, const Path&, std::u16string_view name, std::u16string_view value) {
    // Comes before the test for removal, so a read-only parm can be neither written nor deleted.
    for (auto ro : rules_.readOnly)
        if (equalsNoCase(ro, name))
            return E_ACCESSDENIED;
    // A null data pointer stands for a removal, which has no value to check. An empty text that is
    // not null is checked and fails as a GUID or flag.
    if (value.data() == nullptr)
        return S_OK;
    for (auto g : rules_.guids)
        if (equalsNoCase(g, name) && !isGuidText(value))
            return E_INVALIDARG;
    for (auto f : rules_.flags)
        if (equalsNoCase(f, name) && !isFlag(value))
            return E_INVALIDARG;
    if (rules_.proxyTypes && equalsNoCase(name, u"Type") && !isProxyType(value))
        return E_INVALIDARG;
    return S_OK;
}

// The records are filled by position: type, fixed top names, read-only parms, GUID parms, flag
// parms, numbered entries, proxy types. The last two are both bool, so swapping them would compile
// and change the checks unnoticed.
std::vector<GenericTree::Rules> GenericTree::sampleRules() {
    const std::vector<std::u16string_view> entryGuids{u"DestId", u"SrcId"};
    const std::vector<std::u16string_view> entryFlags{u"Enabled", u"Enable"};
    std::vector<Rules> all;
    all.push_back({u"Bluetooth", {u"Devices"}, {u"Address"}, {}, {u"Power", u"Discoverable"}, false, false});
    all.push_back({u"BrowserFavorite", {}, {}, {}, {}, false, false});
    all.push_back({u"CM_Networks", {}, {}, {u"DestId"}, {u"Secure"}, false, false});
    for (auto t :
         {u"CM_GPRSEntries", u"CM_PPPEntries", u"CM_WiFiEntries", u"CM_NetEntries", u"CM_VPNEntries"})
        all.push_back({t, {}, {}, entryGuids, entryFlags, false, false});
    all.push_back({u"CM_ProxyEntries", {}, {}, entryGuids, entryFlags, false, true});
    all.push_back({u"CM_Mappings", {}, {}, {u"Network"}, {}, true, false});
    all.push_back({u"CM_Planner", {}, {}, {}, {}, false, false});
    all.push_back({u"CMPLANNER", {}, {}, {}, {}, false, false});
    all.push_back({u"Obex", {}, {}, {}, {u"IsEnabled"}, false, false});
    return all;
}

} // namespace port::csp
