// The parser through whole documents: trees, result codes and their positions, options and root names.
#include "xml_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using xmltest::dump;

namespace {

// Whole documents are parsed and compared with the dump of their tree, a result code and a
// position, mostly as rows of one table that a parameterized test runs one by one. Line and column
// count from 1, and both are 0 when there is nothing to report. Further tests cover what a row
// cannot express: the search for a root name, the shared options, parsing on several threads and
// the nesting limit. The last tests call the tokenizer directly, below the level of trees. Options
// belong to the whole process, so each test that sets them keeps a DefaultOptions object for its
// duration.
struct ParseCase {
    const char16_t* text;
    const char* tree;
    XmlError code;
    int line;
    int column;
};

class XmlParseTable : public ::testing::TestWithParam<ParseCase> {
    // GoogleTest builds a new fixture for each row, so this object is created before the row is
    // parsed and destroyed after it.
    xmltest::DefaultOptions options_;
};

// A warning comes with a tree, while an error gives a null node, which dump shows as <null>. The
// position is usually the one just behind the token that settled the matter: <a><b></a> has ten
// characters and is reported at column 11.
TEST_P(XmlParseTable, GivesTreeCodeAndPosition) {
    const ParseCase& c = GetParam();
    XmlParseReport report;
    XmlNodeRef tree = XmlNodeRef::parseText(c.text, nullptr, &report);
    EXPECT_EQ(dump(tree), c.tree);
    EXPECT_EQ(report.code, c.code) << xmltest::utf8(xmlErrorText(report.code));
    EXPECT_EQ(report.line, c.line);
    EXPECT_EQ(report.column, c.column);
}

// A sole top-level element is returned itself; with none, or with a DOCTYPE beside it, the result
// is the enclosing node shown as #root. A raw section that never closes is reported just behind
// its opening marker: in <a><!-- x the marker ends at character 7, so the column is 8. A bad
// entity in a text shows up only once the next token has ended that text: <a>&foo;</ has ten
// characters, which gives column 11.
INSTANTIATE_TEST_SUITE_P(
    XmlDocuments, XmlParseTable,
    ::testing::Values(
        // Attributes: unquoted, single-quoted, without value; one text.
        ParseCase{u"<a x=1 y='2' z>t</a>", "a(x=1,y=2,z){\"t\"}", XmlNoError, 0, 0},
        // Names that repeat in another form than the one the parser saw before: a name guessed from last time
        // must give the same tokens as reading it afresh.
        ParseCase{u"<r><p/><q/ ></q/ ><p/><q/></r>", "r{p q/ p q}", XmlNoError, 0, 0},
        ParseCase{u"<r><p a=\"1\"/><p a/><p a = '2' ab=\"3\"/><p a=\"&lt;\"/></r>",
                  "r{p(a=1) p(a) p(a=2,ab=3) p(a=<)}", XmlNoError, 0, 0},
        ParseCase{u"<r><p><pa>x</p></r>", "r{p{pa{\"x\"}}}", XmlWarnUnmatchedEndTag, 1, 16},
        ParseCase{u"<a b c=\"1\" d = \"x y\"/>", "a(b,c=1,d=x y)", XmlNoError, 0, 0},
        ParseCase{u"<a>\r\n  hello world \n</a>", "a{\"hello world\"}", XmlNoError, 0, 0},
        ParseCase{u"<a>x<b/>y</a>", "a{\"x\" b \"y\"}", XmlNoError, 0, 0},
        ParseCase{u"<A></a>", "A", XmlNoError, 0, 0},
        ParseCase{u"<a>a &lt; b &AMP; c</a>", "a{\"a < b & c\"}", XmlNoError, 0, 0},
        ParseCase{u"<a v=\"&#65;&#x42;&#X43;\"/>", "a(v=ABC)", XmlNoError, 0, 0},
        ParseCase{u"<a>&#x1F600;</a>", "a{\"\xF0\x9F\x98\x80\"}", XmlNoError, 0, 0},
        // A quote that does not close before "<" is an ordinary character of the value.
        ParseCase{u"<a b=\"1><c/></a>", "a(b=\"1){c}", XmlNoError, 0, 0},
        // Raw sections, and the markers' case.
        ParseCase{u"<a><![CDATA[<&>]]></a>", "a{[<![CDATA[|<&>|]]>]}", XmlNoError, 0, 0},
        ParseCase{u"<a><PRE>x<b>y</PRE></a>", "a{[<PRE>|x<b>y|</PRE>]}", XmlNoError, 0, 0},
        ParseCase{u"<a><pre>x</pre></a>", "a{pre{\"x\"}}", XmlNoError, 0, 0},
        ParseCase{u"<a><Script>if (a<b) x();</Script></a>", "a{[<Script>|if (a<b) x();|</Script>]}",
                  XmlNoError, 0, 0},
        ParseCase{u"<!DOCTYPE r [ <!ENTITY e \"v\"> ]><r/>",
                  "#root{[<!DOCTYPE| r [ <!ENTITY e \"v\"> |]>] r}", XmlNoError, 0, 0},
        ParseCase{u"<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", "#root{[<!DOCTYPE| r SYSTEM \"r.dtd\"|>] r}",
                  XmlNoError, 0, 0},
        // Comments merge the texts around them; a comment without text before it stays.
        ParseCase{u"<a>x<!--c-->y</a>", "a{\"xy\"}", XmlNoError, 0, 0},
        ParseCase{u"<a><!--c-->y</a>", "a{[<!--|c|-->] \"y\"}", XmlNoError, 0, 0},
        ParseCase{u"<a>x<!--c--><b>y</b></a>", "a{\"x\" [<!--|c|-->] b{\"y\"}}", XmlNoError, 0, 0},
        // Declarations: a top-level one holds the rest of the document; a nested one closes at its "?>"
        // only when the "?" stands alone.
        ParseCase{u"<?xml version=\"1.0\"?><doc/>", "?xml(version=1.0){doc}", XmlNoError, 0, 0},
        ParseCase{u"<a><?pi x=\"1\"?><b/></a>", "a{?pi(x=1) b}", XmlNoError, 0, 0},
        ParseCase{u"<a><?pi a=1?><b/></a>", "a{?pi(a=1){b}}", XmlWarnUnmatchedEndTag, 1, 22},
        // Warnings keep the tree.
        ParseCase{u"<a><b></a>", "a{b}", XmlWarnUnmatchedEndTag, 1, 11},
        ParseCase{u"<a>\n<b>\n</a>", "a{b}", XmlWarnUnmatchedEndTag, 3, 5},
        ParseCase{u"<a>", "a", XmlWarnUnmatchedEndTag, 1, 4},
        // The input ends right after an attribute name, with or without a space.
        ParseCase{u"<a b", "a", XmlWarnUnmatchedEndTag, 1, 5},
        ParseCase{u"<a b ", "a", XmlWarnUnmatchedEndTag, 1, 6},
        ParseCase{u"<a b=", "a", XmlWarnUnmatchedEndTag, 1, 6},
        ParseCase{u"</x>", "#root", XmlWarnNoXmlTag, 1, 5},
        ParseCase{u"just text", "#root{\"just text\"}", XmlWarnNoXmlTag, 1, 10},
        ParseCase{u"", "#root", XmlWarnNoXmlTag, 1, 1},
        // Errors stop the parse with no tree.
        ParseCase{u"<a b=\"1\"<", "<null>", XmlErrUnexpectedToken, 1, 10},
        ParseCase{u"x\n<a b=\"1\"<", "<null>", XmlErrUnexpectedToken, 2, 10},
        ParseCase{u"<a b=>", "<null>", XmlErrUnexpectedToken, 1, 7},
        ParseCase{u"< >", "<null>", XmlErrMissingStartTagName, 1, 4},
        ParseCase{u"<>", "<null>", XmlErrMissingStartTagName, 1, 3},
        ParseCase{u"<a></>", "<null>", XmlErrMissingEndTagName, 1, 7},
        ParseCase{u"<a></b/>", "<null>", XmlErrMissingEndTagName, 1, 9},
        ParseCase{u"<r><a><b></x></r>", "<null>", XmlErrUnmatchedEndTag, 1, 14},
        ParseCase{u"<ab></a>", "<null>", XmlErrUnmatchedEndTag, 1, 9},
        ParseCase{u"<a><!-- x", "<null>", XmlErrUnmatchedClearTagEnd, 1, 8},
        ParseCase{u"<a><![CDATA[x]]", "<null>", XmlErrUnmatchedClearTagEnd, 1, 13},
        ParseCase{u"<a>&foo;</a>", "<null>", XmlErrUnknownCharacterEntity, 1, 11},
        ParseCase{u"<a v=\"&#12\"/>", "<null>", XmlErrUnknownCharacterEntity, 1, 12},
        ParseCase{u"<a>&#0;</a>", "<null>", XmlErrUnknownCharacterEntity, 1, 10}));

TEST(XmlParser, NullTextReportsNoElements) {
    // Filled with other values beforehand, so the checks show that the parser writes all three
    // fields even when there is no text to read.
    XmlParseReport report{XmlWarnNoXmlTag, 7, 7};
    EXPECT_TRUE(XmlNodeRef::parseText(nullptr, nullptr, &report).isNull());
    EXPECT_EQ(report.code, XmlErrNoElements);
    EXPECT_EQ(report.line, 0);
    EXPECT_EQ(report.column, 0);
}

TEST(XmlParser, RootNameFindsTheDocumentElement) {
    XmlParseReport report;
    // The element asked for may be a child of the top-level element. The result is doc itself,
    // without the x around it.
    EXPECT_EQ(dump(XmlNodeRef::parseText(u"<x><doc/></x>", u"doc", &report)), "doc");
    EXPECT_EQ(report.code, XmlNoError);
    // The name is compared without regard to case. The declaration holds the rest of the document,
    // so DOC is found inside it.
    EXPECT_EQ(dump(XmlNodeRef::parseText(u"<?xml version=\"1.0\"?><DOC a=\"1\"/>", u"doc", &report)),
              "DOC(a=1)");
    // The search goes down through declarations only.
    EXPECT_EQ(dump(XmlNodeRef::parseText(u"<x><y><doc/></y></x>", u"doc", &report)), "<null>");
    EXPECT_EQ(report.code, XmlErrFirstTagNotFound);

    // A failed search has no place in the text to point at, so the old position must be replaced
    // by zeros and not left standing.
    report = {XmlNoError, 5, 5};
    EXPECT_TRUE(XmlNodeRef::parseText(u"<x><doc/></x>", u"nope", &report).isNull());
    EXPECT_EQ(report.code, XmlErrFirstTagNotFound);
    EXPECT_EQ(report.line, 0);
    EXPECT_EQ(report.column, 0);
}

TEST(XmlParser, ResultLeavesItsParentAndCopiesTheInput) {
    std::u16string input = u"<a x=\"1\">t</a>";
    XmlNodeRef a = XmlNodeRef::parseText(input.c_str());
    // Overwrites the input after the parse: a name or value that still pointed into it would now
    // read as # characters.
    input.assign(input.size(), u'#');
    // The parser builds the element below a document node; the returned handle must not lead back
    // to that node.
    EXPECT_TRUE(a.parent().isNull());
    EXPECT_EQ(dump(a), "a(x=1){\"t\"}");
}

TEST(XmlParser, WhitespaceKeptWhenDroppingIsOff) {
    xmltest::DefaultOptions restore;
    // The third argument turns the dropping of whitespace off. The leading 0 leaves the encoding
    // as it is.
    setXmlOptions(0, true, false, true);
    EXPECT_EQ(dump(XmlNodeRef::parseText(u"<a>\r\n  hello world \n</a>")), "a{\"\r\n  hello world \n\"}");
    // Whitespace between tags now counts as content, so each gap becomes a text of its own.
    EXPECT_EQ(dump(XmlNodeRef::parseText(u"<a> <b/>\n</a>")), "a{\" \" b \"\n\"}");
}

TEST(XmlParser, CommentsStayWhenMergingIsOff) {
    xmltest::DefaultOptions restore;
    // The fourth argument turns merging off. With it on, the same input gives the single text "xy"
    // and the comment disappears.
    setXmlOptions(0, true, true, false);
    EXPECT_EQ(dump(XmlNodeRef::parseText(u"<a>x<!--c-->y</a>")), "a{\"x\" [<!--|c|-->] \"y\"}");
}

TEST(XmlParser, OptionsEncodingChangesOnlyWhenGiven) {
    xmltest::DefaultOptions restore;
    setXmlOptions(1252, false, false, false);
    EXPECT_EQ(xmlOptions().characterEncoding, 1252);
    // An encoding of 0 means no change, so 1252 stays, while the three flags are taken over by
    // each call.
    setXmlOptions(0, true, true, true);
    EXPECT_EQ(xmlOptions().characterEncoding, 1252);
    EXPECT_TRUE(xmlOptions().guessWideText && xmlOptions().dropWhitespace &&
                xmlOptions().mergeTextAcrossComments);
}

// As the explorer does: a worker thread parses the answer and exits, and the window thread reads and frees
// the tree. Several threads parse at once, each into pages of its own.
TEST(XmlParser, TreesMoveBetweenThreads) {
    // Sized before the threads start. Each worker writes its own element and the vector never
    // grows, so the workers need no lock.
    std::vector<XmlNodeRef> trees(4);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < trees.size(); ++t) {
        // The index is captured by value because the loop goes on changing t while the worker
        // runs; the vector is captured by reference so that the result reaches this thread.
        workers.emplace_back([&trees, t] {
            std::u16string text = u"<wap-provisioningdoc>";
            for (int i = 0; i < 2000; ++i)
                text += u"<characteristic type=\"T" + std::u16string(1, static_cast<char16_t>(u'a' + t)) +
                        u"\"><parm name=\"n\" value=\"v\"/></characteristic>";
            text += u"</wap-provisioningdoc>";
            trees[t] = XmlNodeRef::parseText(text.c_str());
        });
    }
    // Joining makes the workers' writes visible here; reading a tree before that would be a data
    // race.
    for (std::thread& w : workers)
        w.join();
    for (std::size_t t = 0; t < trees.size(); ++t) {
        ASSERT_EQ(trees[t].childCount(), 2000);
        std::string type = "T" + std::string(1, static_cast<char>('a' + t));
        EXPECT_EQ(xmltest::utf8(trees[t].childAt(1999).attrValueAt(0)), type);
        // Parts of a tree outlive the rest, freed from this thread.
        XmlNodeRef kept = trees[t].childAt(7).childAt(0);
        // Frees memory that a worker thread allocated, while kept still holds one small part of
        // it.
        trees[t] = XmlNodeRef();
        EXPECT_EQ(dump(kept), "parm(name=n,value=v)");
    }
}

