/*
 * Turns the XML library's texts and trees into UTF-8 strings, so that a test can compare a whole
 * result at once. dump reads a tree through its accessors and calls itself for child elements,
 * while text takes the library's writer and frees what it returns.
 */
#include "xml_test_util.h"

namespace xmltest {

std::string utf8(const XmlChar* text) {
    return text == nullptr ? "<none>" : xmlPathToUtf8(text);
}
std::string utf8(const std::u16string& text) {
    return xmlPathToUtf8(text.c_str());
}

std::string dump(const XmlNodeRef& node) {
    if (node.isNull())
        return "<null>";
    std::string out = node.name() != nullptr ? utf8(node.name()) : "#root";
    if (node.isDeclaration())
        out = "?" + out;
    if (node.attrCount() != 0) {
        out += "(";
        for (int i = 0; i < node.attrCount(); ++i) {
            if (i != 0)
                out += ",";
            out += utf8(node.attrNameAt(i));
            // A null value prints the name alone and an empty one prints "e=", which keeps the two
            // apart.
            if (node.attrValueAt(i) != nullptr)
                out += "=" + utf8(node.attrValueAt(i));
        }
        out += ")";
    }
    // A node's items start with its attributes, so content is what remains after them and is read
    // from index attrCount() on.
    int content = node.itemCount() - node.attrCount();
    if (content != 0) {
        out += "{";
        for (int i = 0; i < content; ++i) {
            XmlItem item = node.itemAt(node.attrCount() + i);
            if (i != 0)
                out += " ";
            switch (item.kind) {
            case XmlItemKind::Element:
                out += dump(item.node);
                break;
            case XmlItemKind::Text:
                out += "\"" + utf8(item.value) + "\"";
                break;
            case XmlItemKind::Raw:
                out += "[" + utf8(item.raw.opening) + "|" + utf8(item.raw.value) + "|" +
                       utf8(item.raw.closing) + "]";
                break;
            default:
                out += "<bad item>";
                break;
            }
        }
        out += "}";
    }
    return out;
}

std::string text(const XmlNodeRef& node, bool formatted) {
    XmlChar* t = node.toText(formatted);
    std::string out = utf8(t);
    xmlFree(t);
    return out;
}

} // namespace xmltest
