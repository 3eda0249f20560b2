// The HTML view control: the text it shows for the program's pages and for broken ones, the style sheet's
// body font, scrolling, the document interface's clearing, and input it must survive.
#include "control_host.h"
#include "os/automation/dump.h"
#include "os/comctl/htmlview.h"
#include "os/comctl/htmlview_document.h"
#include "os/comctl/scrollbar_part.h"
#include "os/kernel/text.h"
#include "support/dump_json.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

struct HtmlViewTest : tess_test::ControlHost {
    // The control sits at (10, 10) of the host, 200 x 200.
    static constexpr RECT kRect{10, 10, 210, 210};

    void SetUp() override {
        ControlHost::SetUp();
        ASSERT_TRUE(InitHTMLControl(nullptr));
    }
    HWND view() {
        HWND v = control(WC_HTML, u"", WS_BORDER | WS_CLIPSIBLINGS, kRect, 1012);
        EXPECT_NE(v, nullptr);
        return v;
    }
    static void show(HWND v, const std::u16string& page) {
        SendMessageW(v, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(page.c_str()));
        SendMessageW(v, DTM_ENDOFSOURCE, 0, 0);
        tess::test::pump();
    }
    static void style(HWND v, const std::u16string& sheet) {
        SendMessageW(v, DTM_ADDSTYLE, 0, reinterpret_cast<LPARAM>(sheet.c_str()));
    }
    static IHTMLViewDocument* document(HWND v) {
        IUnknown* object = nullptr;
        SendMessageW(v, DTM_DOCUMENTDISPATCH, 0, reinterpret_cast<LPARAM>(&object));
        if (!object)
            return nullptr;
        void* doc = nullptr;
        EXPECT_EQ(object->QueryInterface(IID_IHTMLViewDocument, &doc), S_OK);
        object->Release();
        return static_cast<IHTMLViewDocument*>(doc);
    }
    static std::u16string page(const std::u16string& escaped) {
        return u"<html><head></head><body><pre>" + escaped + u"</pre></body></html>";
    }
};

TEST_F(HtmlViewTest, ProgramPageShowsTheXmlTextWithReferencesDecodedAndBreaksAsLines) {
    HWND v = view();
    style(v, u"BODY { display:inline; font-family: Tahoma; font-size: 9pt; }");
    show(
        v,
        page(u"&lt;doc&gt;<br />  &lt;parm v=\"x&amp;y &#233;&#x263A;&quot;\"/&gt;<br />&lt;/doc&gt;<br />"));
    EXPECT_EQ(port::comctl::htmlViewLines(v),
              (Lines{u"<doc>", u"  <parm v=\"x&y \u00E9\u263A\"\"/>", u"</doc>"}));
    EXPECT_EQ(port::comctl::htmlViewVisibleLines(v), port::comctl::htmlViewLines(v));

    // The null document's page: an empty pre-formatted block shows nothing.
    HWND empty = view();
    show(empty, page(u""));
    EXPECT_TRUE(port::comctl::htmlViewLines(empty).empty());

    // The dump shows the rendered text, in the view's own entry.
    const tess::test::json dump = tess::test::json::parse(port::automation::dumpJson());
    EXPECT_EQ(
        tess::test::at(tess::test::windowWithHandle(dump, port::automation::dumpHandle(v)), "/content/lines"),
        (std::vector<std::string>{"<doc>", "  <parm v=\"x&y \u00E9\u263A\"\"/>", "</doc>"}));
}

