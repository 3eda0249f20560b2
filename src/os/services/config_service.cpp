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
#include "os/services/text_rules.h"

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

thread_local std::string refusal;

std::u16string text16(const xmlChar* s) {
    return s ? fromUtf8(reinterpret_cast<const char*>(s)) : std::u16string();
}

std::string text8(const xmlChar* s) {
    return s ? reinterpret_cast<const char*>(s) : "";
}

bool named(const xmlNode* n, const char* name) {
    return std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

std::u16string errorText(HRESULT hr) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(hr));
    return fromUtf8(buffer);
}

std::string attributeValue(const xmlNode* n, const xmlAttr* a) {
    xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
    std::string value = text8(v);
    xmlFree(v);
    return value;
}

// An attribute's value, or nullopt when the element does not have it.
std::optional<std::u16string> attribute(const xmlNode* n, const char* name) {
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0 || a->ns)
            continue;
        return fromUtf8(attributeValue(n, a));
    }
    return std::nullopt;
}

// The format has no namespaces: an attribute in one is neither the attribute of that name nor an unknown
// one to ignore, as the two readings would differ.
const xmlAttr* namespacedAttribute(const xmlNode* n) {
    for (const xmlAttr* a = n->properties; a; a = a->next)
        if (a->ns)
            return a;
    return nullptr;
}

// Whether the element names a parm whose value is a secret, for the provider at hand or for any provider.
bool namesSecret(const xmlNode* n, const csp::Provider* provider) {
    auto name = attribute(n, "name");
    return name && (csp::isSecretName(*name) || (provider && provider->isSecretParm(*name)));
}

// Echoes an element's attributes as given, with `type` first, then `name` and `value`, as answers write
// them; the value of a secret parm is echoed as the mask, whatever else the element holds. Attributes in a
// namespace, which fail their element, are left out: their prefixes are not declared in the answer, and
// one could repeat an attribute that is echoed already.
void echoAttributes(const xmlNode* n, Element* e, const csp::Provider* provider) {
    const bool secret = namesSecret(n, provider);
    auto rank = [](const xmlAttr* a) {
        const char* name = reinterpret_cast<const char*>(a->name);
        return std::strcmp(name, "type") == 0    ? 0
               : std::strcmp(name, "name") == 0  ? 1
               : std::strcmp(name, "value") == 0 ? 2
                                                 : 3;
    };
    for (int pass = 0; pass < 4; ++pass) {
        for (const xmlAttr* a = n->properties; a; a = a->next) {
            if (a->ns || rank(a) != pass)
                continue;
            std::u16string value = fromUtf8(attributeValue(n, a));
            if (secret && pass == 2 && !value.empty())
                value = csp::kSecretMask;
            e->attr(text16(a->name), value);
        }
    }
}

// Marks an echoed element as the one that failed. An `error` attribute of the document's own gives way to
// the service's, so that the answer never holds the attribute twice.
void markFailed(Element& e, HRESULT hr) {
    std::erase_if(e.attributes, [](const auto& a) { return a.first == u"error"; });
    e.attr(u"error", errorText(hr));
}

