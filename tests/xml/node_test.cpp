// The node model: building, reading, lookups, content order, reference counting, updating and removing.
#include "xml_test_util.h"

#include <gtest/gtest.h>

using xmltest::dump;
using xmltest::utf8;

namespace {

// These tests build or parse small trees, change them through XmlNodeRef handles and compare the
// outcome with the text that dump gives. In that text attributes stand in parentheses, content in
// braces, texts in quotes and raw sections in brackets between their two markers. Handles share a
// node and count its holders, so several tests keep a handle to an inner node, drop the root and
// check what is left. Content has one numbering across children, texts and raw sections, besides
// an index for each kind, and the insert and remove tests check that both stay in step. The memory
// tests repeat the same work and compare a counter with its value after the first round.
TEST(XmlNodeModel, BuildsAQueryDocument) {
    XmlNodeRef root = XmlNodeRef::createRoot(u"wap-provisioningdoc", false);
    XmlNodeRef child = root.appendChild(u"characteristic", false, -1);
    child.appendAttr(u"type", u"CertificateStore");
    EXPECT_EQ(root.childCount(), 1);
    EXPECT_EQ(utf8(root.childAt(0).attrNameAt(0)), "type");
    EXPECT_EQ(utf8(root.childAt(0).attrValueAt(0)), "CertificateStore");
    EXPECT_TRUE(root.childAt(1).isNull());
    EXPECT_EQ(root.childAt(0).attrNameAt(5), nullptr);
    EXPECT_EQ(root.childAt(0).parent(), root);
    EXPECT_EQ(root.itemCount(), 1);
    EXPECT_EQ(child.itemCount(), 1);
}

// A null handle answers reads with null, zero or XmlItemKind::None and drops changes, so callers
// can chain lookups and test only the final result.
TEST(XmlNodeModel, NullNodeReadsAsEmptyAndIgnoresChanges) {
    XmlNodeRef none;
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(XmlNodeRef::nullNode().isNull());
    EXPECT_EQ(none.name(), nullptr);
    // As long as no count is negative, a zero sum means that each of the five is zero.
    EXPECT_EQ(none.childCount() + none.attrCount() + none.textCount() + none.rawCount() + none.itemCount(),
              0);
    EXPECT_TRUE(none.childAt(0).isNull());
    EXPECT_TRUE(none.parent().isNull());
    EXPECT_EQ(none.itemAt(0).kind, XmlItemKind::None);
    EXPECT_EQ(none.rawAt(0).value, nullptr);
    // Three lookups in a row start from a null node; each must hand on another null node for the
    // next to work on.
    EXPECT_TRUE(none.findChild(u"a").childAt(0).findChild(u"b").isNull());
    EXPECT_TRUE(none.appendChild(u"a").isNull());
    EXPECT_EQ(none.appendAttr(u"a", u"b").name, nullptr);
    EXPECT_EQ(none.appendText(u"t"), nullptr);
    EXPECT_EQ(none.appendRaw(u"r").value, nullptr);
    // The adopting forms free what they were given (LeakSanitizer checks).
    EXPECT_TRUE(none.appendChildOwned(xmlCopyText(u"a")).isNull());
    EXPECT_EQ(none.appendTextOwned(xmlCopyText(u"t")), nullptr);
    none.renameOwned(xmlCopyText(u"n"));
    EXPECT_EQ(none.replaceAttrAtOwned(xmlCopyText(u"v"), xmlCopyText(u"n"), 0).name, nullptr);
    EXPECT_TRUE(none.deepCopy().isNull());
    EXPECT_EQ(none.toText(true), nullptr);
    none.deleteContent();
    EXPECT_TRUE(none.isNull());
}

// The inner block ends the root's only handle while child still holds a. The count on a keeps it
// and its own content alive, but its link to the parent must be cut, or parent() would lead to a
// released node. The sibling c goes with the root.
TEST(XmlNodeModel, ChildOutlivesItsReleasedRoot) {
    XmlNodeRef child;
    {
        XmlNodeRef root = XmlNodeRef::parseText(u"<r><a x=\"1\"><b/></a><c/></r>");
        child = root.childAt(0);
    }
    EXPECT_TRUE(child.parent().isNull());
    EXPECT_EQ(dump(child), "a(x=1){b}");
}

// A tree spread over many pages, parts of which are held while the rest goes: each page goes back once its
// last allocation is freed, so parsing and releasing again and again holds no more than the first time.
TEST(XmlNodeModel, ReleasedTreesGiveBackTheirPages) {
    std::u16string text = u"<doc>";
    for (int i = 0; i < 3000; ++i) {
        // The letter runs from a to g and repeats, so child 3 gets d and child 2990 gets b,
        // because 2990 % 7 is 1.
        std::u16string n(1, static_cast<char16_t>(u'a' + i % 7));
        text += u"<c" + n + u" type=\"" + std::u16string(40 + i % 50, u'x') + u"\">";
        // The entity makes the stored value differ from the source text: for child 3 it becomes v&
        // followed by three y characters.
        text += u"<parm name=\"p" + n + u"\" value=\"v&amp;" + std::u16string(i % 90, u'y') + u"\"/>";
        text += u"text " + n + u"<!-- note --></c" + n + u">";
    }
    text += u"</doc>";
    std::int64_t afterFirst = 0;
    for (int round = 0; round < 6; ++round) {
        XmlNodeRef root = XmlNodeRef::parseText(text.c_str());
        ASSERT_EQ(root.childCount(), 3000);
        XmlNodeRef early = root.childAt(3).childAt(0);
        XmlNodeRef late = root.childAt(2990);
        // Two handles on one node, so its count must drop twice before its memory can go.
        XmlNodeRef twice = root.childAt(1500);
        XmlNodeRef again = twice;
        // Dropping the root leaves three separate parts of the tree in use, spread from its start
        // to its end, so their pages cannot go back yet.
        root = XmlNodeRef();
        EXPECT_EQ(dump(early), "parm(name=pd,value=v&" + std::string(3, 'y') + ")");
        EXPECT_EQ(utf8(late.childAt(0).attrValueAt(0)), "pb");
        EXPECT_TRUE(twice.parent().isNull());
        // The assignment runs from right to left and leaves the four handles null. This has to
        // come before the counter is read, or the held parts would be counted as well.
        early = late = twice = again = XmlNodeRef();
        // The first round sets the baseline, which need not be zero. A page left behind in a later
        // round would raise the value above it.
        std::int64_t reserved = xmlMemoryStats().reservedBytes;
        if (round == 0)
            afterFirst = reserved;
        else
            EXPECT_EQ(reserved, afterFirst) << "round " << round;
    }
}

// A tree of some 30 MB takes fifteen chunks of pages; when it goes they are kept for the next tree, so that
// parsing it again and again maps nothing more than the first time.
TEST(XmlNodeModel, ALargeTreeParsedAgainReusesItsChunks) {
    std::u16string text = u"<doc>";
    std::u16string value(60, u'v');
    for (int i = 0; i < 120000; ++i)
        text += u"<parm name=\"n\" value=\"" + value + u"\" datatype=\"string\"/>";
    text += u"</doc>";
    // Taken before the first parse, to tell below whether this counter reacts to a large tree at
    // all.
    std::int64_t before = xmlMemoryStats().mappedBytes;
    std::int64_t afterFirst = 0;
    for (int round = 0; round < 4; ++round) {
        XmlNodeRef root = XmlNodeRef::parseText(text.c_str());
        ASSERT_EQ(root.childCount(), 120000);
        // The first tree is still held here. If it did not move the counter, equal readings in
        // later rounds would prove nothing about reuse.
        if (round == 0 && xmlMemoryStats().mappedBytes == before)
            GTEST_SKIP()
                << "pages are not carved from chunks in this build (each allocation is a block of its own)";
        // The tree is released before the reading, so that the next round can take over its
        // chunks. A round that had to map more and kept it would read higher than the first.
        root = XmlNodeRef();
        std::int64_t mapped = xmlMemoryStats().mappedBytes;
        if (round == 0)
            afterFirst = mapped;
        else
            EXPECT_EQ(mapped, afterFirst) << "round " << round;
    }
}

// One node passes through three handles, and it must live exactly until the last of them lets go.
TEST(XmlNodeModel, HandlesShareAndCount) {
    XmlNodeRef a = XmlNodeRef::createRoot(u"a");
    XmlNodeRef b = a;
    EXPECT_EQ(a, b);
    b = b; // self-assignment keeps the node
    // A move assignment that cleared its source without checking for itself would leave b null
    // here.
    b = std::move(b);
    EXPECT_EQ(utf8(b.name()), "a");
    XmlNodeRef c = std::move(b);
    // Moving hands over the reference and leaves the source null, so reading b afterwards is
    // defined for this class.
    EXPECT_TRUE(b.isNull());
    // With a and b both empty, c is the last holder, and the name must still be readable through
    // it.
    a = XmlNodeRef();
    EXPECT_EQ(utf8(c.name()), "a");
    c = XmlNodeRef::createRoot(u"other");
    EXPECT_EQ(utf8(c.name()), "other");
}

// The position given to the append calls counts children, texts and raw sections together, in
// document order, while textAt, childAt and rawAt count within their own kind.
TEST(XmlNodeModel, InsertsAtContentPositions) {
    XmlNodeRef a = XmlNodeRef::parseText(u"<a><b/>second</a>");
    // Position 0 puts the new text ahead of b. It also becomes text 0, ahead of the parsed one, so
    // the list of texts follows content order and not the order of insertion.
    a.appendText(u"first", 0);
    EXPECT_EQ(dump(a), "a{\"first\" b \"second\"}");
    EXPECT_EQ(utf8(a.textAt(0)), "first");
    a.appendChild(u"c", false, 2);
    // Null markers give a CDATA section. Inserting at 1 pushes b to 2, c to 3 and "second" to 4.
    a.appendRaw(u"r", nullptr, nullptr, 1);
    a.appendChild(u"z", false, 99); // out of range appends
    // The numbering used by the checks below is "first" 0, the raw section 1, b 2, c 3, "second" 4
    // and z 5.
    EXPECT_EQ(dump(a), "a{\"first\" [<![CDATA[|r|]]>] b c \"second\" z}");
    EXPECT_EQ(utf8(a.childAt(1).name()), "c");
    EXPECT_EQ(a.orderIndexOfChild(0), 2);
    EXPECT_EQ(a.orderIndexOfChild(7), 5); // past the count: the last child
    EXPECT_EQ(a.orderIndexOfChild(-1), -1);
    EXPECT_EQ(a.orderIndexOfText(1), 4);
    EXPECT_EQ(a.orderIndexOfRaw(0), 1);
    EXPECT_EQ(a.orderIndexOfText(a.textAt(1)), 4);
    EXPECT_EQ(a.orderIndexOfText(u"second"), -1); // found by identity, not by content
    EXPECT_EQ(a.orderIndexOfRaw(a.rawAt(0).value), 1);
    EXPECT_EQ(a.orderIndexOfChild(a.childAt(2)), 5);
    // This node has the same name as a child of a but is another node, so it has no position.
    EXPECT_EQ(a.orderIndexOfChild(XmlNodeRef::createRoot(u"b")), -1);
    // With a name, the second argument counts only the children of that name, and case is ignored.
    EXPECT_EQ(a.orderIndexOfChild(u"C", 0), 3);
    EXPECT_EQ(a.orderIndexOfChild(u"b", 4), 2); // fewer such children: the last of them
    EXPECT_EQ(a.orderIndexOfChild(u"q", 0), -1);
}

// Item numbers run through the attributes first, here 0 and 1, and then through the content, so
// the text is item 2 and b is item 3. Numbers outside that range, on either side, give None.
TEST(XmlNodeModel, ItemsListAttributesThenContent) {
    XmlNodeRef a = XmlNodeRef::parseText(u"<a p=\"1\" q>t<b/></a>");
    const XmlItemKind expected[] = {XmlItemKind::Attribute, XmlItemKind::Attribute, XmlItemKind::Text,
                                    XmlItemKind::Element, XmlItemKind::None};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.itemAt(i).kind, expected[i]) << i;
    EXPECT_EQ(utf8(a.itemAt(0).value), "1");
    // An attribute written without a value has a null value, not an empty string.
    EXPECT_EQ(a.itemAt(1).value, nullptr);
    EXPECT_EQ(utf8(a.itemAt(2).value), "t");
    EXPECT_EQ(utf8(a.itemAt(3).node.name()), "b");
    EXPECT_EQ(a.itemAt(-1).kind, XmlItemKind::None);
}

