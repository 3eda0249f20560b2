// The edit control: selection, replacement and undo, keys and stylus, the clipboard, read-only text,
// notifications in the platform's order, long texts, the selection's colour and the dump.
#include "control_host.h"
#include "os/automation/dump.h"
#include "os/comctl/clipboard.h"

#include <string>

namespace {

using namespace tess::test;
using tess_test::ControlHost;

LRESULT send(HWND h, UINT m, WPARAM w = 0, LPARAM l = 0) {
    return SendMessageW(h, m, w, l);
}
LPARAM text(const WCHAR* t) {
    return reinterpret_cast<LPARAM>(t);
}
// Reads the selection both ways the message offers, through the two pointers and packed in the
// result, and checks that they agree. The packed form holds 16 bits a side, so this helper fits
// texts under 65536 characters; the long-text test does not use it.
std::pair<DWORD, DWORD> selection(HWND edit) {
    // 99 lies beyond the short texts selected here, so a control that leaves the pointers
    // unwritten shows up as a mismatch.
    DWORD start = 99, end = 99;
    const auto packed = static_cast<DWORD>(
        send(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end)));
    EXPECT_EQ(LOWORD(packed), start);
    EXPECT_EQ(HIWORD(packed), end);
    return {start, end};
}
// The row height of the stock system font, measured on a screen DC. The stylus test aims its taps
// with it, which holds as long as the control draws in that font.
int lineHeight() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The old font goes back in before the DC is released, so the DC is returned as it was lent.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return static_cast<int>(tm.tmHeight);
}

using Edit = ControlHost;

