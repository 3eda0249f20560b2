// What every answer of the configuration service must be, whatever the document: well-formed XML (with
// namespaces, so no attribute twice and no undeclared prefix) and without a secret in the clear.
#pragma once

#include "os/kernel/text.h"
#include "os/services/csp_provider.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>

namespace port::testing {

// Empty when the answer has both properties, else what is wrong with it.
inline std::string answerProblem(std::u16string_view answer) {
    const std::string text = toUtf8(answer);
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt*)> parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!parser)
        return "out of memory";
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
        xmlCtxtReadMemory(parser.get(), text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE),
        xmlFreeDoc);
    if (!doc || !parser->wellFormed || !parser->nsWellFormed)
        return "not well-formed";
    std::vector<const xmlNode*> pending{xmlDocGetRootElement(doc.get())};
    while (!pending.empty()) {
        const xmlNode* n = pending.back();
        pending.pop_back();
        if (!n)
            continue;
        std::u16string name, value;
        bool hasValue = false;
        for (const xmlAttr* a = n->properties; a; a = a->next) {
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            const std::u16string text16 = v ? fromUtf8(reinterpret_cast<const char*>(v)) : std::u16string();
            xmlFree(v);
            const std::string attribute = reinterpret_cast<const char*>(a->name);
            if (attribute == "name")
                name = text16;
            else if (attribute == "value")
                value = text16, hasValue = true;
        }
        if (hasValue && csp::isSecretName(name) && !value.empty() && value != csp::kSecretMask)
            return "the secret " + toUtf8(name) + " in the clear on line " + std::to_string(n->line);
        for (const xmlNode* c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                pending.push_back(c);
    }
    return {};
}

} // namespace port::testing