TEST(XmlNodeModel, FindsChildrenAndAttributesIgnoringCase) {
    XmlNodeRef a = XmlNodeRef::parseText(
        u"<a><item n=\"1\"/><other/><ITEM n=\"2\" k/><item k=\"X\" n=\"3\"/><item n k=\"y\"/></a>");
    // The cursor holds the child index at which the next search starts. A hit moves it just past
    // the child found, here to 1, 3, 4 and 5; a miss leaves it where it was.
    int cursor = 0;
    std::string seen;
    for (XmlNodeRef item = a.findChild(u"item", &cursor); !item.isNull();
         item = a.findChild(u"item", &cursor))
        seen += utf8(item.attrValueNamed(u"n")) + ",";
    EXPECT_EQ(seen, "1,2,3,<none>,");
    EXPECT_EQ(cursor, 5);
    EXPECT_TRUE(a.findChild(u"item", &cursor).isNull());
    EXPECT_EQ(cursor, 5);
    EXPECT_EQ(a.countChildrenNamed(u"Item"), 4);
    // The index counts matching children only: number 2 is the third item, which is child 3 of a,
    // and n is its second attribute.
    EXPECT_EQ(utf8(a.childNamed(u"item", 2).attrValueAt(1)), "3");
    EXPECT_TRUE(a.childNamed(u"item", 4).isNull());

    // The attribute's value is compared without regard to case too, so x finds X.
    EXPECT_EQ(utf8(a.findChildWithAttr(u"item", u"k", u"x").attrValueNamed(u"n")), "3");
    // With no value given, the presence of k is enough, so the first hit is the ITEM whose k has
    // no value.
    EXPECT_EQ(utf8(a.findChildWithAttr(u"item", u"k").attrValueNamed(u"n")), "2");
    // An attribute of that name without a value ends the search in that child.
    EXPECT_TRUE(a.findChildWithAttr(u"item", u"n", u"y").isNull());
    // Starting at 3 skips the earlier ITEM that also has k. Child 3 matches at once and the cursor
    // moves to 4.
    cursor = 3;
    EXPECT_EQ(a.findChildWithAttr(u"item", u"k", nullptr, &cursor).attrCount(), 2);
    EXPECT_EQ(cursor, 4);

    XmlNodeRef item = a.childAt(3);
    // The attribute cursor works like the child cursor: n is found at index 1, so it moves to 2,
    // and the failed search from there leaves it at 2.
    int at = 0;
    EXPECT_EQ(utf8(item.findAttrValue(u"N", &at)), "3");
    EXPECT_EQ(at, 2);
    EXPECT_EQ(item.findAttrValue(u"n", &at), nullptr);
    EXPECT_EQ(at, 2);
    EXPECT_TRUE(item.hasAttr(u"K"));
    EXPECT_FALSE(item.hasAttr(u"z"));
}