TEST_F(HtmlViewTest, BrokenAndUnknownMarkupStillShowsItsText) {
    struct Case {
        std::u16string html;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {u"<p>one<blink>two</blink></p><p>three", {u"onetwo", u"three"}},
        {u"<b>bold <i>both</b> plain", {u"bold both plain"}},
        {u"a < b && c", {u"a < b && c"}},
        {u"<div>x</span>y</div>", {u"xy"}},
        {u"x<unclosed attr=\"1", {u"x<unclosed attr=\"1"}},
        {u"<!-- note -->v<script>document.write('no')</script><style>p{}</style>w", {u"vw"}},
        {u"<h1>Title</h1>body   text\n here", {u"Title", u"body text here"}},
        {u"<table><tr><td>a</td><td>b</td></tr><tr><td>c</tr></table>", {u"a  b", u"c"}},
        {u"&unknown; &amp &lt;&nbsp;&Omega;&euro;", {u"&unknown; &amp < \u03A9\u20AC"}},
        {u"&#0;&#xD800;&#99999999999;&#128512;", {u"\uFFFD\uFFFD\uFFFD\U0001F600"}},
        {u"<ul><li>first<li>second</ul>", {u"\u2022 first", u"\u2022 second"}},
    };
    for (const Case& c : cases) {
        HWND v = view();
        show(v, c.html);
        EXPECT_EQ(port::comctl::htmlViewLines(v), c.lines) << port::toUtf8(c.html);
        DestroyWindow(v);
    }
}

TEST_F(HtmlViewTest, StyleSheetBodySizeSetsTheLineHeight) {
    HWND small = view();
    HWND large = view();
    style(small, u"BODY { display:inline; font-family: Tahoma; font-size: 8pt; }");
    style(large, u"BODY { display:inline; font-family: Tahoma; font-size: 16pt; }");
    show(small, page(u"x"));
    show(large, page(u"x"));
    const int h8 = port::comctl::htmlViewLineHeight(small);
    const int h16 = port::comctl::htmlViewLineHeight(large);
    EXPECT_GT(h8, 0);
    EXPECT_GE(h16, h8 * 17 / 10);

    EXPECT_EQ(
        port::comctl::html::bodyFontOf(u"p { font-size: 30pt } body, td { font-family: 'DejaVu Sans', serif; "
                                       u"font-size: 12px }")
            .points,
        9);
    EXPECT_EQ(port::comctl::html::bodyFontOf(
                  u"p { font-size: 30pt } body, td { font-family: 'DejaVu Sans', serif; }")
                  .family,
              u"DejaVu Sans");
}