// The provisioning view's query worker parses on its own thread while options may change elsewhere: each
// parse works with one snapshot, so the two texts of a document are trimmed alike, never one of each.
TEST(XmlParser, OptionsChangingDuringParsesGiveEachParseOneSnapshot) {
    xmltest::DefaultOptions restore;
    // Atomic because the worker sets it while this thread polls it.
    std::atomic<bool> done{false};
    // A plain int is enough: the worker alone changes it, and this thread reads it only after the
    // join.
    int mixed = 0;
    std::thread worker([&] {
        for (int i = 0; i < 4000; ++i) {
            // With dropping on, the texts are "x" and "y"; with it off, they keep their spaces and
            // neither comparison holds. One true and one false would mean that the option changed
            // within a single parse.
            XmlNodeRef a = XmlNodeRef::parseText(u"<a> x <b/> y </a>");
            bool first = xmltest::utf8(a.textAt(0)) == "x";
            bool second = xmltest::utf8(a.textAt(a.textCount() - 1)) == "y";
            mixed += first != second ? 1 : 0;
        }
        done = true;
    });
    // Flips the whitespace option as fast as it can until the worker has finished, so that changes
    // fall into the middle of parses.
    for (bool drop = false; !done; drop = !drop)
        setXmlOptions(0, true, drop, true);
    worker.join();
    EXPECT_EQ(mixed, 0);
}

