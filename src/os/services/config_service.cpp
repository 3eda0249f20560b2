// The configuration service (config_service.h). A document is read strictly with libxml2 (no network, no
// DTD loading, no entity expansion; a DOCTYPE is accepted and ignored, entity declarations are refused),
// checked against the service's limits, then walked in document order inside one transaction of the device
// store. The first failing element stops the walk, is echoed renamed with its error code, and rolls the
// whole document back.
#include "os/services/config_service.h"

#include "os/kernel/text.h"
#include "os/services/csp_provider.h"
#include "os/services/device.h"
#include "os/services/facts.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace port::config {
namespace {

std::u16string text16(const xmlChar* s) {
    return s ? fromUtf8(reinterpret_cast<const char*>(s)) : std::u16string();
}

bool named(const xmlNode* n, const char* name) {
    return std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

std::u16string errorText(HRESULT hr) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(hr));
    return fromUtf8(buffer);
}

// An attribute's value, or nullopt when the element does not have it.
std::optional<std::u16string> attribute(const xmlNode* n, const char* name) {
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0 || (a->ns && a->ns->prefix))
            continue;
        xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
        std::u16string value = text16(v);
        xmlFree(v);
        return value;
    }
    return std::nullopt;
}

// Echoes an element's attributes as given, with `type` first, then `name` and `value`, as answers write
// them; the value of a secret parm is echoed as the mask.
void echoAttributes(const xmlNode* n, Element* e, bool secret = false) {
    auto rank = [](const xmlAttr* a) {
        const char* name = reinterpret_cast<const char*>(a->name);
        if (a->ns && a->ns->prefix)
            return 3;
        return std::strcmp(name, "type") == 0    ? 0
               : std::strcmp(name, "name") == 0  ? 1
               : std::strcmp(name, "value") == 0 ? 2
                                                 : 3;
    };
    for (int pass = 0; pass < 4; ++pass) {
        for (const xmlAttr* a = n->properties; a; a = a->next) {
            if (rank(a) != pass)
                continue;
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            std::u16string value = text16(v);
            xmlFree(v);
            if (secret && pass == 2 && !value.empty())
                value = csp::kSecretMask;
            e->attr(text16(a->name), value);
        }
    }
}