TEST(XmlNodeModel, DeleteContentDetachesAndEmpties) {
    XmlNodeRef root = XmlNodeRef::parseText(u"<r><a x=\"1\"><b><c/></b>t</a><d/></r>");
    XmlNodeRef a = root.childAt(0);
    // Taken before the deletion, so that a node two levels below the emptied one can be examined
    // afterwards.
    XmlNodeRef c = a.childAt(0).childAt(0);
    a.deleteContent();
    EXPECT_EQ(root.childCount(), 1);
    EXPECT_EQ(dump(root), "r{d}");
    EXPECT_EQ(a.name(), nullptr);
    EXPECT_EQ(a.itemCount(), 0);
    EXPECT_TRUE(a.parent().isNull());
    // A node held elsewhere is emptied too, and survives as an empty parentless record.
    EXPECT_EQ(c.name(), nullptr);
    EXPECT_TRUE(c.parent().isNull());
}

TEST(XmlNodeModel, AdoptChildMovesAndRefusesCycles) {
    XmlNodeRef root = XmlNodeRef::parseText(u"<r><a><b/></a><c/></r>");
    XmlNodeRef a = root.childAt(0);
    XmlNodeRef b = a.childAt(0);
    XmlNodeRef c = root.childAt(1);
    // A node that already has a parent is moved, not copied: b leaves a and becomes the first
    // child of root.
    EXPECT_EQ(root.adoptChild(b, 0), b);
    EXPECT_EQ(dump(root), "r{b a c}");
    EXPECT_EQ(b.parent(), root);
    // Within the same parent, a later position counts from before the move.
    EXPECT_EQ(root.adoptChild(b, 2), b);
    EXPECT_EQ(dump(root), "r{a b c}");
    // A parentless node gains a reference and outlives the handle it came from.
    {
        XmlNodeRef loose = XmlNodeRef::createRoot(u"loose");
        c.adoptChild(loose);
    }
    EXPECT_EQ(dump(root), "r{a b c{loose}}");
    // Taking in an ancestor, or the node itself, would make a node its own ancestor, and a walk
    // down the tree would never end. Such a call gives a null node and leaves the tree as it was.
    EXPECT_TRUE(a.adoptChild(root).isNull());
    EXPECT_TRUE(c.childAt(0).adoptChild(root).isNull());
    EXPECT_TRUE(c.adoptChild(c).isNull());
    EXPECT_EQ(dump(root), "r{a b c{loose}}");
}