// Gives a well-formed document: nested(2) is <a><a></a></a>, so the depth is the sole reason for a
// parse to fail.
std::u16string nested(int depth) {
    std::u16string text;
    for (int i = 0; i < depth; ++i)
        text += u"<a>";
    for (int i = 0; i < depth; ++i)
        text += u"</a>";
    return text;
}

TEST(XmlParser, NestingDepthIsLimited) {
    XmlParseReport report;
    // The temporary string lives until the end of this statement, so the pointer from c_str()
    // stays valid for the whole parse.
    XmlNodeRef deepest = XmlNodeRef::parseText(nested(kXmlMaxNestingDepth).c_str(), nullptr, &report);
    EXPECT_EQ(report.code, XmlNoError);
    int depth = 0;
    // Each element has at most one child, so following the first child down to a null node counts
    // the levels.
    for (XmlNodeRef n = deepest; !n.isNull(); n = n.childAt(0))
        ++depth;
    EXPECT_EQ(depth, kXmlMaxNestingDepth);

    // One level more is refused outright: there is no tree cut off at the limit.
    EXPECT_TRUE(XmlNodeRef::parseText(nested(kXmlMaxNestingDepth + 1).c_str(), nullptr, &report).isNull());
    EXPECT_EQ(report.code, XmlErrNestingTooDeep);
    EXPECT_EQ(report.line, 1);
    // Each accepted start tag takes three characters and the refused one has read two more. With a
    // limit of 2, <a><a><a has eight characters, so the column would be 9.
    EXPECT_EQ(report.column, 3 * kXmlMaxNestingDepth + 3); // just after the name of the element too many
    EXPECT_EQ(xmltest::utf8(xmlErrorText(report.code)), "Error: Element nesting too deep");

    // Far deeper hostile input stops the same way instead of exhausting the stack.
    std::u16string hostile;
    // The tags never close, so the limit must stop the parse before the end of the input could
    // turn this into an unmatched end tag warning.
    for (int i = 0; i < 700000; ++i)
        hostile += u"<x>";
    EXPECT_TRUE(XmlNodeRef::parseText(hostile.c_str(), nullptr, &report).isNull());
    EXPECT_EQ(report.code, XmlErrNestingTooDeep);
}