TEST_F(Edit, SelectionReplaceAndUndo) {
    HWND e = control(WC_EDIT, u"hello world", 0, RECT{10, 10, 200, 30});
    EXPECT_EQ(selection(e), std::make_pair(DWORD{0}, DWORD{0}));
    // -1 as the end means the end of the text: "hello world" has 11 characters, so this selects 6
    // to 11.
    send(e, EM_SETSEL, 6, -1);
    EXPECT_EQ(selection(e), std::make_pair(DWORD{6}, DWORD{11}));
    // A reversed range comes back ordered; -1 as the start drops the selection at the caret.
    send(e, EM_SETSEL, 5, 2);
    EXPECT_EQ(selection(e), std::make_pair(DWORD{2}, DWORD{5}));
    // The caret sits at the second value of the last EM_SETSEL, even when the range was reversed:
    // after (5, 2) it is at 2, so that is where the selection collapses.
    send(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(selection(e), std::make_pair(DWORD{2}, DWORD{2}));
    // Positions past the end are clamped to the length, here 11 for both.
    send(e, EM_SETSEL, 100, 200);
    EXPECT_EQ(selection(e), std::make_pair(DWORD{11}, DWORD{11}));

    send(e, EM_SETSEL, 6, 11);
    // TRUE makes the replacement undoable. The caret ends up behind the new text: 6 plus the 5
    // characters of "there" is 11.
    send(e, EM_REPLACESEL, TRUE, text(u"there"));
    EXPECT_EQ(textOf(e), u"hello there");
    EXPECT_EQ(selection(e), std::make_pair(DWORD{11}, DWORD{11}));
    EXPECT_TRUE(send(e, EM_CANUNDO));
    EXPECT_TRUE(send(e, EM_GETMODIFY));
    EXPECT_TRUE(send(e, EM_UNDO));
    EXPECT_EQ(textOf(e), u"hello world");
    // Undo selects the text it brought back, so "world" is selected again and not just reinserted.
    EXPECT_EQ(selection(e), std::make_pair(DWORD{6}, DWORD{11}));
    // Undo is one level that undoes itself.
    EXPECT_TRUE(send(e, WM_UNDO));
    EXPECT_EQ(textOf(e), u"hello there");

    send(e, EM_SETSEL, 0, 5);
    // FALSE also throws away the undo step still pending from above. That step holds positions in
    // a text that has now changed without being recorded.
    send(e, EM_REPLACESEL, FALSE, text(u"HELLO"));
    EXPECT_EQ(textOf(e), u"HELLO there");
    EXPECT_FALSE(send(e, EM_CANUNDO));
    EXPECT_FALSE(send(e, EM_UNDO));
    EXPECT_EQ(textOf(e), u"HELLO there");

    // WM_SETTEXT starts afresh: no undo, not modified, caret at the start.
    send(e, EM_REPLACESEL, TRUE, text(u"!"));
    // The "!" just inserted left an undo step, the modified flag and a moved caret, so the three
    // checks below can tell a reset from a state that was clean already.
    SetWindowTextW(e, u"new");
    EXPECT_FALSE(send(e, EM_CANUNDO));
    EXPECT_FALSE(send(e, EM_GETMODIFY));
    EXPECT_EQ(selection(e), std::make_pair(DWORD{0}, DWORD{0}));
    send(e, EM_EMPTYUNDOBUFFER);

    // Typed text is undone as one run.
    SetFocus(e);
    send(e, EM_SETSEL, 3, 3);
    type(u"abc");
    EXPECT_EQ(textOf(e), u"newabc");
    // A single undo takes back all three characters; undo per key would leave "newab".
    send(e, EM_UNDO);
    EXPECT_EQ(textOf(e), u"new");
}

TEST_F(Edit, KeysMoveExtendAndDelete) {
    HWND e = control(WC_EDIT, u"", 0, RECT{10, 10, 200, 30});
    SetFocus(e);
    type(u"abcd");
    // The second argument of key() extends the selection. The anchor stays at 4, where typing
    // ended, and the caret walks back to 2.
    key(VK_LEFT, true);
    key(VK_LEFT, true);
    EXPECT_EQ(selection(e), std::make_pair(DWORD{2}, DWORD{4}));
    // With a selection, Backspace removes the selection and not the character before it; otherwise
    // "a" would survive alone with "cd" or less.
    key(VK_BACK);
    EXPECT_EQ(textOf(e), u"ab");
    key(VK_HOME);
    key(VK_DELETE);
    EXPECT_EQ(textOf(e), u"b");
    key(VK_END, true);
    EXPECT_EQ(selection(e), std::make_pair(DWORD{0}, DWORD{1}));
    // Enter is no text in a single line.
    key(VK_END);
    // End has dropped the selection first, so an Enter wrongly taken as text would add to "b"
    // rather than replace it.
    key(VK_RETURN);
    EXPECT_EQ(textOf(e), u"b");
    // Without this flag a dialog keeps Enter for its default button.
    EXPECT_EQ(send(e, WM_GETDLGCODE) & DLGC_WANTALLKEYS, 0);
}

TEST_F(Edit, MultiLineTakesEnterAsALineBreakAndMovesByLines) {
    HWND e = control(WC_EDIT, u"", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, RECT{10, 10, 200, 120});
    EXPECT_NE(send(e, WM_GETDLGCODE) & DLGC_WANTALLKEYS, 0);
    SetFocus(e);
    type(u"one");
    key(VK_RETURN);
    type(u"two");
    EXPECT_EQ(textOf(e), u"one\r\ntwo");
    EXPECT_EQ(send(e, EM_GETLINECOUNT), 2);
    EXPECT_EQ(send(e, EM_LINEINDEX, 1), 5);
    EXPECT_EQ(send(e, EM_LINEINDEX, 2), -1);
    // EM_LINELENGTH takes a character position and not a line number: 6 lies inside "two", whose
    // length is 3.
    EXPECT_EQ(send(e, EM_LINELENGTH, 6), 3);
    EXPECT_EQ(send(e, EM_LINEFROMCHAR, 6), 1);
    // The caret was at 8, behind "two". Home goes to the start of its line, 5, and not to the
    // start of the text.
    key(VK_HOME);
    EXPECT_EQ(selection(e).first, 5u);
    // The line break moves and deletes as one unit.
    key(VK_LEFT);
    EXPECT_EQ(selection(e).first, 3u);
    key(VK_DELETE);
    EXPECT_EQ(textOf(e), u"onetwo");
    key(VK_BACK);
    EXPECT_EQ(textOf(e), u"ontwo");
    SetWindowTextW(e, u"line1\r\nline2\r\nline3");
    // Each line takes 7 positions with its break, so 8 is column 1 of the second line. Moving up
    // keeps the column and gives 1; two extended moves down then give 8 and 15.
    send(e, EM_SETSEL, 8, 8);
    key(VK_UP);
    EXPECT_EQ(selection(e).first, 1u);
    key(VK_DOWN, true);
    key(VK_DOWN, true);
    EXPECT_EQ(selection(e), std::make_pair(DWORD{1}, DWORD{15}));
}

TEST_F(Edit, CutCopyAndPasteGoThroughTheClipboard) {
    std::u16string desktop;
    // The second hook receives what the control copies. It refers to a local of this test, so it
    // has to be unset before the test returns; the later setDesktopHooks calls do that.
    port::clipboard::setDesktopHooks(nullptr, [&](std::u16string_view t) { desktop = t; });
    HWND e = control(WC_EDIT, u"alpha beta", 0, RECT{10, 10, 200, 30});
    send(e, EM_SETSEL, 0, 5);
    send(e, WM_COPY);
    EXPECT_EQ(port::clipboard::takeText(nullptr), std::optional<std::u16string>(u"alpha"));
    EXPECT_EQ(desktop, u"alpha");
    send(e, EM_SETSEL, 5, 10);
    send(e, WM_CUT);
    EXPECT_EQ(textOf(e), u"alpha");
    EXPECT_EQ(port::clipboard::takeText(nullptr), std::optional<std::u16string>(u" beta"));
    send(e, EM_SETSEL, 0, 0);
    send(e, WM_PASTE);
    EXPECT_EQ(textOf(e), u" betaalpha");
    // The paste is one undo step: all of " beta" goes at once.
    send(e, EM_UNDO);
    EXPECT_EQ(textOf(e), u"alpha");
    send(e, EM_SETSEL, 0, -1);
    send(e, WM_CLEAR);
    EXPECT_EQ(textOf(e), u"");

    // The desktop's text is what a paste takes; a single line keeps only the first line of it.
    port::clipboard::setDesktopHooks([] { return std::optional<std::u16string>(u"first\r\nsecond"); },
                                     nullptr);
    send(e, WM_PASTE);
    EXPECT_EQ(textOf(e), u"first");
    // Same clipboard text, but a multi-line control keeps the break and the second line.
    HWND multi = control(WC_EDIT, u"", ES_MULTILINE, RECT{10, 40, 200, 100}, 101);
    send(multi, WM_PASTE);
    EXPECT_EQ(textOf(multi), u"first\r\nsecond");
    port::clipboard::setDesktopHooks(nullptr, nullptr);

    // Another window holding the clipboard open is the only one that may close it.
    ASSERT_TRUE(OpenClipboard(host));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_TRUE(CloseClipboard());
    // The clipboard is closed by now, so a second close has nothing to act on and sets the error
    // checked next.
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
}

TEST_F(Edit, ReadOnlyRefusesTypingAndPasteButCopiesAndTakesReplacements) {
    // Gives WM_PASTE something to insert, and lets the check after WM_CUT show that a refused cut
    // leaves the clipboard alone too.
    ASSERT_TRUE(port::clipboard::putText(nullptr, u"pasted"));
    HWND e = control(WC_EDIT, u"fixed", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL,
                     RECT{10, 10, 200, 120});
    SetFocus(e);
    // Everything is selected, so any edit that slipped through would change or empty the text.
    send(e, EM_SETSEL, 0, -1);
    type(u"x");
    key(VK_BACK);
    key(VK_DELETE);
    key(VK_RETURN);
    send(e, WM_PASTE);
    send(e, WM_CUT);
    send(e, WM_CLEAR);
    EXPECT_EQ(textOf(e), u"fixed");
    EXPECT_EQ(port::clipboard::takeText(nullptr), std::optional<std::u16string>(u"pasted"));
    send(e, WM_COPY);
    EXPECT_EQ(port::clipboard::takeText(nullptr), std::optional<std::u16string>(u"fixed"));
    // Appending the way the program writes status lines: caret to the end, then a replacement.
    send(e, EM_SETSEL, 5, 5);
    send(e, EM_REPLACESEL, FALSE, text(u"\r\nstatus"));
    EXPECT_EQ(textOf(e), u"fixed\r\nstatus");
    // The message clears the style bit as well, so code that reads the window style sees the
    // change.
    EXPECT_TRUE(send(e, EM_SETREADONLY, FALSE));
    EXPECT_EQ(GetWindowLongW(e, GWL_STYLE) & static_cast<LONG>(ES_READONLY), 0);
    // The caret is still behind the appended text, so typing continues there.
    type(u"!");
    EXPECT_EQ(textOf(e), u"fixed\r\nstatus!");
}

TEST_F(Edit, NotificationsComeInThePlatformsOrder) {
    HWND single = control(WC_EDIT, u"", 0, RECT{10, 10, 200, 30});
    HWND multi = control(WC_EDIT, u"", ES_MULTILINE, RECT{10, 40, 200, 100}, 101);
    settle();
    SetFocus(single);
    type(u"a");
    EXPECT_EQ(commands(), (std::vector<WORD>{EN_SETFOCUS, EN_UPDATE, EN_CHANGE}));
    rec.clear();
    // WM_SETTEXT notifies a single-line control and not a multi-line one.
    SetWindowTextW(single, u"set");
    SetWindowTextW(multi, u"set");
    EXPECT_EQ(commands(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    rec.clear();
    // Unlike WM_SETTEXT, a replacement by message does notify from a multi-line control.
    send(multi, EM_REPLACESEL, FALSE, text(u"x"));
    EXPECT_EQ(commands(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    rec.clear();
    // An empty replacement of an empty selection changes nothing and says nothing.
    send(multi, EM_REPLACESEL, FALSE, text(u""));
    SetFocus(multi);
    EXPECT_EQ(commands(), (std::vector<WORD>{EN_KILLFOCUS, EN_SETFOCUS}));
    // The id in the low word and the window in lParam have to name the same control: 100 for the
    // first, which loses the focus, and 101 for the second.
    for (const auto& r : rec.recordsOf(WM_COMMAND))
        EXPECT_EQ(LOWORD(r.wParam), reinterpret_cast<HWND>(r.lParam) == single ? 100 : 101);
    rec.clear();

    // The limit cuts what the user adds, and says so; WM_SETTEXT is not limited.
    send(multi, EM_LIMITTEXT, 6);
    EXPECT_EQ(send(multi, EM_GETLIMITTEXT), 6);
    // The selected text is replaced by the first key, so all six places are free: "1" to "6" fit,
    // and the "7" is refused with one EN_MAXTEXT.
    send(multi, EM_SETSEL, 0, -1);
    type(u"1234567");
    EXPECT_EQ(textOf(multi), u"123456");
    const auto codes = commands();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 1);
    SetWindowTextW(multi, u"longer than six");
    EXPECT_EQ(textOf(multi), u"longer than six");
    // 0 asks for the largest limit, not for a limit of nothing.
    send(multi, EM_LIMITTEXT, 0);
    EXPECT_EQ(send(multi, EM_GETLIMITTEXT), static_cast<LRESULT>(0xFFFFFFFFLL));
    HWND fresh = control(WC_EDIT, u"", 0, RECT{10, 110, 200, 130}, 102);
    EXPECT_EQ(send(fresh, EM_GETLIMITTEXT), static_cast<LRESULT>(kEditDefaultLimit));
}

TEST_F(Edit, StylusPlacesTheCaretAndDragSelects) {
    HWND e = control(WC_EDIT, u"first line\r\nsecond", ES_MULTILINE, RECT{10, 10, 230, 120});
    settle();
    RECT r = screenRect(e);
    RECT text;
    // The text rectangle is relative to the control, so its offsets are added to the screen
    // rectangle for each tap. Adding h + h / 2 hits the middle of the second row.
    send(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    const int h = lineHeight();
    // A tap at the left of the second row puts the caret at that line's start and focuses the control.
    tap(r.left + text.left, r.top + text.top + h + h / 2);
    EXPECT_EQ(GetFocus(), e);
    // "first line" is 10 characters and its break 2, so the second line starts at 12.
    EXPECT_EQ(selection(e), std::make_pair(DWORD{12}, DWORD{12}));
    // A drag from there to the far right of the first row selects back to its end.
    drag(r.left + text.left, r.top + text.top + h + h / 2, r.left + text.right - 1, r.top + text.top + h / 2,
         80);
    // A point right of the first row's text means the end of that row, 10, before the break. The
    // selection is thus exactly the line break.
    EXPECT_EQ(selection(e), std::make_pair(DWORD{10}, DWORD{12}));
    // A capture kept after the pen lifts would send later taps to this control.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Edit, LongTextScrollsByLinesCaretAndScrollBar) {
    std::u16string big;
    for (int i = 0; i < 3000; ++i)
        big += u"<parm name=\"line" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\"/>\r\n";
    // A row is 22 characters with its break, 66000 in all. Positions near the end no longer fit in
    // 16 bits, which is the case this test is after.
    ASSERT_GT(big.size(), 65536u);
    HWND e = control(WC_EDIT, u"", ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
                     RECT{0, 0, 240, 200});
    SetWindowTextW(e, big.c_str());
    settle();
    // The text ends in a line break, so an empty line follows the 3000 filled ones.
    EXPECT_EQ(send(e, EM_GETLINECOUNT), 3001);
    EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
    EXPECT_TRUE(send(e, EM_LINESCROLL, 0, 10));
    EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 10);
    // The view never scrolls past the last page, nor before the first line.
    send(e, EM_LINESCROLL, 0, 100000);
    // The first line shown on the last page. It depends on the font height, so it is bounded
    // loosely here and used below as the expected position.
    const LRESULT last = send(e, EM_GETFIRSTVISIBLELINE);
    EXPECT_GT(last, 2900);
    EXPECT_LT(last, 3001);
    send(e, EM_LINESCROLL, 0, -100000);
    EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
    send(e, EM_SETSEL, static_cast<WPARAM>(big.size()), static_cast<LPARAM>(big.size()));
    // Setting the selection does not scroll; EM_SCROLLCARET has to follow for the caret to come
    // into view.
    EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
    send(e, EM_SCROLLCARET);
    EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), last);

    // The down arrow at the bottom of the vertical bar, then a tap in its trough above the thumb.
    send(e, EM_LINESCROLL, 0, -100000);
    RECT r = screenRect(e);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    const int hbar = GetSystemMetrics(SM_CYHSCROLL);
    // The arrow button is about as high as the bar is wide and sits above the horizontal bar,
    // hence hbar plus half of bar up from the bottom.
    tap(r.right - bar / 2 - 1, r.bottom - hbar - bar / 2 - 1);
    EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 1);
    // The recorder was not cleared in this test, so this also shows that setting the text and
    // EM_LINESCROLL sent no notifications.
    EXPECT_EQ(commands(), (std::vector<WORD>{EN_SETFOCUS, EN_VSCROLL}));
    send(e, EM_LINESCROLL, 0, 2000);
    // The view stands at 2001. Just below the top arrow is trough, as the thumb is far down, so
    // the tap goes back one page, which is less than 100 lines here.
    tap(r.right - bar / 2 - 1, r.top + bar + 2);
    EXPECT_LT(send(e, EM_GETFIRSTVISIBLELINE), 2000);
    EXPECT_GT(send(e, EM_GETFIRSTVISIBLELINE), 1900);
}

TEST_F(Edit, SelectionIsDrawnInTheHighlightColourWhileFocused) {
    HWND e = control(WC_EDIT, u"MMMMMMMM", 0, RECT{10, 10, 200, 40});
    HWND other = control(WC_EDIT, u"", 0, RECT{10, 50, 200, 80}, 101);
    SetFocus(e);
    send(e, EM_SETSEL, 0, -1);
    settle();
    RECT r = screenRect(e);
    const int highlighted = countColour(r, GetSysColor(COLOR_HIGHLIGHT));
    // A low bound of eight pixel columns, one per letter, since the glyphs themselves are drawn in
    // another colour and their widths depend on the font.
    EXPECT_GT(highlighted, 8 * lineHeight());
    // The rest of the control is the window colour.
    EXPECT_EQ(pixel(r.right - 2, r.bottom - 2), pixelOf(GetSysColor(COLOR_WINDOW)));
    // Without the focus the selection is hidden.
    SetFocus(other);
    settle();
    EXPECT_EQ(countColour(r, GetSysColor(COLOR_HIGHLIGHT)), 0);
}

TEST_F(Edit, ReadOnlyAndDisabledTextTakeTheStaticColours) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Stands in for the parent's answer to WM_CTLCOLORSTATIC; an empty result leaves other
    // messages to their usual handling.
    rec.watch(host, [red](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_CTLCOLORSTATIC)
            return std::nullopt;
        return reinterpret_cast<LRESULT>(red);
    });
    HWND editable = control(WC_EDIT, u"", 0, RECT{10, 10, 200, 30}, 1);
    HWND readOnly = control(WC_EDIT, u"", ES_READONLY, RECT{10, 40, 200, 60}, 2);
    HWND disabled = control(WC_EDIT, u"", WS_DISABLED, RECT{10, 70, 200, 90}, 3);
    settle();
    // The controls are 190 x 20 and hold no text, so the background has to fill them to the last
    // pixel.
    const int area = 190 * 20;
    EXPECT_EQ(countColour(screenRect(editable), GetSysColor(COLOR_WINDOW)), area);
    EXPECT_EQ(countColour(screenRect(readOnly), RGB(255, 0, 0)), area);
    EXPECT_EQ(countColour(screenRect(disabled), RGB(255, 0, 0)), area);
    // The controls go first, because they may still ask for the brush while they exist.
    DestroyWindow(editable);
    DestroyWindow(readOnly);
    DestroyWindow(disabled);
    DeleteObject(red);
}