TEST(XmlNodeModel, DeepCopyIsIndependent) {
    XmlNodeRef a = XmlNodeRef::parseText(u"<a x=\"1\" y>t<!--c--><b><?p q?></b><![CDATA[d]]></a>");
    XmlNodeRef copy = a.deepCopy();
    EXPECT_EQ(dump(copy), dump(a));
    // Compares the pointers, not the characters: the copy must own its text, or releasing one tree
    // would affect the other.
    EXPECT_NE(copy.textAt(0), a.textAt(0));
    EXPECT_EQ(copy.rawAt(0).opening, a.rawAt(0).opening); // markers are shared, values copied
    a.childAt(0).rename(u"changed");
    EXPECT_EQ(utf8(copy.childAt(0).name()), "b");
    EXPECT_TRUE(copy.childAt(0).childAt(0).isDeclaration());
    // Parent links in the copy must lead into the copy and not back to the source tree.
    EXPECT_EQ(copy.childAt(0).parent(), copy);
}

// The new value comes first and the new name second. A null name keeps the present one.
TEST(XmlNodeModel, ReplacesAttributes) {
    XmlNodeRef a = XmlNodeRef::parseText(u"<a x=\"1\" y=\"2\" x=\"3\"/>");
    a.replaceAttrAt(u"10", nullptr, 0);
    a.replaceAttrAt(u"20", u"why", 1);
    a.replaceAttrAt(u"new", u"n", 7);     // past the end with a name: appended
    a.replaceAttrAt(u"lost", nullptr, 9); // without a name: nothing
    EXPECT_EQ(dump(a), "a(x=10,why=20,x=3,n=new)");
    // Only the first match changes: the other x keeps 3. If nothing matches, the attribute is
    // appended, under the new name if one is given and otherwise under the name that was searched
    // for.
    a.replaceAttr(u"30", nullptr, u"X");
    a.replaceAttr(u"v", nullptr, u"missing");
    a.replaceAttr(u"w", u"named", u"absent");
    EXPECT_EQ(dump(a), "a(x=30,why=20,x=3,n=new,missing=v,named=w)");
    // The record taken from the node says which attribute to replace, here why=20. A null record
    // in its place makes the call append.
    XmlAttr old = a.attrAt(1);
    a.replaceAttr(XmlAttr{u"y", u"2"}, &old);
    a.replaceAttr(XmlAttr{u"z", nullptr}, nullptr);
    EXPECT_EQ(dump(a), "a(x=30,y=2,x=3,n=new,missing=v,named=w,z)");
    // Both strings are allocated copies because the node takes them over; literals could not be
    // passed here.
    a.replaceAttrOwned(XmlAttr{xmlCopyText(u"q"), xmlCopyText(u"9")}, nullptr);
    EXPECT_EQ(utf8(a.attrValueNamed(u"q")), "9");
}