bool hasElementChildren(const xmlNode* n) {
    for (const xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

// Everything that makes a well-formed document unacceptable to the device, checked before anything is
// applied: too many elements, too deep a nesting, entity references that were left unexpanded.
bool withinLimits(const xmlNode* root) {
    std::size_t elements = 0;
    std::vector<std::pair<const xmlNode*, int>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [n, depth] = pending.back();
        pending.pop_back();
        if (n->type == XML_ENTITY_REF_NODE || n->type == XML_ENTITY_NODE)
            return false;
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (++elements > kMaxElements || depth > kMaxDepth)
            return false;
        for (const xmlAttr* a = n->properties; a; a = a->next)
            for (const xmlNode* v = a->children; v; v = v->next)
                if (v->type != XML_TEXT_NODE)
                    return false;
        for (const xmlNode* c = n->children; c; c = c->next)
            pending.emplace_back(c, depth + 1);
    }
    return true;
}

class Walker {
public:
    explicit Walker(csp::Context& ctx) : ctx_(ctx) {}

    HRESULT walk(const xmlNode* parent, csp::Provider* provider, csp::Path& path, Element* out, int depth) {
        for (const xmlNode* n = parent->children; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            if (HRESULT hr = element(n, provider, path, out, depth); FAILED(hr))
                return hr;
        }
        return S_OK;
    }

private:
    static HRESULT fail(const xmlNode* n, std::u16string_view name, HRESULT hr, Element* out,
                        bool secret = false) {
        Element& e = out->append(name);
        echoAttributes(n, &e, secret);
        e.attr(u"error", errorText(hr));
        return hr;
    }

    HRESULT element(const xmlNode* n, csp::Provider* provider, csp::Path& path, Element* out, int depth) {
        const bool characteristicLike =
            named(n, "characteristic") || named(n, "characteristic-query") || named(n, "nocharacteristic");
        const bool parmLike = named(n, "parm") || named(n, "parm-query") || named(n, "noparm");
        // Element names are exact: a prefixed name is some other vocabulary.
        if ((!characteristicLike && !parmLike) || (n->ns && n->ns->prefix) || depth > kMaxDepth)
            return fail(n, u"characteristic-error", CONFIG_E_BAD_XML, out);
        if (characteristicLike)
            return characteristic(n, provider, path, out, depth);
        return parm(n, provider, path, out);
    }

    HRESULT characteristic(const xmlNode* n, csp::Provider* provider, csp::Path& path, Element* out,
                           int depth) {
        constexpr std::u16string_view errorName = u"characteristic-error";
        const bool navigate = named(n, "characteristic");
        auto type = attribute(n, "type");
        if (!type || (!navigate && hasElementChildren(n)))
            return fail(n, errorName, CONFIG_E_BAD_XML, out);
        // At the root the type names a provider; below it, a characteristic of the provider's tree.
        const bool atRoot = provider == nullptr;
        if (atRoot) {
            provider = csp::findProvider(*type);
            if (!provider)
                return fail(n, errorName, CONFIG_E_ENTRYNOTFOUND, out);
        } else {
            path.push_back(*type);
        }
        HRESULT hr = S_OK;
        if (navigate) {
            hr = provider->enter(ctx_, path);
            if (SUCCEEDED(hr)) {
                Element& e = out->append(u"characteristic");
                echoAttributes(n, &e);
                hr = walk(n, provider, path, &e, depth + 1);
                if (!atRoot)
                    path.pop_back();
                return hr;
            }
        } else if (named(n, "characteristic-query")) {
            auto recursive = attribute(n, "recursive");
            const bool deep = !recursive || !(equalsNoCase(*recursive, u"false") || *recursive == u"0");
            Element answer(u"characteristic");
            hr = provider->queryNode(ctx_, path, deep, &answer);
            if (SUCCEEDED(hr))
                out->children.push_back(std::move(answer));
        } else {
            hr = provider->deleteNode(ctx_, path);
            if (SUCCEEDED(hr)) {
                Element& e = out->append(u"nocharacteristic");
                echoAttributes(n, &e);
            }
        }
        if (!atRoot)
            path.pop_back();
        return FAILED(hr) ? fail(n, errorName, hr, out) : S_OK;
    }

    HRESULT parm(const xmlNode* n, csp::Provider* provider, csp::Path& path, Element* out) {
        constexpr std::u16string_view errorName = u"parm-error";
        auto name = attribute(n, "name");
        if (!provider || !name || hasElementChildren(n))
            return fail(n, errorName, CONFIG_E_BAD_XML, out);
        HRESULT hr;
        const bool secret = provider->isSecretParm(*name);
        if (named(n, "parm")) {
            auto value = attribute(n, "value");
            hr = provider->setParm(ctx_, path, *name,
                                   value ? std::u16string_view(*value) : std::u16string_view(u""));
            if (SUCCEEDED(hr)) {
                Element& e = out->append(u"parm");
                echoAttributes(n, &e, secret);
            }
        } else if (named(n, "noparm")) {
            hr = provider->deleteParm(ctx_, path, *name);
            if (SUCCEEDED(hr)) {
                Element& e = out->append(u"noparm");
                echoAttributes(n, &e);
            }
        } else {
            std::u16string value;
            hr = provider->queryParm(ctx_, path, *name, &value);
            if (SUCCEEDED(hr))
                out->appendParm(*name, value);
        }
        return FAILED(hr) ? fail(n, errorName, hr, out, secret) : S_OK;
    }

    csp::Context& ctx_;
};

LPWSTR allocateAnswer(const Element& answer) {
    std::u16string text = toText(answer);
    auto* out = new (std::nothrow) WCHAR[text.size() + 1];
    if (!out)
        return nullptr;
    std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
    out[text.size()] = u'\0';
    return out;
}

struct DocumentDeleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

} // namespace