TEST_F(Edit, DumpShowsTextAndSelection) {
    HWND e = control(WC_EDIT, u"dump me", ES_READONLY, RECT{10, 10, 200, 30});
    send(e, EM_SETSEL, 1, 3);
    port::automation::JsonWriter out(0);
    port::automation::dumpWindow(e, out);
    const std::string& json = out.text();
    // Looks for a fragment, so other parts of the dump may change, but the order of these fields
    // may not. The caret is 3, the end given to EM_SETSEL.
    EXPECT_NE(json.find(R"("content":{"text":"dump me","selection":[1,3],"caret":3,"readOnly":true)"),
              std::string::npos)
        << json;
}

TEST_F(Edit, BadInputFailsCleanly) {
    HWND e = control(WC_EDIT, u"abc", ES_MULTILINE, RECT{10, 10, 200, 60});
    // Filled beforehand, so the first check can tell that a size of 0 writes nothing, not even a
    // terminator.
    WCHAR buf[2] = {u'x', u'x'};
    EXPECT_EQ(send(e, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buf)), 0);
    EXPECT_EQ(buf[0], u'x');
    // The size includes the terminator: 2 leaves room for "a", and the result counts 1 without it.
    EXPECT_EQ(send(e, WM_GETTEXT, 2, reinterpret_cast<LPARAM>(buf)), 1);
    EXPECT_EQ(std::u16string(buf), u"a");
    EXPECT_EQ(send(e, WM_GETTEXT, 10, 0), 0);
    send(e, EM_REPLACESEL, TRUE, 0);
    EXPECT_EQ(textOf(e), u"abc");
    SetWindowTextW(e, nullptr);
    EXPECT_EQ(textOf(e), u"");
    EXPECT_EQ(send(e, EM_LINEINDEX, 5), -1);
    // As a WPARAM, -5 is a huge position far past the text.
    EXPECT_EQ(send(e, EM_LINELENGTH, static_cast<WPARAM>(-5)), 0);
    // Both pointers are null; the call just has to return.
    send(e, EM_GETSEL);
    DestroyWindow(e);
    // The handle is dead now, so sending to it yields 0 and reaches no control.
    EXPECT_EQ(send(e, EM_GETLINECOUNT), 0);
    EXPECT_EQ(send(e, EM_CANUNDO), 0);
}

} // namespace