TEST(XmlNodeModel, ReplacesTextsAndRawSections) {
    XmlNodeRef a = XmlNodeRef::parseText(u"<a>one<!--c--><b/>two</a>");
    ASSERT_EQ(dump(a), "a{\"one\" [<!--|c|-->] b \"two\"}");
    a.replaceTextAt(u"ONE", 0);
    // The old text is named by its pointer. A pointer that is not one of the node's texts, as in
    // the next call, makes the new text an addition at the end.
    a.replaceText(u"TWO", a.textAt(1));
    a.replaceText(u"three", u"not a text of a");
    a.replaceRawAt(u"C", 0);
    a.replaceRaw(u"new", u"missing");
    EXPECT_EQ(dump(a), "a{\"ONE\" [<!--|C|-->] b \"TWO\" \"three\" [<![CDATA[|new|]]>]}");
    XmlRawSection first = a.rawAt(0);
    // Null markers in the new section keep those of the old one, so the result is still a comment,
    // not CDATA.
    a.replaceRaw(XmlRawSection{u"again", nullptr, nullptr}, &first);
    EXPECT_EQ(utf8(a.rawAt(0).value), "again");
    EXPECT_EQ(utf8(a.rawAt(0).opening), "<!--");
}

// The parser shares one copy of a name within a parse, so value-less attributes of the same name have the
// same strings: only the position tells which one was meant.
TEST(XmlNodeModel, RemovesTheAttributeAtItsPositionAmongLookalikes) {
    XmlNodeRef a = XmlNodeRef::parseText(u"<a b c b/>");
    // Compares pointers: the rest of the test needs the two names to be the same string in memory.
    ASSERT_EQ(a.attrAt(0).name, a.attrAt(2).name);
    // A search by strings would stop at the first b and leave "c,b".
    a.removeAttr(a.attrAt(2));
    EXPECT_EQ(dump(a), "a(b,c)");
    XmlNodeRef built = XmlNodeRef::createRoot(u"e");
    XmlAttr first = built.appendAttr(u"k", u"1");
    built.appendAttr(u"m", u"2");
    built.removeAttr(XmlAttr{first.name, first.value}); // a record without a position is found by its strings
    EXPECT_EQ(dump(built), "e(m=2)");
}

