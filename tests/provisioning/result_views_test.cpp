// The three presentations of an answer: the tree's item texts and its expansion rule, the escaping of the
// page text, and the page and style sheet that the HTML control receives.
#include "os/backend/screen.h"
#include "os/comctl/common_controls.h"
#include "os/comctl/treeview.h"
#include "os/user/user.h"
#include "provisioning/result_html_view.h"
#include "provisioning/result_text_view.h"
#include "provisioning/result_tree.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using provisioning::resultItemText;

XmlNodeRef firstElement(const char16_t* text) {
    return XmlNodeRef::parseText(text).childAt(0);
}

TEST(ResultItemTextTest, ShowsTypesParmsAndNames) {
    struct Case {
        const char16_t* document;
        const char16_t* text;
    } cases[] = {
        {u"<d><characteristic type=\"CM_WiFiEntries\"/></d>", u"CM_WiFiEntries"},
        {u"<d><Characteristic TYPE=\"A\"/></d>", u"A"},
        // The name must be the first attribute's.
        {u"<d><characteristic id=\"x\" type=\"A\"/></d>", u"characteristic"},
        {u"<d><characteristic/></d>", u"characteristic"},
        {u"<d><parm value=\"1\" name=\"A\"/></d>", u"A=1"},
        {u"<d><PARM Name=\"A\" Value=\"1\"/></d>", u"A=1"},
        {u"<d><parm name=\"A\" value=\"1\" name=\"B\" value=\"2\"/></d>", u"B=2"},
        {u"<d><parm name=\"A\"/></d>", u"A="},
        {u"<d><parm value=\"1\"/></d>", u"=1"},
        {u"<d><parm/></d>", u"parm"},
        {u"<d><parm name=\"Url\" value=\"a&amp;b\"/></d>", u"Url=a&b"},
        {u"<d><characteristic-query type=\"X\"/></d>", u"characteristic-query"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resultItemText(firstElement(c.document)), c.text) << std::string(c.text, c.text + 3);

    // Several top-level items come back under a node without a name.
    XmlNodeRef several = XmlNodeRef::parseText(u"<a/><b/>");
    ASSERT_FALSE(several.isNull());
    ASSERT_EQ(several.name() ? several.name()[0] : u'\0', u'\0');
    EXPECT_EQ(resultItemText(several), u"#document");
    EXPECT_EQ(resultItemText(XmlNodeRef::parseText(u"<wap-provisioningdoc/>")), u"wap-provisioningdoc");
}

struct TreeItem {
    std::u16string text;
    bool expanded;
};

TreeItem itemOf(HWND tree, HTREEITEM item) {
    WCHAR text[128] = {};
    TVITEMW info{};
    info.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
    info.hItem = item;
    info.stateMask = TVIS_EXPANDED;
    info.pszText = text;
    info.cchTextMax = 128;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    return {text, (info.state & TVIS_EXPANDED) != 0};
}

// Every item depth first as "text" with "+" when expanded, children in brackets.
std::u16string describe(HWND tree, HTREEITEM first) {
    std::u16string out;
    for (HTREEITEM item = first; item;
         item = reinterpret_cast<HTREEITEM>(
             SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        const TreeItem info = itemOf(tree, item);
        if (!out.empty())
            out += u" ";
        out += info.text + (info.expanded ? u"+" : u"");
        HTREEITEM child = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        if (child)
            out += u"[" + describe(tree, child) + u"]";
    }
    return out;
}

struct ResultTreeTest : ::testing::Test {
    provisioning::ResultTree tree;
    void SetUp() override {
        InitCommonControls();
        tree.Attach(CreateWindowExW(0, WC_TREEVIEW, u"", WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0,
                                    200, 200, nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(tree.m_hWnd, nullptr);
    }
    void TearDown() override { DestroyWindow(tree.m_hWnd); }
    std::u16string shown() { return describe(tree, tree.GetRootItem()); }
};

TEST_F(ResultTreeTest, AParentOpensWhenASecondCharacteristicFollowsTheFirst) {
    tree.fillResultTree(XmlNodeRef::parseText(
        u"<wap-provisioningdoc>"
        u"<characteristic type=\"CM_Networks\">"
        u"<characteristic type=\"Work\"><parm name=\"DestId\" value=\"{1}\"/></characteristic>"
        u"<characteristic type=\"Home\"><parm name=\"DestId\" value=\"{2}\"/></characteristic>"
        u"</characteristic>"
        u"<characteristic type=\"Single\"><characteristic type=\"Only\"/></characteristic>"
        u"</wap-provisioningdoc>"));
    // The root opens as the first top-level item; CM_Networks opens when "Home" follows "Work" with no other
    // parent's characteristic between; "Single" arrives under the root again after CM_Networks' children and
    // so opens nothing; "Single" with one characteristic stays closed.
    EXPECT_EQ(shown(), u"wap-provisioningdoc+[CM_Networks+[Work[DestId={1}] Home[DestId={2}]] "
                       u"Single[Only]]");

    // A second fill starts from an empty tree; the null document leaves it empty.
    tree.fillResultTree(
        XmlNodeRef::parseText(u"<wap-provisioningdoc><parm name=\"A\" value=\"1\"/></wap-provisioningdoc>"));
    EXPECT_EQ(shown(), u"wap-provisioningdoc+[A=1]");
    tree.fillResultTree(XmlNodeRef());
    EXPECT_EQ(shown(), u"");
}

TEST(EscapeForHtmlTest, AnglesAndLineBreaksButNotAmpersandsInThePage) {
    EXPECT_EQ(provisioning::escapeForHtml(u"<parm name=\"a&amp;b\"/>\r\n<x>\r\n"),
              u"&lt;parm name=\"a&amp;b\"/&gt;<br />&lt;x&gt;<br />");
    // A lone CR or LF is no line break of the text.
    EXPECT_EQ(provisioning::escapeForHtml(u"a\rb\nc"), u"a\rb\nc");
    EXPECT_EQ(provisioning::escapeForHtml(u""), u"");
    // The null document's page is an empty pre-formatted block; a text with "%" is taken as it is.
    EXPECT_EQ(provisioning::ResultHtmlView::pageOf(u""),
              u"<html><head></head><body><pre></pre></body></html>");
    EXPECT_EQ(provisioning::ResultHtmlView::pageOf(u"100%s&lt;"),
              u"<html><head></head><body><pre>100%s&lt;</pre></body></html>");
}

TEST(BodyStyleSheetTest, PointsFromPixelsOrPointsAsGiven) {
    EXPECT_EQ(provisioning::bodyStyleSheet(u"Tahoma", -11, 96),
              u"BODY { display:inline; font-family: Tahoma; font-size: 8pt; }");
    EXPECT_EQ(provisioning::bodyStyleSheet(u"Tahoma", -22, 192),
              u"BODY { display:inline; font-family: Tahoma; font-size: 8pt; }");
    EXPECT_EQ(provisioning::bodyStyleSheet(u"Sans", 9, 96),
              u"BODY { display:inline; font-family: Sans; font-size: 9pt; }");
}

} // namespace

namespace {

TEST(ResultTextViewTest, TheMenuImagesComeFromBitmap204) {
    static const bool registered = resources::registerProgramResources();
    ASSERT_TRUE(registered);
    provisioning::ResultTextView text;
    text.createImageList();
    ASSERT_NE(text.ImageList(), nullptr);
    EXPECT_EQ(ImageList_GetImageCount(text.ImageList()), resources::editImageCount);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(text.ImageList(), &cx, &cy);
    EXPECT_EQ(cx, port::dpX(16));
    for (UINT command : {resources::ID_EDIT_COPY, resources::ID_EDIT_CUT, resources::ID_EDIT_PASTE})
        EXPECT_GE(provisioning::ResultTextView::imageOfCommand(command), 0);
    EXPECT_EQ(provisioning::ResultTextView::imageOfCommand(resources::ID_EDIT_SELECT_ALL), -1);
    text.destroyImageList();
    EXPECT_EQ(text.ImageList(), nullptr);
}

} // namespace
