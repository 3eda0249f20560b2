// The connection manager (connmgr.h) on the CM_* trees of the configuration service. A destination is
// reachable through an enabled GPRS, PPP, Wi-Fi or network-card entry that reaches it (CM_Planner's preferred
// entry for it first), or through an enabled VPN or proxy hop whose source network is reachable itself.
#include "os/services/connmgr.h"

#include "os/kernel/handle_table.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/services/com.h"
#include "os/services/csp_provider.h"
#include "os/services/csp_store.h"
#include "os/services/device.h"
#include "os/services/facts.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using port::csp::Status;

// One subkey of a provider tree, copied out of the store by readEntries with its parms. It holds
// no open key, so later changes to the store don't show in it.
struct Entry {
    std::u16string name;
    std::vector<port::csp::Value> values;

    // Parm names compare without regard to case and the first match wins. A missing parm and an
    // empty one both give an empty text, so callers that read a default from it treat the two
    // alike.
    std::u16string get(std::u16string_view n) const {
        for (const auto& v : values)
            if (port::equalsNoCase(v.name, n))
                return v.text;
        return {};
    }
    bool has(std::u16string_view n) const {
        return std::any_of(values.begin(), values.end(),
                           [&](const auto& v) { return port::equalsNoCase(v.name, n); });
    }
};

// What a handle from ConnMgrEstablishConnectionSync stands for. ConnMgrProviderMessage later
// compares `network` with the source network of the proxy entries.
struct Connection {
    GUID network;
    std::u16string entry;
};

// The table is built on first use and shared by all callers in the process;
// ConnMgrReleaseConnection takes entries out again.
port::HandleTable<Connection>& connections() {
    static port::HandleTable<Connection> table(port::handle_tag::connection);
    return table;
}

std::u16string typePath(std::u16string_view type) {
    std::u16string path(port::csp::kCspRoot);
    path += u'\\';
    path += type;
    return path;
}

// The entries of one provider tree, each with its parms; empty when the tree is missing.
std::vector<Entry> readEntries(std::u16string_view type) {
    std::vector<Entry> out;
    const std::u16string path = typePath(type);
    port::csp::Key root;
    std::vector<std::u16string> names;
    if (port::csp::openKey(path, &root) != Status::ok ||
        port::csp::listSubkeys(root.get(), &names) != Status::ok)
        return out;
    // An entry that can't be opened or listed is left out whole, so callers never see one with
    // half its parms.
    for (auto& name : names) {
        port::csp::Key key;
        Entry e{name, {}};
        if (port::csp::openKey(root.get(), name, &key) == Status::ok &&
            port::csp::listValues(key.get(), &e.values) == Status::ok)
            out.push_back(std::move(e));
    }
    return out;
}

// Gives nothing for text that is not a GUID, which lets callers skip a malformed entry instead of
// failing the whole call.
std::optional<GUID> parseGuid(const std::u16string& text) {
    if (!port::csp::isGuidText(text))
        return std::nullopt;
    GUID g{};
    if (FAILED(CLSIDFromString(text.c_str(), &g))) {
        // CLSIDFromString takes the upper-case form; providers accept either case.
        std::u16string upper = text;
        // Only a to f need raising, since the other characters of a GUID text have no case.
        for (auto& c : upper)
            if (c >= u'a' && c <= u'f')
                c = static_cast<char16_t>(c - u'a' + u'A');
        if (FAILED(CLSIDFromString(upper.c_str(), &g)))
            return std::nullopt;
    }
    return g;
}

// Compares the parsed values, not the texts, so the case of the hex digits doesn't matter. A parm
// that doesn't parse refers to no network.
bool refersTo(const Entry& e, std::u16string_view parm, const GUID& network) {
    auto g = parseGuid(e.get(parm));
    return g && *g == network;
}

// Anything but exactly "0" counts as enabled, including a missing parm: an entry is off only when
// it says so.
bool enabled(const Entry& e, std::u16string_view parm) {
    return e.get(parm) != u"0";
}

bool managerRole() {
    return CeGetCurrentTrust() == OEM_CERTIFY_TRUST;
}