TEST(XmlNodeModel, RemovesAndRenumbers) {
    XmlNodeRef a = XmlNodeRef::parseText(u"<a p=\"1\" q=\"2\" p=\"3\">x<b/><!--c-->y<![CDATA[z]]></a>");
    // Removing by name ignores case and takes the first match only, so p=3 stays.
    a.removeAttr(u"P");
    EXPECT_EQ(dump(a), "a(q=2,p=3){\"x\" b [<!--|c|-->] \"y\" [<![CDATA[|z|]]>]}");
    a.removeAttr(a.attrAt(1));
    // An index past the end changes nothing.
    a.removeAttrAt(5);
    a.removeTextAt(0);
    a.removeRaw(a.rawAt(0));
    EXPECT_EQ(dump(a), "a(q=2){b \"y\" [<![CDATA[|z|]]>]}");
    // The text and the comment removed above stood before this section, so its position must fall
    // from 4 to 2.
    EXPECT_EQ(a.orderIndexOfRaw(0), 2);
    a.removeText(a.textAt(0));
    a.removeRawAt(0);
    a.removeAttrAt(0);
    // No text is left, and this literal was never one of the node's own strings, so nothing is
    // removed.
    a.removeText(u"y");
    EXPECT_EQ(dump(a), "a{b}");
    a.rename(u"renamed");
    a.renameOwned(const_cast<XmlChar*>(a.name())); // the same pointer is kept, not freed
    EXPECT_EQ(utf8(a.name()), "renamed");
}