const char* resultName(HRESULT hr) {
    switch (hr) {
    case S_OK:
        return "S_OK";
    case CONFIG_E_OBJECTBUSY:
        return "CONFIG_E_OBJECTBUSY";
    case CONFIG_E_ENTRYNOTFOUND:
        return "CONFIG_E_ENTRYNOTFOUND";
    case CONFIG_E_CSPEXCEPTION:
        return "CONFIG_E_CSPEXCEPTION";
    case CONFIG_E_TRANSACTIONINGFAILURE:
        return "CONFIG_E_TRANSACTIONINGFAILURE";
    case CONFIG_E_BAD_XML:
        return "CONFIG_E_BAD_XML";
    case E_ACCESSDENIED:
        return "E_ACCESSDENIED";
    case E_INVALIDARG:
        return "E_INVALIDARG";
    case E_NOTIMPL:
        return "E_NOTIMPL";
    case E_OUTOFMEMORY:
        return "E_OUTOFMEMORY";
    case E_FAIL:
        return "E_FAIL";
    default:
        return nullptr;
    }
}

} // namespace port::config

HRESULT DMProcessConfigXML(LPCWSTR document, DWORD flags, LPWSTR* answer) {
    using namespace port::config;
    if (!answer)
        return E_INVALIDARG;
    *answer = nullptr;
    if (flags & CFGFLAG_METADATA)
        return E_NOTIMPL;
    if (flags != CFGFLAG_PROCESS || !document)
        return E_INVALIDARG;

    const std::size_t length = port::wideLength(document);
    if (length == 0 || length > kMaxDocumentUnits)
        return CONFIG_E_BAD_XML;
    const std::string utf8 = port::toUtf8(std::u16string_view(document, length));
    // Entity declarations are refused outright, so that no entity of a document is ever expanded.
    if (utf8.find("<!ENTITY") != std::string::npos)
        return CONFIG_E_BAD_XML;

    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
    // The text is UTF-8 whatever its declaration says: the caller handed UTF-16.
    std::unique_ptr<xmlDoc, DocumentDeleter> doc(
        xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        return CONFIG_E_BAD_XML;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || (doc->intSubset && doc->intSubset->children) || !withinLimits(root))
        return CONFIG_E_BAD_XML;

    Element result(u"wap-provisioningdoc");
    if (auto version = attribute(root, "version"))
        result.attr(u"version", *version);
    if (!named(root, "wap-provisioningdoc") || (root->ns && root->ns->prefix)) {
        *answer = allocateAnswer(result);
        return CONFIG_E_BAD_XML;
    }

    port::csp::Context ctx;
    ctx.manager = CeGetCurrentTrust() == OEM_CERTIFY_TRUST;
    HRESULT hr = S_OK;
    bool walked = false;
    const Element empty = result;
    auto outcome = port::device::transaction([&] {
        walked = true;
        result = empty;
        ctx.atEnd.clear();
        ctx.lastKey = port::csp::Key();
        ctx.lastKeyPath.clear();
        Walker walker(ctx);
        port::csp::Path path;
        hr = walker.walk(root, nullptr, path, &result, 1);
        for (auto& work : ctx.atEnd) {
            if (FAILED(hr))
                break;
            hr = work();
        }
        return SUCCEEDED(hr);
    });
    switch (outcome) {
    case port::device::TxResult::committed:
        break;
    case port::device::TxResult::busy:
        result = empty;
        hr = CONFIG_E_OBJECTBUSY;
        break;
    case port::device::TxResult::rolledBack:
    case port::device::TxResult::failed:
        if (!walked) {
            result = empty;
            hr = CONFIG_E_CSPEXCEPTION;
        } else if (SUCCEEDED(hr)) {
            hr = CONFIG_E_TRANSACTIONINGFAILURE;
        }
        break;
    }
    *answer = allocateAnswer(result);
    return hr;
}
