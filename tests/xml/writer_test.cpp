// The writer's exact text in both forms, and round trips through the parser.
#include "xml_test_util.h"

#include <gtest/gtest.h>

using xmltest::dump;
using xmltest::text;

namespace {

// Builds the tree through the editing calls, without the parser, so that the tests using it depend
// on the writer alone.
XmlNodeRef queryTree() {
    XmlNodeRef root = XmlNodeRef::createRoot(u"wap-provisioningdoc");
    XmlNodeRef q = root.appendChild(u"characteristic-query");
    q.appendAttr(u"type", u"X");
    q.appendAttr(u"recursive", u"true");
    return root;
}

// One document and the exact UTF-8 text expected from it in the indented and the compact form.
struct WriteCase {
    const char16_t* document;
    const char* indented;
    const char* compact;
};

class XmlWriteTable : public ::testing::TestWithParam<WriteCase> {
    // Never read: its constructor sets the default options before a case runs and its destructor
    // sets them again afterwards.
    xmltest::DefaultOptions options_;
};

TEST_P(XmlWriteTable, WritesExactText) {
    const WriteCase& c = GetParam();
    XmlNodeRef tree = XmlNodeRef::parseText(c.document);
    // Stops the case here, since a null tree has nothing to write.
    ASSERT_FALSE(tree.isNull());
    EXPECT_EQ(text(tree, true), c.indented);
    EXPECT_EQ(text(tree, false), c.compact);
}

// Indentation is one space per level and lines end in CR LF, so the element c, three levels down,
// gets three spaces. In the last row the root has no name: the DOCTYPE is still indented by one
// space, but the element r is not.
INSTANTIATE_TEST_SUITE_P(
    XmlTrees, XmlWriteTable,
    ::testing::Values(WriteCase{u"<r><a><b><c/></b></a></r>",
                                "<r>\r\n <a>\r\n  <b>\r\n   <c/>\r\n  </b>\r\n </a>\r\n</r>\r\n",
                                "<r><a><b><c/></b></a></r>"},
                      // An element whose whole content is one text stays on one line.
                      WriteCase{u"<r><v>42</v></r>", "<r>\r\n <v>42</v>\r\n</r>\r\n", "<r><v>42</v></r>"},
                      WriteCase{u"<a flag e=\"\"/>", "<a flag e=\"\"/>\r\n", "<a flag e=\"\"/>"},
                      WriteCase{u"<a q=\"&quot;&apos;\">x &lt; y &amp; z</a>",
                                "<a q=\"&quot;&apos;\">x &lt; y &amp; z</a>\r\n",
                                "<a q=\"&quot;&apos;\">x &lt; y &amp; z</a>"},
                      WriteCase{u"<a><![CDATA[<&>]]></a>", "<a>\r\n <![CDATA[<&>]]>\r\n</a>\r\n",
                                "<a><![CDATA[<&>]]></a>"},
                      WriteCase{u"<a>x<b/>y</a>", "<a>\r\n x\r\n <b/>\r\n y\r\n</a>\r\n", "<a>x<b/>y</a>"},
                      WriteCase{u"<?xml version=\"1.0\"?><doc/>", "<?xml version=\"1.0\"?>\r\n<doc/>\r\n",
                                "<?xml version=\"1.0\"?><doc/>"},
                      // A nameless root writes its items one after another.
                      WriteCase{u"<!DOCTYPE r><r/>", " <!DOCTYPE r>\r\n<r/>\r\n", "<!DOCTYPE r><r/>"}));

TEST(XmlWriter, QueryDocumentText) {
    xmltest::DefaultOptions options;
    int length = 0;
    XmlChar* t = queryTree().toText(true, &length);
    std::u16string expected = u"<wap-provisioningdoc>\r\n <characteristic-query type=\"X\" "
                              u"recursive=\"true\"/>\r\n</wap-provisioningdoc>\r\n";
    // Built from the pointer alone, so it reads up to the terminating zero. The next check then
    // shows that the reported length leaves that zero out.
    EXPECT_EQ(std::u16string(t), expected);
    EXPECT_EQ(length, static_cast<int>(expected.size()));
    // The text from toText belongs to the caller and goes back through xmlFree.
    xmlFree(t);
    EXPECT_EQ(
        text(queryTree(), false),
        "<wap-provisioningdoc><characteristic-query type=\"X\" recursive=\"true\"/></wap-provisioningdoc>");
}

TEST(XmlWriter, CompactWhileWhitespaceIsKept) {
    // Has to stand before setXmlOptions: its constructor sets the defaults and would undo the
    // options chosen below.
    xmltest::DefaultOptions restore;
    // With these options toText(true) gives the compact form although the indented one is asked
    // for.
    setXmlOptions(0, true, false, true);
    EXPECT_EQ(
        text(queryTree(), true),
        "<wap-provisioningdoc><characteristic-query type=\"X\" recursive=\"true\"/></wap-provisioningdoc>");
}

TEST(XmlWriter, SkipsEmptyNamesAndTexts) {
    XmlNodeRef a = XmlNodeRef::createRoot(u"a");
    // An attribute with an empty name is dropped together with its value.
    a.appendAttr(u"", u"ignored");
    a.appendText(u"");
    a.appendChild(u"b");
    EXPECT_EQ(text(a, true), "<a>\r\n <b/>\r\n</a>\r\n");
    // appendChild returns the new child, so parent() leads back to x and the whole tree is
    // written.
    EXPECT_EQ(text(XmlNodeRef::createRoot(u"x").appendChild(u"y").parent(), false), "<x><y/></x>");
}

// Large texts take other paths through the writer (written straight into memory that an earlier text left,
// or measured first): every way gives the same text.
TEST(XmlWriter, LargeTextsAreWrittenAlike) {
    // An entry takes more than 100 characters when indented, so 60000 of them make over 6 million,
    // well past the 4194304 checked below. The second attribute varies from 0 to 39 characters, so
    // entries differ in size.
    XmlNodeRef root = XmlNodeRef::createRoot(u"wap-provisioningdoc");
    for (int i = 0; i < 60000; ++i) {
        XmlNodeRef parm = root.appendChild(u"characteristic").appendChild(u"parm");
        parm.appendAttr(u"name", u"Name & <value>");
        parm.appendAttr(u"value", std::u16string(static_cast<std::size_t>(i % 40), u'v').c_str());
    }
    int first = 0;
    XmlChar* a = root.toText(true, &first);
    ASSERT_GT(first, 4 << 20); // beyond what one pass writes into chunks
    int second = 0;
    XmlChar* b = root.toText(true, &second);
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::u16string(a), std::u16string(b));
    // The order of the frees matters: c is written after a was given back, and d after b was too,
    // so that both writes can find memory from an earlier text.
    xmlFree(a);
    XmlChar* c = root.toText(false);
    xmlFree(b);
    XmlChar* d = root.toText(false);
    EXPECT_EQ(std::u16string(c), std::u16string(d));
    EXPECT_EQ(XmlNodeRef::parseText(d).childCount(), 60000);
    xmlFree(c);
    xmlFree(d);
    // A much smaller text after a large one.
    XmlNodeRef small = XmlNodeRef::createRoot(u"small");
    for (int i = 0; i < 20000; ++i)
        small.appendChild(u"x");
    int length = 0;
    XmlChar* e = small.toText(false, &length);
    // 20000 times the 4 characters of <x/>, plus 7 for the opening and 8 for the closing tag of
    // small: 80015.
    EXPECT_EQ(length, 4 * 20000 + 15);
    EXPECT_EQ(std::u16string(e).substr(0, 12), u"<small><x/><");
    xmlFree(e);
}