TEST(XmlNodeModel, ManyAppendsKeepOrder) {
    XmlNodeRef root = XmlNodeRef::createRoot(u"r");
    for (int i = 0; i < 1000; ++i) {
        std::u16string name = u"n" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
        if (i % 3 == 0)
            root.appendText(name.c_str());
        else
            root.appendChild(name.c_str()).appendAttr(u"i", name.c_str());
    }
    // Multiples of 3 from 0 to 999 number 334 and become texts; the other 666 become elements.
    EXPECT_EQ(root.textCount(), 334);
    EXPECT_EQ(root.childCount(), 666);
    EXPECT_EQ(root.itemAt(0).kind, XmlItemKind::Text);
    // The root has no attributes, so item numbers equal i: 998 % 26 is 10, which gives k, and 999
    // % 26 is 11, which gives l.
    EXPECT_EQ(utf8(root.itemAt(998).node.name()), "nk");
    EXPECT_EQ(utf8(root.itemAt(999).value), "nl");
}

} // namespace

namespace {

// A tree built far deeper than the parser accepts is still copied, written and freed without exhausting
// the stack; reading its text back stops at the nesting limit.
TEST(XmlNodeModel, DeepBuiltTreesNeedNoRecursion) {
    constexpr int kDepth = 200000;
    XmlNodeRef root = XmlNodeRef::createRoot(u"d");
    XmlNodeRef at = root;
    for (int i = 1; i < kDepth; ++i)
        at = at.appendChild(u"d");
    // This handle would otherwise go on holding the deepest node while the tree is taken apart
    // below.
    at = XmlNodeRef();
    XmlNodeRef copy = root.deepCopy();
    int length = 0;
    XmlChar* text = copy.toText(false, &length);
    // Each element with a child takes the seven characters of its start and end tag, and the
    // innermost takes four as an empty tag.
    EXPECT_EQ(length, 7 * (kDepth - 1) + 4);
    XmlParseReport report;
    EXPECT_TRUE(XmlNodeRef::parseText(text, nullptr, &report).isNull());
    EXPECT_EQ(report.code, XmlErrNestingTooDeep);
    xmlFree(text);
    XmlNodeRef middle = copy;
    // The handle walks down 100000 levels, so dropping the copy frees a long chain above it while
    // the rest below stays in use.
    for (int i = 0; i < kDepth / 2; ++i)
        middle = middle.childAt(0);
    copy = XmlNodeRef();
    root.deleteContent();
    EXPECT_TRUE(middle.parent().isNull());
    // Two more levels are still there, so neither dropping the copy nor emptying the original
    // reached the held half.
    EXPECT_EQ(middle.childAt(0).childCount(), 1);
}

} // namespace