bool hasElementChildren(const xmlNode* n) {
    for (const xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

// Text other than white space between the root's elements: the format has none.
bool hasText(const xmlNode* n) {
    for (const xmlNode* c = n->children; c; c = c->next) {
        if (c->type == XML_CDATA_SECTION_NODE)
            return true;
        if (c->type != XML_TEXT_NODE || !c->content)
            continue;
        for (const xmlChar* p = c->content; *p; ++p)
            if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
                return true;
    }
    return false;
}

// The largest number of attributes on one element, counted in one pass over the text before it is parsed:
// each `=` outside quotes inside a tag is one attribute. Comments, CDATA sections, processing instructions
// and the document type are skipped.
std::size_t mostAttributes(std::u16string_view text, std::size_t* at) {
    std::size_t most = 0;
    std::size_t i = 0;
    auto skipTo = [&](std::u16string_view end) {
        std::size_t found = text.find(end, i);
        i = found == text.npos ? text.size() : found + end.size();
    };
    while (i < text.size()) {
        std::size_t open = text.find(u'<', i);
        if (open == text.npos)
            break;
        i = open + 1;
        std::u16string_view rest = text.substr(i);
        if (rest.substr(0, 3) == u"!--") {
            skipTo(u"-->");
            continue;
        }
        if (rest.substr(0, 8) == u"![CDATA[") {
            skipTo(u"]]>");
            continue;
        }
        if (rest.substr(0, 1) == u"?") {
            skipTo(u"?>");
            continue;
        }
        const bool declaration = rest.substr(0, 1) == u"!";
        std::size_t count = 0;
        char16_t quote = 0;
        int brackets = 0;
        for (; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (declaration && c == u'[') {
                ++brackets;
            } else if (declaration && c == u']') {
                --brackets;
            } else if (c == u'=' && !declaration) {
                ++count;
            } else if (c == u'>' && brackets <= 0) {
                ++i;
                break;
            }
        }
        if (count > most) {
            most = count;
            *at = open;
        }
    }
    return most;
}

// Everything that makes a well-formed document unacceptable to the device, checked before anything is
// applied: too many elements, too deep a nesting, entity references that were left unexpanded.
bool withinLimits(const xmlNode* root) {
    std::size_t elements = 0;
    std::vector<std::pair<const xmlNode*, int>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [n, depth] = pending.back();
        pending.pop_back();
        if (n->type == XML_ENTITY_REF_NODE || n->type == XML_ENTITY_NODE) {
            refusal = "line " + std::to_string(n->line) + ": an entity reference";
            return false;
        }
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (++elements > kMaxElements) {
            refusal = "more than " + std::to_string(kMaxElements) + " elements";
            return false;
        }
        if (depth > kMaxDepth) {
            refusal = "line " + std::to_string(n->line) + ": nested more than " + std::to_string(kMaxDepth) +
                      " levels deep";
            return false;
        }
        for (const xmlAttr* a = n->properties; a; a = a->next)
            for (const xmlNode* v = a->children; v; v = v->next)
                if (v->type != XML_TEXT_NODE) {
                    refusal = "line " + std::to_string(n->line) + ": an entity reference in an attribute";
                    return false;
                }
        for (const xmlNode* c = n->children; c; c = c->next)
            pending.emplace_back(c, depth + 1);
    }
    return true;
}

// Whether the document only reads: such a document runs in a read transaction, which blocks no writer.
bool onlyReads(const xmlNode* root) {
    std::vector<const xmlNode*> pending{root};
    while (!pending.empty()) {
        const xmlNode* n = pending.back();
        pending.pop_back();
        for (const xmlNode* c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            if (!named(c, "characteristic") && !named(c, "characteristic-query") && !named(c, "parm-query"))
                return false;
            pending.push_back(c);
        }
    }
    return true;
}

std::string describeElement(const xmlNode* n) {
    std::string text = "<" + text8(n->name);
    for (const char* a : {"type", "name"})
        if (auto v = attribute(n, a))
            text += std::string(" ") + a + "=\"" + toUtf8(*v) + "\"";
    return text + "> on line " + std::to_string(n->line);
}

std::string reasonFor(HRESULT hr, bool atRoot) {
    switch (hr) {
    case CONFIG_E_ENTRYNOTFOUND:
        return atRoot ? "the device has no such provider" : "no such characteristic or parm";
    case CONFIG_E_BAD_XML:
        return "not an element of a provisioning document in this place, or an attribute missing";
    case E_INVALIDARG:
        return "the provider refuses the value or name";
    case E_ACCESSDENIED:
        return "the caller's role may not do this";
    case E_OUTOFMEMORY:
        return "the answer would pass the service's limit of " + std::to_string(kMaxAnswerUnits * 2 >> 20) +
               " MiB";
    case CONFIG_E_CSPEXCEPTION:
        return "the provider failed: " + port::device::storeProblem();
    default:
        return "the provider failed";
    }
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
    HRESULT fail(const xmlNode* n, std::u16string_view name, HRESULT hr, Element* out,
                 const csp::Provider* provider, std::string reason = {}) {
        Element& e = out->append(name);
        echoAttributes(n, &e, provider);
        markFailed(e, hr);
        std::string where;
        for (const auto& t : where_)
            where += (where.empty() ? "" : "/") + toUtf8(t);
        if (reason.empty())
            reason = ctx_.reason.empty() ? reasonFor(hr, where_.empty()) : ctx_.reason;
        refusal = describeElement(n) + (where.empty() ? "" : " in " + where) + ": " + reason;
        return hr;
    }

    // Counts what an element adds to the answer; past the service's limit the element fails.
    HRESULT grow(const Element& added) {
        answerUnits_ += textUnits(added);
        return answerUnits_ > kMaxAnswerUnits ? E_OUTOFMEMORY : S_OK;
    }

    HRESULT element(const xmlNode* n, csp::Provider* provider, csp::Path& path, Element* out, int depth) {
        const bool characteristicLike =
            named(n, "characteristic") || named(n, "characteristic-query") || named(n, "nocharacteristic");
        const bool parmLike = named(n, "parm") || named(n, "parm-query") || named(n, "noparm");
        const std::u16string_view errorName = parmLike ? u"parm-error" : u"characteristic-error";
        // Element names are exact, and the format has no namespaces.
        if ((!characteristicLike && !parmLike) || n->ns || depth > kMaxDepth)
            return fail(n, errorName, CONFIG_E_BAD_XML, out, provider,
                        n->ns ? "an element in a namespace" : "");
        if (namespacedAttribute(n))
            return fail(n, errorName, CONFIG_E_BAD_XML, out, provider,
                        "an attribute in a namespace (the format has none)");
        for (const char* a : {"type", "name"})
            if (auto v = attribute(n, a); v && text_rules::hasControl(*v))
                return fail(n, errorName, E_INVALIDARG, out, provider,
                            std::string("a control character in `") + a + "`");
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
            return fail(n, errorName, CONFIG_E_BAD_XML, out, provider,
                        !type ? "no `type`" : "a query or delete with elements inside");
        // At the root the type names a provider; below it, a characteristic of the provider's tree.
        const bool atRoot = provider == nullptr;
        if (atRoot) {
            provider = csp::findProvider(*type);
            if (!provider)
                return fail(n, errorName, CONFIG_E_ENTRYNOTFOUND, out, provider);
        } else {
            path.push_back(*type);
        }
        HRESULT hr = S_OK;
        if (navigate) {
            hr = provider->enter(ctx_, path);
            if (SUCCEEDED(hr)) {
                Element& e = out->append(u"characteristic");
                echoAttributes(n, &e, provider);
                hr = grow(e);
                if (SUCCEEDED(hr)) {
                    where_.push_back(*type);
                    hr = walk(n, provider, path, &e, depth + 1);
                    where_.pop_back();
                    if (SUCCEEDED(hr) && FAILED(hr = provider->leave(ctx_, path))) {
                        // The characteristic as a whole fails: it is marked where it stands.
                        e.name = errorName;
                        markFailed(e, hr);
                        refusal = describeElement(n) + ": " +
                                  (ctx_.reason.empty() ? reasonFor(hr, atRoot) : ctx_.reason);
                    }
                    if (!atRoot)
                        path.pop_back();
                    return hr;
                }
            }
        } else if (named(n, "characteristic-query")) {
            auto recursive = attribute(n, "recursive");
            const bool deep = !recursive || !(equalsNoCase(*recursive, u"false") || *recursive == u"0");
            Element answer(u"characteristic");
            hr = provider->queryNode(ctx_, path, deep, &answer);
            if (SUCCEEDED(hr))
                hr = grow(answer);
            if (SUCCEEDED(hr))
                out->children.push_back(std::move(answer));
        } else {
            hr = provider->deleteNode(ctx_, path);
            if (SUCCEEDED(hr)) {
                Element& e = out->append(u"nocharacteristic");
                echoAttributes(n, &e, provider);
                hr = grow(e);
            }
        }
        if (!atRoot)
            path.pop_back();
        if (SUCCEEDED(hr))
            return S_OK;
        // The provider exists: what is missing is below it.
        return fail(n, errorName, hr, out, provider,
                    hr != CONFIG_E_ENTRYNOTFOUND ? ""
                    : atRoot                     ? "the provider holds nothing yet"
                                                 : "no such characteristic");
    }

    HRESULT parm(const xmlNode* n, csp::Provider* provider, csp::Path& path, Element* out) {
        constexpr std::u16string_view errorName = u"parm-error";
        auto name = attribute(n, "name");
        if (!provider || !name || hasElementChildren(n))
            return fail(n, errorName, CONFIG_E_BAD_XML, out, provider,
                        !provider ? "a parm outside a provider"
                        : !name   ? "no `name`"
                                  : "a parm with elements inside");
        HRESULT hr;
        if (named(n, "parm")) {
            auto value = attribute(n, "value");
            hr = provider->setParm(ctx_, path, *name,
                                   value ? std::u16string_view(*value) : std::u16string_view(u""));
            if (SUCCEEDED(hr)) {
                Element& e = out->append(u"parm");
                echoAttributes(n, &e, provider);
                hr = grow(e);
            }
        } else if (named(n, "noparm")) {
            hr = provider->deleteParm(ctx_, path, *name);
            if (SUCCEEDED(hr)) {
                Element& e = out->append(u"noparm");
                echoAttributes(n, &e, provider);
                hr = grow(e);
            }
        } else {
            std::u16string value;
            hr = provider->queryParm(ctx_, path, *name, &value);
            if (SUCCEEDED(hr)) {
                out->appendParm(*name, value);
                hr = grow(out->children.back());
            }
        }
        return FAILED(hr) ? fail(n, errorName, hr, out, provider) : S_OK;
    }

    csp::Context& ctx_;
    std::size_t answerUnits_ = 0;
    // The types of the characteristics that lead to the element being walked, for the refusal's text.
    std::vector<std::u16string> where_;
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

struct ContextDeleter {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

HRESULT process(LPCWSTR document, LPWSTR* answer);

} // namespace

const std::string& lastRefusal() {
    return refusal;
}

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

namespace port::config {
namespace {

HRESULT bad(std::string why) {
    refusal = std::move(why);
    return CONFIG_E_BAD_XML;
}

HRESULT process(LPCWSTR document, LPWSTR* answer) {
    const std::size_t length = port::wideLength(document);
    if (length == 0)
        return bad("an empty document");
    if (length > kMaxDocumentUnits)
        return bad("longer than the service's limit of " + std::to_string(kMaxDocumentUnits) + " characters");
    const std::u16string_view text(document, length);
    if (std::size_t at = text_rules::loneSurrogate(text); at != text.npos)
        return bad("line " + std::to_string(text_rules::lineAt(text, at)) +
                   ": a lone surrogate (the text is not UTF-16)");
    std::size_t crowded = 0;
    if (mostAttributes(text, &crowded) > kMaxAttributes)
        return bad("line " + std::to_string(text_rules::lineAt(text, crowded)) + ": more than " +
                   std::to_string(kMaxAttributes) + " attributes on one element");
    const std::string utf8 = port::toUtf8(text);
    // Entity declarations are refused outright, so that no entity of a document is ever expanded.
    if (std::size_t at = utf8.find("<!ENTITY"); at != std::string::npos)
        return bad("line " + std::to_string(text_rules::lineAt(std::string_view(utf8), at)) +
                   ": an entity declaration");

    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
    std::unique_ptr<xmlParserCtxt, ContextDeleter> parser(xmlNewParserCtxt());
    if (!parser)
        return E_OUTOFMEMORY;
    // The text is UTF-8 whatever its declaration says: the caller handed UTF-16.
    std::unique_ptr<xmlDoc, DocumentDeleter> doc(
        xmlCtxtReadMemory(parser.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* e = xmlCtxtGetLastError(parser.get());
        std::string message = e && e->message ? e->message : "not well-formed";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        return bad(e ? "line " + std::to_string(e->line) + ", column " + std::to_string(e->int2) + ": " +
                           message
                     : message);
    }
    // A prefix that no namespace declares leaves the attribute or element named "x:value" outside every
    // namespace, where it would pass for an unknown name: such a document is not namespace-well-formed.
    if (!parser->nsWellFormed)
        return bad("a namespace prefix that nothing declares");
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root)
        return bad("no root element");
    if (doc->intSubset && doc->intSubset->children)
        return bad("a document type with declarations");
    if (!withinLimits(root))
        return CONFIG_E_BAD_XML;

    Element result(u"wap-provisioningdoc");
    if (auto version = attribute(root, "version"))
        result.attr(u"version", *version);
    if (!named(root, "wap-provisioningdoc") || root->ns || namespacedAttribute(root) || hasText(root)) {
        *answer = allocateAnswer(result);
        return bad(!named(root, "wap-provisioningdoc")
                       ? "the root is <" + text8(root->name) + ">, not <wap-provisioningdoc>"
                   : root->ns ? "the root is in a namespace (the format has none)"
                   : namespacedAttribute(root)
                       ? "an attribute of the root in a namespace (the format has none)"
                       : "text directly in the root");
    }

    port::csp::Context ctx;
    ctx.manager = CeGetCurrentTrust() == OEM_CERTIFY_TRUST;
    HRESULT hr = S_OK;
    bool walked = false;
    const Element empty = result;
    auto outcome = port::device::transaction(
        [&] {
            walked = true;
            result = empty;
            refusal.clear();
            ctx.reset();
            Walker walker(ctx);
            port::csp::Path path;
            hr = walker.walk(root, nullptr, path, &result, 1);
            for (auto& work : ctx.atEnd) {
                if (FAILED(hr))
                    break;
                hr = work();
            }
            return SUCCEEDED(hr);
        },
        !onlyReads(root));
    switch (outcome) {
    case port::device::TxResult::committed:
        break;
    case port::device::TxResult::busy:
        result = empty;
        hr = CONFIG_E_OBJECTBUSY;
        refusal = "another program held the device's store past the busy time-out";
        break;
    case port::device::TxResult::rolledBack:
    case port::device::TxResult::failed:
        if (!walked) {
            result = empty;
            hr = CONFIG_E_CSPEXCEPTION;
            refusal = port::device::storeProblem();
        } else if (SUCCEEDED(hr)) {
            hr = CONFIG_E_TRANSACTIONINGFAILURE;
            refusal = "the commit failed: " + port::device::storeProblem();
        }
        break;
    }
    *answer = allocateAnswer(result);
    return hr;
}

} // namespace
} // namespace port::config

HRESULT DMProcessConfigXML(LPCWSTR document, DWORD flags, LPWSTR* answer) {
    using namespace port::config;
    if (!answer)
        return E_INVALIDARG;
    *answer = nullptr;
    refusal.clear();
    if (flags & CFGFLAG_METADATA)
        return E_NOTIMPL;
    if (flags != CFGFLAG_PROCESS || !document)
        return E_INVALIDARG;
    // No exception crosses the call: running out of memory anywhere fails the document, which the
    // transaction has rolled back by then.
    try {
        HRESULT hr = process(document, answer);
        if (hr != S_OK && refusal.empty())
            refusal = resultName(hr) ? resultName(hr) : "failed";
        return hr;
    } catch (...) {
        delete[] * answer;
        *answer = nullptr;
        refusal = "out of memory";
        return E_OUTOFMEMORY;
    }
}