// Parse, write, parse: the second tree equals the first, in both forms.
TEST(XmlWriter, RoundTrips) {
    // Between them the documents hold nested elements, escaped characters, a valueless attribute,
    // mixed content, CDATA, a comment, a declaration, a character reference, a DOCTYPE and text
    // with its own line break.
    const char16_t* documents[] = {
        u"<wap-provisioningdoc><characteristic type=\"CM_WiFiEntries\"><characteristic type=\"Home\">"
        u"<parm name=\"DestId\" value=\"{436EF144-B4FB-4863-A041-8F905A62C572}\"/><parm name=\"Adhoc\" "
        u"value=\"0\"/>"
        u"<noparm name=\"Hidden\"/></characteristic></characteristic></wap-provisioningdoc>",
        u"<a x=\"&lt;&amp;&gt;&quot;&apos;\" flag>text &amp; more<b>in b</b>tail<![CDATA[ raw <x> "
        u"]]><!--note--></a>",
        u"<?xml version=\"1.0\" encoding=\"utf-16\"?><doc><p>\xE9t\xE9 &#x1F600;</p></doc>",
        u"<!DOCTYPE r [ <!ENTITY e \"v\"> ]><r><PRE> keep\n this </PRE></r>",
    };
    for (const char16_t* d : documents) {
        XmlNodeRef first = XmlNodeRef::parseText(d);
        ASSERT_FALSE(first.isNull()) << xmltest::utf8(d);
        for (bool formatted : {true, false}) {
            XmlChar* t = first.toText(formatted);
            XmlParseReport report;
            XmlNodeRef second = XmlNodeRef::parseText(t, nullptr, &report);
            // The text is freed before the second tree is dumped, so the comparison also fails if
            // that tree still leans on the text.
            xmlFree(t);
            EXPECT_EQ(report.code, XmlNoError);
            // dump shows texts as they are, so indentation added by the writer must not come back
            // as content.
            EXPECT_EQ(dump(second), dump(first)) << formatted;
        }
    }
}

} // namespace