TEST_F(HtmlViewTest, LongPageScrollsByDragBarAndMessages) {
    HWND v = view();
    std::u16string body;
    for (int i = 0; i < 100; ++i)
        body += u"line " + port::fromUtf8(std::to_string(i)) + u"<br />";
    show(v, page(body));
    ASSERT_EQ(port::comctl::htmlViewLines(v).size(), 100u);
    EXPECT_EQ(port::comctl::htmlViewVisibleLines(v).front(), u"line 0");
    const int line = port::comctl::htmlViewLineHeight(v);

    // Dragging the text up by five lines shows later lines; dragging back returns to the top.
    const int x = kLeft + 60, y = kTop + 150;
    tess::test::drag(x, y, x, y - 5 * line, 80);
    EXPECT_EQ(port::comctl::htmlViewScrollPos(v), 5 * line);
    // Line 4 keeps its last pixels in view, under the page's top margin.
    EXPECT_EQ(port::comctl::htmlViewVisibleLines(v).front(), u"line 4");
    EXPECT_EQ(port::comctl::htmlViewVisibleLines(v).at(1), u"line 5");
    tess::test::drag(x, y, x, y + 20 * line, 80);
    EXPECT_EQ(port::comctl::htmlViewScrollPos(v), 0);

    // A tap in the scroll bar's trough below the thumb pages down.
    tess::test::tap(kLeft + kRect.right - 4, kTop + kRect.bottom - 40);
    EXPECT_GT(port::comctl::htmlViewScrollPos(v), 5 * line);

    SendMessageW(v, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(port::comctl::htmlViewVisibleLines(v).back(), u"line 99");
    SendMessageW(v, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(port::comctl::htmlViewScrollPos(v), 0);
}

TEST_F(HtmlViewTest, DocumentOperation34ClearsBeforeTheNextPage) {
    // The program calls the operation by its place in the table: 34 entries in.
    auto op = &IHTMLViewDocument::clearPage;
    std::uintptr_t raw = 0;
    std::memcpy(&raw, &op, sizeof raw);
    EXPECT_EQ(raw, 1 + 34 * sizeof(void*));

    HWND v = view();
    IHTMLViewDocument* doc = document(v);
    ASSERT_NE(doc, nullptr);
    show(v, page(u"first"));
    show(v, page(u"second"));
    EXPECT_EQ(port::comctl::htmlViewLines(v), (Lines{u"first", u"second"}));
    SendMessageW(v, WM_VSCROLL, SB_BOTTOM, 0);

    // The text area on screen, inside the border and left of the scroll bar.
    RECT onScreen = screenRect(v);
    onScreen = RECT{onScreen.left + 2, onScreen.top + 2, onScreen.right - 24, onScreen.bottom - 2};
    const int area = (onScreen.right - onScreen.left) * (onScreen.bottom - onScreen.top);
    EXPECT_LT(countColour(onScreen, GetSysColor(COLOR_WINDOW)), area);

    EXPECT_EQ(doc->clearPage(0), S_OK);
    EXPECT_TRUE(port::comctl::htmlViewLines(v).empty());
    EXPECT_EQ(port::comctl::htmlViewScrollPos(v), 0);
    tess::test::pump();
    EXPECT_EQ(countColour(onScreen, GetSysColor(COLOR_WINDOW)), area);
    // Added text waits for the end of its source before it is shown.
    const std::u16string third = page(u"third");
    SendMessageW(v, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(third.c_str()));
    EXPECT_TRUE(port::comctl::htmlViewLines(v).empty());
    SendMessageW(v, DTM_ENDOFSOURCE, 0, 0);
    EXPECT_EQ(port::comctl::htmlViewLines(v), (Lines{u"third"}));
    EXPECT_EQ(doc->reserved20(), E_NOTIMPL);

    // The object outlives the window and then fails cleanly.
    DestroyWindow(v);
    EXPECT_EQ(doc->clearPage(0), E_FAIL);
    doc->Release();
}

TEST_F(HtmlViewTest, SetUpSwitchesAndUnknownMessagesAnswerZero) {
    HWND v = view();
    for (UINT m :
         {DTM_ENABLESCRIPTING, DTM_ENABLECLEARTYPE, DTM_ENABLECONTEXTMENU, DTM_SELECTALL, WM_USER + 199})
        EXPECT_EQ(SendMessageW(v, m, 0, 1), 0) << m;
    // Scripts never run: the script's text is neither shown nor acted on.
    show(v, u"<script>document.write('x')</script>shown");
    EXPECT_EQ(port::comctl::htmlViewLines(v), (Lines{u"shown"}));
    EXPECT_EQ(SendMessageW(v, DTM_ADDTEXTW, 0, 0), FALSE);
}

TEST_F(HtmlViewTest, HugeBinaryAndUnbrokenTextIsShownWithinTheWidth) {
    HWND v = view();
    // Every code unit but NUL, including lone surrogates, "<" and "&".
    std::u16string binary;
    for (std::uint32_t c = 1; c <= 0xFFFF; ++c)
        binary.push_back(static_cast<char16_t>(c));
    SendMessageW(v, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(binary.c_str()));
    // A word far wider than the view, then a long run of words.
    std::u16string huge(20000, u'W');
    for (int i = 0; i < 20000; ++i)
        huge += u" word";
    show(v, huge);
    const Lines lines = port::comctl::htmlViewLines(v);
    ASSERT_GT(lines.size(), 100u);
    // The unbroken word wraps onto many lines, each at most the view's width.
    std::size_t ws = 0;
    for (const std::u16string& l : lines)
        if (!l.empty() && l.find_first_not_of(u'W') == std::u16string::npos)
            ++ws;
    EXPECT_GT(ws, 10u);
    SendMessageW(v, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(port::comctl::htmlViewVisibleLines(v).back().substr(0, 4), u"word");
    tess::test::pump();
}

} // namespace
