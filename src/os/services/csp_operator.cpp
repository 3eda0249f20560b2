// The operators' characteristics (csp_operator.h). Parms are gathered per instance and written through
// the connection manager's own providers, so that their checks and the keeping of secrets apart hold for
// what an operator sends as for everything else.
#include "os/services/csp_operator.h"

#include "os/kernel/text.h"
#include "os/services/config_service.h"
#include "os/services/store.h"
#include "os/services/text_rules.h"

#include <map>

namespace port::csp {

// The sample device's networks that operator entries lead between.
constexpr std::u16string_view kInternet = u"{436EF144-B4FB-4863-A041-8F905A62C572}";
constexpr std::u16string_view kWapNetwork = u"{7022E968-5A97-4051-BC1C-C578E2FBA5D9}";

// One characteristic of an instance. A section owns its children through unique_ptr, so a raw
// pointer to one stays valid while the vector that holds it grows.
struct OperatorTree::Section {
    std::u16string type;
    std::vector<std::pair<std::u16string, std::u16string>> parms;
    std::vector<std::unique_ptr<Section>> children;

    // The first value of a parm, or empty.
    std::u16string get(std::u16string_view name) const {
        // Parms are kept in document order, so the first of several wins. A parm that is present
        // with an empty value looks the same as an absent one.
        for (const auto& [n, v] : parms)
            if (equalsNoCase(n, name))
                return v;
        return {};
    }
    // True when a parm was given at this level or at some depth below it. A parm with an empty
    // value counts as well.
    bool setsAnything() const {
        if (!parms.empty())
            return true;
        for (const auto& c : children)
            if (c->setsAnything())
                return true;
        return false;
    }
    // The first direct child of a type, or null. The section keeps ownership, so the pointer lasts
    // only as long as the instance does.
    const Section* child(std::u16string_view childType) const {
        for (const auto& c : children)
            if (equalsNoCase(c->type, childType))
                return c.get();
        return nullptr;
    }
};

// What a document's operator characteristics have gathered: the instance being walked, by depth, and the
// access points that proxies lead from, which take the WAP network once the whole document is known.
struct OperatorDocument {
    std::unique_ptr<OperatorTree::Section> instance;
    // open[d] is the section at depth d, with the instance itself at 0. The pointers do not own:
    // they must be cleared before the instance goes away.
    std::vector<OperatorTree::Section*> open;
    std::vector<std::u16string> proxied;
    // Set once the work for the document's end is queued, so that several proxies queue it a
    // single time.
    bool finishing = false;
};

namespace {

// Created on first use. Context::reset drops it, so a second attempt at a document starts without
// the sections of the first.
OperatorDocument& documentOf(Context& ctx) {
    if (!ctx.operatorDocument)
        ctx.operatorDocument = std::make_shared<OperatorDocument>();
    return *ctx.operatorDocument;
}

// Entering before the set lets the target provider refuse the node's name, as it would in a
// document that addresses it directly.
HRESULT set(Context& ctx, std::u16string_view type, const Path& path, std::u16string_view name,
            std::u16string_view value) {
    Provider* p = findProvider(type);
    if (!p)
        return CONFIG_E_ENTRYNOTFOUND;
    if (HRESULT hr = p->enter(ctx, path); FAILED(hr))
        return hr;
    return p->setParm(ctx, path, name, value);
}

// Compares text, not numbers: "9201" matches, "09201" does not.
bool isWapPort(std::u16string_view port) {
    return port == u"9200" || port == u"9201" || port == u"9202" || port == u"9203";
}

} // namespace

// The views in `naming` are kept as they are, so the text behind them must outlive the tree; all()
// passes literals.
OperatorTree::OperatorTree(std::u16string_view type, Kind kind, std::vector<std::u16string_view> naming)
    : RegistryTree(type), kind_(kind), naming_(std::move(naming)) {}

std::vector<std::unique_ptr<OperatorTree>> OperatorTree::all() {
    std::vector<std::unique_ptr<OperatorTree>> trees;
    trees.push_back(std::make_unique<OperatorTree>(u"NAPDEF", Kind::accessPoint));
    trees.push_back(std::make_unique<OperatorTree>(u"PXLOGICAL", Kind::proxy));
    trees.push_back(std::make_unique<OperatorTree>(u"APPLICATION", Kind::record,
                                                   std::vector<std::u16string_view>{u"NAME", u"APPID"}));
    trees.push_back(
        std::make_unique<OperatorTree>(u"ACCESS", Kind::record, std::vector<std::u16string_view>{u"RULE"}));
    trees.push_back(std::make_unique<OperatorTree>(u"VENDORCONFIG", Kind::record,
                                                   std::vector<std::u16string_view>{u"NAME"}));
    trees.push_back(std::make_unique<OperatorTree>(u"BOOTSTRAP", Kind::bootstrap));
    return trees;
}

// Hangs a new section below its parent and makes it the innermost open one. Siblings of the same
// type each get a section of their own, which is how two PXPHYSICALs stay apart.
HRESULT OperatorTree::enter(Context& ctx, const Path& path) {
    OperatorDocument& doc = documentOf(ctx);
    auto section = std::make_unique<Section>();
    section->type = path.empty() ? std::u16string(type()) : path.back();
    Section* opened = section.get();
    if (path.empty()) {
        doc.instance = std::move(section);
    } else {
        // A child at depth n needs its parent at open[n - 1]; without this check a child entered
        // before its parent would index past the end.
        if (doc.open.size() < path.size())
            return E_FAIL;
        doc.open[path.size() - 1]->children.push_back(std::move(section));
    }
    // Cuts off what an earlier sibling left open. After PXPHYSICAL and its PORT three sections are
    // open; entering a second PXPHYSICAL, with a path of one name, keeps the root and pushes the
    // new one.
    doc.open.resize(path.size());
    doc.open.push_back(opened);
    return S_OK;
}

HRESULT OperatorTree::setParm(Context& ctx, const Path& path, std::u16string_view name,
                              std::u16string_view value) {
    OperatorDocument& doc = documentOf(ctx);
    if (doc.open.size() <= path.size())
        return E_FAIL;
    // The same limits as RegistryTree::setParm, tested here so that the error is returned for the
    // parm itself and not only when the instance ends.
    if (name.empty() || name.size() > 255 || text_rules::hasControl(name))
        return E_INVALIDARG;
    doc.open[path.size()]->parms.emplace_back(name, value);
    return S_OK;
}

// Nested sections need no work at their end: the whole instance is applied when its root is left.
HRESULT OperatorTree::leave(Context& ctx, const Path& path) {
    if (!path.empty())
        return S_OK;
    OperatorDocument& doc = documentOf(ctx);
    // The instance is taken out of the document before it is applied, so a failure leaves nothing
    // half gathered for the next one. The list of proxied access points stays, as it spans
    // instances.
    std::unique_ptr<Section> instance = std::move(doc.instance);
    doc.open.clear();
    if (!instance)
        return E_FAIL;
    // A characteristic that only leads to queries sets nothing: there is no instance to apply.
    if (!instance->setsAnything())
        return S_OK;
    switch (kind_) {
    case Kind::accessPoint:
        return applyAccessPoint(ctx, *instance);
    case Kind::proxy:
        return applyProxy(ctx, *instance);
    // The empty path puts the parms at the provider's own root, so a later BOOTSTRAP overwrites
    // parms of the same name from an earlier one.
    case Kind::bootstrap:
        return applyRecord(ctx, *instance, {});
    case Kind::record:
        break;
    }
    std::u16string name;
    // An empty value is passed over: an APPLICATION with an empty NAME and the APPID "w2" becomes
    // the record "w2".
    for (auto parm : naming_)
        if (name = instance->get(parm); !name.empty())
            break;
    if (name.empty())
        name = u"Unnamed";
    if (!isNodeName(name)) {
        ctx.reason = "the name \"" + toUtf8(name) + "\" cannot name a record";
        return E_INVALIDARG;
    }
    return applyRecord(ctx, *instance, {name});
}

HRESULT OperatorTree::applyAccessPoint(Context& ctx, const Section& nap) {
    const std::u16string id = nap.get(u"NAPID");
    if (!isNodeName(id)) {
        ctx.reason =
            id.empty() ? "a NAPDEF without NAPID" : "the NAPID \"" + toUtf8(id) + "\" cannot name an entry";
        return E_INVALIDARG;
    }
    const std::u16string address = nap.get(u"NAP-ADDRESS");
    // Either sign is enough. The address "internet" of type APN becomes the Phone
    // "~GPRS!internet"; without a sign the address is stored unchanged. The BEARER test is a
    // case-sensitive search within the value.
    const bool packet = equalsNoCase(nap.get(u"NAP-ADDRTYPE"), u"APN") ||
                        toUtf8(nap.get(u"BEARER")).find("GPRS") != std::string::npos;
    std::vector<std::pair<std::u16string_view, std::u16string>> parms{
        {u"DestId", std::u16string(kInternet)},
        {u"Phone", packet ? u"~GPRS!" + address : address},
        {u"Description", nap.get(u"NAME")},
        {u"Enabled", u"1"},
    };
    // Without NAPAUTHINFO neither parm is written, so credentials already stored for the entry
    // stay. With it, a missing AUTHNAME or AUTHSECRET is written as empty.
    if (const Section* auth = nap.child(u"NAPAUTHINFO")) {
        parms.emplace_back(u"UserName", auth->get(u"AUTHNAME"));
        parms.emplace_back(u"Password", auth->get(u"AUTHSECRET"));
    }
    for (const auto& [name, value] : parms)
        if (HRESULT hr = set(ctx, u"CM_GPRSEntries", {id}, name, value); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT OperatorTree::applyProxy(Context& ctx, const Section& logical) {
    std::u16string name = logical.get(u"NAME");
    if (name.empty())
        name = logical.get(u"PROXY-ID");
    // Gathered before an entry is written, because their number decides how entries are named. A
    // PXLOGICAL without PXPHYSICAL makes no entries and still succeeds.
    std::vector<const Section*> physical;
    for (const auto& c : logical.children)
        if (equalsNoCase(c->type, u"PXPHYSICAL"))
            physical.push_back(c.get());
    const Section* auth = logical.child(u"PXAUTHINFO");
    for (const Section* p : physical) {
        // One entry per physical proxy: "Name" alone, or "Name (PROXY 2)" where there are several.
        std::u16string entry = name;
        if (physical.size() > 1)
            entry += u" (" + p->get(u"PHYSICAL-PROXY-ID") + u")";
        if (!isNodeName(entry)) {
            ctx.reason = "the proxy name \"" + toUtf8(entry) + "\" cannot name an entry";
            return E_INVALIDARG;
        }
        std::u16string host = p->get(u"PXADDR-FQDN");
        if (host.empty())
            host = p->get(u"PXADDR");
        // A physical proxy's own PORT goes before the one that the logical proxy gives for all of
        // them.
        const Section* port = p->child(u"PORT");
        if (!port)
            port = logical.child(u"PORT");
        // With the host "proxy", port 9201 gives "proxy:9201" and Type 2, port 8080 gives
        // "proxy:8080" and Type 1, and no port gives "proxy" and Type 1.
        const std::u16string number = port ? port->get(u"PORTNBR") : std::u16string();
        std::vector<std::pair<std::u16string_view, std::u16string>> parms{
            {u"SrcId", std::u16string(kWapNetwork)},
            {u"DestId", std::u16string(kInternet)},
            {u"Proxy", number.empty() ? host : host + u":" + number},
            {u"Type", isWapPort(number) ? u"2" : u"1"},
            {u"Enable", u"1"},
        };
        if (auth) {
            parms.emplace_back(u"UserName", auth->get(u"PXAUTH-ID"));
            parms.emplace_back(u"Password", auth->get(u"PXAUTH-PW"));
        }
        for (const auto& [parm, value] : parms)
            if (HRESULT hr = set(ctx, u"CM_ProxyEntries", {entry}, parm, value); FAILED(hr))
                return hr;
        // Walks the parms instead of calling get(), which would return only the first TO-NAPID of
        // a proxy that leads from several access points.
        for (const auto& [parm, value] : p->parms)
            if (equalsNoCase(parm, u"TO-NAPID"))
                documentOf(ctx).proxied.push_back(value);
    }
    // Access points that a proxy leads from are on the WAP network: decided when the whole document is
    // known, as a document may define them before or after the proxy.
    OperatorDocument& doc = documentOf(ctx);
    if (!doc.finishing) {
        doc.finishing = true;
        // The callback shares ownership of the gathered data and reads the list only when it runs,
        // so it also sees what later proxies of the document add.
        auto shared = ctx.operatorDocument;
        ctx.atEnd.push_back([&ctx, shared] {
            for (const auto& id : shared->proxied) {
                Key key;
                // An identifier without a stored entry is skipped, since setting DestId could
                // otherwise create an entry that has nothing else in it. An entry that was stored
                // before this document counts too.
                if (!isNodeName(id) ||
                    openKey(std::u16string(kCspRoot) + u"\\CM_GPRSEntries\\" + id, &key) != Status::ok)
                    continue;
                if (HRESULT hr = set(ctx, u"CM_GPRSEntries", {id}, u"DestId", kWapNetwork); FAILED(hr))
                    return hr;
            }
            return S_OK;
        });
    }
    return S_OK;
}

// Writes one section at `at` and calls itself for the children, each one path segment deeper.
HRESULT OperatorTree::applyRecord(Context& ctx, const Section& record, const Path& at) {
    // A name given twice keeps each value: the second as "NAME (2)", and so on. Names are told apart by the
    // store's own rule, so that no two of them land on one stored name.
    std::map<std::string, int> seen;
    // The counts belong to one call, so numbering starts afresh at each level. Parms and children
    // share them: a child named like a parm of the same section becomes "NAME (2)".
    auto unique = [&](const std::u16string& name) {
        int n = ++seen[port::device::foldName(name)];
        return n == 1 ? name : name + u" (" + fromUtf8(std::to_string(n)) + u")";
    };
    // The qualified call matters: this class's own setParm would gather the parm again instead of
    // storing it.
    for (const auto& [name, value] : record.parms)
        if (HRESULT hr = RegistryTree::setParm(ctx, at, unique(name), value); FAILED(hr))
            return hr;
    // An instance without parms is still kept, as an empty entry.
    if (record.parms.empty() && !at.empty()) {
        Key key;
        if (createKey(keyPath(at), &key) != Status::ok)
            return CONFIG_E_CSPEXCEPTION;
    }
    for (const auto& child : record.children) {
        Path below = at;
        below.push_back(unique(child->type));
        if (HRESULT hr = applyRecord(ctx, *child, below); FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace port::csp
