// Character helpers shared inside the XML library: lengths, the parser's whitespace, and the case folding
// used where names compare ignoring case (ASCII and Latin-1 letters, as the platform's comparison does for
// the names that documents use).
#pragma once

#include "xml/xml_types.h"

#include <cstddef>

namespace xmltext {

inline std::size_t length(const XmlChar* s) {
    if (s == nullptr)
        return 0;
    const XmlChar* p = s;
    while (*p != 0)
        ++p;
    return static_cast<std::size_t>(p - s);
}

// Exactly space, tab, line feed and carriage return.
inline bool isWhitespace(XmlChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

inline XmlChar foldCase(XmlChar c) {
    if (c >= u'A' && c <= u'Z')
        return static_cast<XmlChar>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<XmlChar>(c + 32);
    return c;
}

// Compares n characters ignoring case.
inline bool equalsNoCaseN(const XmlChar* a, const XmlChar* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i] && foldCase(a[i]) != foldCase(b[i]))
            return false;
    }
    return true;
}

// Two NUL-terminated texts, ignoring case; none equals only none.
inline bool equalsNoCase(const XmlChar* a, const XmlChar* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    for (;; ++a, ++b) {
        if (*a != *b && foldCase(*a) != foldCase(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

} // namespace xmltext
