// Helpers of the XML library's tests: UTF-8 views of wide texts and a one-line dump of a tree.
#pragma once

#include "xml/xml.h"

#include <string>

namespace xmltest {

std::string utf8(const XmlChar* text);
std::string utf8(const std::u16string& text);

// A tree as one line: element name (with "?" for a declaration), attributes in parentheses (a name alone
// when it has no value), then its content in braces: texts in double quotes, raw sections as
// [opening|value|closing], child elements recursively.
std::string dump(const XmlNodeRef& node);

// toText as UTF-8, freeing the library's text.
std::string text(const XmlNodeRef& node, bool formatted);

// Restores the library's default options when a test ends.
struct DefaultOptions {
    DefaultOptions() { setXmlOptions(1, true, true, true); }
    ~DefaultOptions() { setXmlOptions(1, true, true, true); }
};

} // namespace xmltest
