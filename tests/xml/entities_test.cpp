// Character references and escaping.
#include "xml_test_util.h"

#include <gtest/gtest.h>

using xmltest::utf8;

namespace {

// Checks decodeReferences, which turns references in a run of given length into characters, and
// XmlEscaper, which does the reverse. Decoding returns text that the test releases with xmlFree,
// or null with the reason left in the cursor's code. Each table row pairs a run with its UTF-8
// result, where a null result marks a refusal.
struct DecodeCase {
    std::u16string run;
    const char* decoded; // none: refused with code 12
};

TEST(XmlEntities, DecodesReferences) {
    // Names match in either case. 4294967361 is 2^32 + 65, which would pass for "A" if the number
    // wrapped at 32 bits, and 0x110000 is one past the last code point.
    const DecodeCase cases[] = {
        {u"a &lt; b &AMP; c", "a < b & c"},
        {u"&#65;&#x42;&#X43;", "ABC"},
        {u"&quot;&apos;&gt;&Lt;", "\"'><"},
        {u"plain", "plain"},
        {u"", ""},
        // A code point beyond U+FFFF becomes a surrogate pair.
        {u"&#x1F600;", "\xF0\x9F\x98\x80"},
        {u"&#128512;", "\xF0\x9F\x98\x80"},
        {u"&#xFFFF;", "\xEF\xBF\xBF"},
        {u"&foo;", nullptr},
        {u"&#12", nullptr},
        {u"&#1a;", nullptr},
        {u"&#xg;", nullptr},
        {u"x&", nullptr},
        {u"&#", nullptr},
        {u"&amp", nullptr},
        // References that name no character.
        {u"&#;", nullptr},
        {u"&#x;", nullptr},
        {u"&#0;", nullptr},
        {u"&#x110000;", nullptr},
        {u"&#4294967361;", nullptr},
    };
    for (const DecodeCase& c : cases) {
        // The run is passed separately, so the cursor has no text and serves only to receive the
        // code.
        XmlParseCursor cursor(u"");
        XmlChar* out = decodeReferences(c.run.data(), static_cast<int>(c.run.size()), cursor);
        if (c.decoded == nullptr) {
            EXPECT_EQ(out, nullptr) << utf8(c.run);
            EXPECT_EQ(cursor.code, XmlErrUnknownCharacterEntity) << utf8(c.run);
        } else {
            EXPECT_EQ(utf8(out), c.decoded) << utf8(c.run);
            EXPECT_EQ(cursor.code, XmlNoError);
        }
        xmlFree(out);
    }
}

TEST(XmlEntities, DecodesOnlyTheGivenLength) {
    XmlParseCursor cursor(u"");
    const XmlChar run[] = u"ab&amp;cd";
    // Length 2 stops before the ampersand; length 5 ends inside the reference, at "ab&am".
    XmlChar* out = decodeReferences(run, 2, cursor);
    EXPECT_EQ(utf8(out), "ab");
    xmlFree(out);
    // A reference cut by the length is incomplete.
    EXPECT_EQ(decodeReferences(run, 5, cursor), nullptr);
    EXPECT_EQ(cursor.code, XmlErrUnknownCharacterEntity);
}

TEST(XmlEntities, Escapes) {
    const XmlChar* text = u"<a href=\"x\">'&'</a>";
    const char* expected = "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;";
    // The length leaves out the terminator: 10 plain characters and 9 escapes make 55.
    EXPECT_EQ(XmlEscaper::escapedLength(text), std::string(expected).size());
    XmlEscaper escaper;
    EXPECT_EQ(utf8(escaper.escape(text)), expected);
    EXPECT_EQ(utf8(escaper.escape(u"line\r\n\ttab")), "line\r\n\ttab");
    EXPECT_EQ(utf8(escaper.escape(nullptr)), "");
    // The call passes no size, so the buffer must have room for the 5 characters and a terminator.
    XmlChar buffer[8];
    XmlEscaper::escapeInto(buffer, u"&");
    EXPECT_EQ(utf8(buffer), "&amp;");
}

} // namespace