// Case-insensitive whole-text match with `*` for any run and `?` for one character.
bool matches(std::u16string_view pattern, std::u16string_view text) {
    std::size_t p = 0, t = 0, starP = std::u16string_view::npos, starT = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison, because a `*` in the text would
        // otherwise use up the pattern's star as an ordinary character.
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || port::foldCase(pattern[p]) == port::foldCase(text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::u16string_view::npos) {
            // On a mismatch the last star takes one more character and matching resumes behind it.
            // With "*ab" on "aab", the star first takes nothing, `a` matches and `b` fails against
            // the second `a`; the star then takes the first `a` and "ab" matches the rest. Going
            // back to the last star is enough, as an earlier one gains nothing by taking more.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Stars left over at the end match an empty run; any other leftover means the text was too
    // short.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// `room` counts the terminator and must be at least 1. A longer text is cut: with room 32, a text
// of 40 units leaves 31 and the null.
void copyText(WCHAR* out, std::size_t room, const std::u16string& text) {
    const std::size_t n = std::min(text.size(), room - 1);
    std::memcpy(out, text.data(), n * sizeof(WCHAR));
    out[n] = u'\0';
}

// `disabled` means that something would lead to the network but is switched off; `none` means that
// no such entry was found. Callers report the two as different statuses.
enum class Route { connected, disabled, none };

// The order counts: without a preferred entry, the first enabled one in this order is chosen.
constexpr std::u16string_view kDirectTypes[] = {u"CM_GPRSEntries", u"CM_PPPEntries", u"CM_WiFiEntries",
                                                u"CM_NetEntries"};

// The enabled direct entry that reaches `network` (the planner's preferred one first), or why there is none.
Route direct(const GUID& network, std::u16string* entryName) {
    std::u16string preferred;
    LPOLESTR guidText = nullptr;
    // The preferred entry's name is stored under the network's GUID text. If there is no such
    // value, `preferred` stays empty and the first enabled entry stands.
    if (SUCCEEDED(StringFromCLSID(network, &guidText))) {
        port::csp::readValueAt(typePath(u"CM_Planner") + u"\\PreferredConnections", guidText, &preferred);
        CoTaskMemFree(guidText);
    }
    Route route = Route::none;
    std::optional<std::u16string> chosen;
    for (auto type : kDirectTypes) {
        for (const auto& e : readEntries(type)) {
            if (!refersTo(e, u"DestId", network))
                continue;
            if (!enabled(e, u"Enabled")) {
                // Kept only as the reason for a failure; an enabled entry found before or after
                // still wins.
                route = Route::disabled;
                continue;
            }
            // The first enabled entry is taken provisionally and the preferred one replaces it
            // when met. If A and B are enabled and B is preferred, A is chosen first and then B;
            // if B is disabled, A stays.
            if (!chosen || port::equalsNoCase(e.name, preferred))
                chosen = e.name;
        }
    }
    if (!chosen)
        return route;
    *entryName = *chosen;
    return Route::connected;
}

// A direct entry, else a VPN or proxy hop into `network` from a network that is reachable itself. `visited`
// keeps the networks of the path being tried, so that hops that lead in a circle end.
Route findRoute(const GUID& network, std::u16string* entryName, std::vector<GUID>& visited) {
    Route route = direct(network, entryName);
    if (route == Route::connected)
        return route;
    // Added before the hops are tried, so a hop from the network to itself is skipped as well.
    visited.push_back(network);
    // The two trees spell their switch differently, so each type carries the name of its own parm.
    const std::pair<std::u16string_view, std::u16string_view> hops[] = {{u"CM_VPNEntries", u"Enabled"},
                                                                        {u"CM_ProxyEntries", u"Enable"}};
    for (const auto& [type, flag] : hops) {
        for (const auto& e : readEntries(type)) {
            auto source = parseGuid(e.get(u"SrcId"));
            if (!refersTo(e, u"DestId", network) || !source ||
                std::find(visited.begin(), visited.end(), *source) != visited.end())
                continue;
            if (!enabled(e, flag)) {
                route = Route::disabled;
                continue;
            }
            // The source's entry name is dropped, since the caller gets the name of the last hop,
            // the one that enters `network`. For a VPN entry V from network A to network B, with A
            // reached by a direct entry G, the answer for B is V, not G.
            std::u16string first;
            Route from = findRoute(*source, &first, visited);
            if (from == Route::connected) {
                *entryName = e.name;
                visited.pop_back();
                return Route::connected;
            }
            // A switched-off entry further back also makes this network disabled rather than
            // unreachable, unless another hop succeeds.
            if (from == Route::disabled)
                route = Route::disabled;
        }
    }
    // Each return after the push must take the network off again, so that another branch may still
    // pass through it.
    visited.pop_back();
    return route;
}

} // namespace

HANDLE ConnMgrApiReadyEvent() {
    // A manual-reset event, which stays signalled for every waiter. Its state is taken from the
    // device at the moment of the call, and the caller owns the handle.
    return CreateEventW(nullptr, TRUE, port::device::isOpen() ? TRUE : FALSE, nullptr);
}

HRESULT ConnMgrEnumDestinations(int index, CONNMGR_DESTINATION_INFO* info) {
    if (!info)
        return E_INVALIDARG;
    if (index < 0)
        return E_FAIL;
    int i = 0;
    for (const auto& e : readEntries(u"CM_Networks")) {
        auto guid = parseGuid(e.get(u"DestId"));
        if (!guid)
            continue;
        // The index counts only networks with a readable GUID, so callers can count up from 0
        // until E_FAIL without meeting gaps. The tree is read anew on each call.
        if (i++ != index)
            continue;
        *info = CONNMGR_DESTINATION_INFO{};
        info->guid = *guid;
        copyText(info->szDescription, CONNMGR_MAX_DESC, e.name);
        info->fSecure = e.get(u"Secure") == u"1" ? TRUE : FALSE;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT ConnMgrMapURL(LPCWSTR url, GUID* guid, DWORD* index) {
    if (!url || !guid)
        return E_INVALIDARG;
    std::vector<std::pair<long, Entry>> mappings;
    // Mappings are named by number. Other names are passed over before std::stol, which throws on
    // text without digits.
    for (auto& e : readEntries(u"CM_Mappings"))
        if (port::csp::isDecimal(e.name))
            mappings.emplace_back(std::stol(port::toUtf8(e.name)), std::move(e));
    // Sorted by value, because as text "10" would come before "9".
    std::stable_sort(mappings.begin(), mappings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::u16string_view text(url, port::wideLength(url));
    // `index` is a position in the sorted list, not a mapping's name. With mappings 5, 10 and 20,
    // a match on 10 stores 2, and the next call with that index starts at 20. On E_FAIL both
    // outputs keep their values.
    for (std::size_t i = index ? *index : 0; i < mappings.size(); ++i) {
        const Entry& e = mappings[i].second;
        auto network = parseGuid(e.get(u"Network"));
        if (!network || !matches(e.get(u"Pattern"), text))
            continue;
        *guid = *network;
        if (index)
            *index = static_cast<DWORD>(i + 1);
        return S_OK;
    }
    return E_FAIL;
}

HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD,
                                       DWORD* status) {
    // The caller's structure need only reach to the end of guidDestNet, as no later field is read.
    constexpr std::size_t needed = offsetof(CONNMGR_CONNECTIONINFO, guidDestNet) + sizeof(GUID);
    if (!info || !connection || !status || info->cbSize < needed ||
        !(info->dwParams & CONNMGR_PARAM_GUIDDESTNET))
        return E_INVALIDARG;
    *connection = nullptr;
    std::u16string entry;
    std::vector<GUID> visited;
    // The answer comes from the stored configuration alone. Failures leave the handle null and
    // give the reason in `*status`.
    switch (findRoute(info->guidDestNet, &entry, visited)) {
    case Route::connected: {
        auto c = std::make_shared<Connection>(Connection{info->guidDestNet, entry});
        *connection = reinterpret_cast<HANDLE>(connections().add(std::move(c)));
        *status = CONNMGR_STATUS_CONNECTED;
        return S_OK;
    }
    case Route::disabled:
        *status = CONNMGR_STATUS_CONNECTIONDISABLED;
        return E_FAIL;
    case Route::none:
        break;
    }
    *status = CONNMGR_STATUS_NOPATHTODESTINATION;
    return E_FAIL;
}

HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG) {
    return connections().remove(reinterpret_cast<std::uintptr_t>(connection)) ? S_OK : E_HANDLE;
}

HRESULT ConnMgrProviderMessage(HANDLE connection, const GUID* provider, DWORD*, DWORD, DWORD, BYTE* params,
                               ULONG size) {
    auto c = connections().get(reinterpret_cast<std::uintptr_t>(connection));
    if (!c)
        return E_HANDLE;
    if (!provider || !(*provider == IID_ConnPrv_IProxyExtension))
        return E_NOTIMPL;
    if (!params || size != sizeof(PROXY_CONFIG))
        return E_INVALIDARG;
    // Copied in and out with memcpy because `params` is a byte pointer that need not be aligned
    // for the structure.
    PROXY_CONFIG asked;
    std::memcpy(&asked, params, sizeof asked);
    // The record asks by the platform's proxy flag (0 for HTTP); the entries keep SOCKS5 as type 5.
    const DWORD type = asked.dwType == 0 ? CONNMGR_FLAG_PROXY_HTTP : asked.dwType;
    const DWORD stored = type == CONNMGR_FLAG_PROXY_SOCKS5 ? 5 : type;
    const std::u16string typeText = port::fromUtf8(std::to_string(stored));
    for (const auto& e : readEntries(u"CM_ProxyEntries")) {
        // The proxy must start from the connected network, so SrcId is compared here, where
        // findRoute looks for hops by DestId. Type is compared as decimal text.
        if (!refersTo(e, u"SrcId", c->network) || !enabled(e, u"Enable") || e.get(u"Type") != typeText)
            continue;
        PROXY_CONFIG out{};
        // Answers with the platform's flag, not the stored number: a SOCKS5 request gets
        // CONNMGR_FLAG_PROXY_SOCKS5 back, not 5.
        out.dwType = type;
        out.dwEnable = 1;
        copyText(out.szProxyServer, 256, e.get(u"Proxy"));
        copyText(out.szProxyOverride, 64, e.get(u"ProxyOverride"));
        copyText(out.szExtraInfo, 256, e.get(u"ExtraInfo"));
        // The password lives under a separate root, outside the entry's own parms. Callers below
        // manager trust still succeed, with both credential fields left empty.
        if (managerRole()) {
            copyText(out.szUsername, 32, e.get(u"UserName"));
            std::u16string secret;
            std::u16string path(port::csp::kSecretRoot);
            path += u"\\CM_ProxyEntries\\" + e.name;
            if (port::csp::readValueAt(path, u"Password", &secret) == Status::ok)
                copyText(out.szPassword, 32, secret);
        }
        std::memcpy(params, &out, sizeof out);
        return S_OK;
    }
    return E_FAIL;
}
