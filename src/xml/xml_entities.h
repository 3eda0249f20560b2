// Character references: decoding them in parsed text and attribute values, and escaping the five special
// characters when a tree is written.
#pragma once

#include "xml/xml_arena.h"
#include "xml/xml_parser.h"
#include "xml/xml_types.h"

#include <cstddef>

// Decodes the first `length` characters of run (stopping early at a NUL) into a new NUL-terminated text that
// the caller frees with xmlFree. On an unknown or malformed reference it sets the cursor's code to
// XmlErrUnknownCharacterEntity and returns none: decoding fails as a whole.
//
// Named references are &amp; &lt; &gt; &quot; &apos; (case ignored). Numeric references &#N; and &#xH; stand
// for one Unicode code point, written as a surrogate pair above U+FFFF; a reference without digits, to
// U+0000 or beyond U+10FFFF is refused like an unknown one, since it names no character.
[[nodiscard]] XmlChar* decodeReferences(const XmlChar* run, int length, XmlParseCursor& cursor);

class XmlEscaper {
public:
    XmlEscaper() = default;
    XmlEscaper(const XmlEscaper&) = delete;
    XmlEscaper& operator=(const XmlEscaper&) = delete;
    ~XmlEscaper();

    // Characters that escapeInto writes for text, without the terminator.
    [[nodiscard]] static std::size_t escapedLength(const XmlChar* text);
    // Writes the escaped text and a terminator; destination has room for escapedLength(text) + 1.
    static void escapeInto(XmlChar* destination, const XmlChar* text);

    // Escapes into this escaper's buffer, grown as needed; the result stays valid until the next call.
    [[nodiscard]] const XmlChar* escape(const XmlChar* text);

private:
    XmlChar* buffer_ = nullptr;
    std::size_t capacity_ = 0;
};

namespace xmlentities {

// The reference that stands for c, or none when c is copied unchanged.
const XmlChar* referenceFor(XmlChar c, int* length);

// Decodes a run with the parser's allocator; a run without "&" is copied as it stands.
XmlChar* decodeRun(xmlarena::ThreadArena& arena, const XmlChar* run, std::size_t length,
                   XmlParseCursor& cursor);

} // namespace xmlentities