TEST(XmlParser, ErrorMessages) {
    // The codes are given as plain numbers, which ties each message to its numeric value and not
    // just to a constant.
    EXPECT_EQ(xmltest::utf8(xmlErrorText(0)), "No error");
    EXPECT_EQ(xmltest::utf8(xmlErrorText(1)), "Warning: Unmatched end tag");
    EXPECT_EQ(xmltest::utf8(xmlErrorText(13)),
              "Error: Character code above 255 is forbidden in MultiByte char mode.");
    EXPECT_EQ(xmltest::utf8(xmlErrorText(20)), "Error: Base64 decode output buffer is too small");
    // Numbers outside the known codes, above or below, get a fixed text and not a null pointer.
    EXPECT_EQ(xmltest::utf8(xmlErrorText(22)), "Unknown");
    EXPECT_EQ(xmltest::utf8(xmlErrorText(-1)), "Unknown");
    EXPECT_EQ(xmltest::utf8(xmlVersion()), "v2.37");
}

struct TokenCase {
    const char16_t* text;
    // The expected tokens in reading order. Quoted text includes its quotes, as the tokenizer
    // returns them.
    std::vector<std::pair<XmlTokenKind, std::u16string>> tokens;
};

TEST(XmlTokenizer, SplitsTagsIntoTokens) {
    using K = XmlTokenKind;
    // Spaces separate tokens and are not returned. A slash inside a word belongs to it, as in a/b,
    // but in front of > it ends the word and forms the closing token. A quote with no partner
    // before the next < is an ordinary character, so "open comes back as Text with its quote.
    const TokenCase cases[] = {
        {u"<a x=\"1\" y='2'/>",
         {{K::TagOpen, u"<"},
          {K::Text, u"a"},
          {K::Text, u"x"},
          {K::Equals, u"="},
          {K::QuotedText, u"\"1\""},
          {K::Text, u"y"},
          {K::Equals, u"="},
          {K::QuotedText, u"'2'"},
          {K::EmptyTagClose, u"/>"}}},
        {u"</b > <?x a/b c/>",
         {{K::EndTagOpen, u"</"},
          {K::Text, u"b"},
          {K::TagClose, u">"},
          {K::DeclarationOpen, u"<?"},
          {K::Text, u"x"},
          {K::Text, u"a/b"},
          {K::Text, u"c"},
          {K::EmptyTagClose, u"/>"}}},
        {u"\"open <", {{K::Text, u"\"open"}, {K::TagOpen, u"<"}}},
        {u"'x<", {{K::Text, u"'x"}, {K::TagOpen, u"<"}}},
        {u"<!-- <![CDATA[", {{K::RawOpen, u""}, {K::RawOpen, u""}}},
    };
    for (const TokenCase& c : cases) {
        XmlParseCursor cursor(c.text);
        for (const auto& [kind, text] : c.tokens) {
            XmlToken t = nextToken(cursor);
            EXPECT_EQ(t.kind, kind) << xmltest::utf8(c.text) << " at " << xmltest::utf8(text);
            // For an opening marker just the kind is compared; the empty strings in the table are
            // placeholders.
            if (kind != K::RawOpen) {
                // A token is a start pointer and a length into the input, with no terminator of
                // its own, so the string has to be built from both.
                EXPECT_EQ(std::u16string(t.start, static_cast<std::size_t>(t.length)), text);
            }
        }
        EXPECT_EQ(nextToken(cursor).kind, K::EndOfInput) << xmltest::utf8(c.text);
        // Asking again at the end must give the same answer and not read past the terminator.
        EXPECT_EQ(nextToken(cursor).kind, K::EndOfInput);
    }
}

// The name is compared without regard to case, and the character after it must then end a name.
// This keeps item from matching the start of items.
TEST(XmlTokenizer, TagMatchesNeedsADelimiterAfterTheName) {
    EXPECT_TRUE(tagMatches(u"item", u"ITEM>"));
    EXPECT_TRUE(tagMatches(u"item", u"item x"));
    EXPECT_TRUE(tagMatches(u"item", u"item/"));
    EXPECT_FALSE(tagMatches(u"item", u"items>"));
    // The end of the string does not count as a delimiter, so even an exact match fails without
    // one.
    EXPECT_FALSE(tagMatches(u"item", u"item"));
    EXPECT_FALSE(tagMatches(u"item", u"ite"));
    // A null name matches nothing, so callers need not test for it first.
    EXPECT_FALSE(tagMatches(nullptr, u"item>"));
}

} // namespace
