// The drop-down list combo box: lines and their data, bad indices, notifications only for the user's own
// changes, the pop-up list that closes on a tap outside, scrolling a long list, its looks and the dump.
#include "control_host.h"
#include "os/automation/dump.h"

#include <string>

namespace {

using namespace tess::test;
using tess_test::ControlHost;

// SendMessageW returns only once the box has handled the message, so results can be checked
// without pumping. Omitted arguments go as zero, which a message that takes a pointer sees as
// null.
LRESULT send(HWND h, UINT m, WPARAM w = 0, LPARAM l = 0) {
    return SendMessageW(h, m, w, l);
}
LPARAM text(const WCHAR* t) {
    return reinterpret_cast<LPARAM>(t);
}

// Each test builds its own box through makeBox, and `box` is null until then. The taps compute
// their points from the windows' current screen rectangles, so the list must be open before
// tapShownLine is called.
struct Combo : ControlHost {
    HWND box = nullptr;
    // `openHeight` is the height with the list dropped down. The closing settle() drops the
    // messages caused by the set-up, so that commands() starts out empty for the test.
    HWND makeBox(int lines, DWORD style = 0, int openHeight = 105) {
        box = control(WC_COMBOBOX, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | style,
                      RECT{10, 20, 230, 20 + openHeight}, 1009);
        for (int i = 0; i < lines; ++i) {
            std::u16string line = u"line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                  std::u16string(1, static_cast<char16_t>(u'0' + i / 26));
            // The returned index equals `i` only while lines are appended. In a sorted box "line
            // A1", the 27th line, would belong right after "line A0", so the CBS_SORT test starts
            // with no lines and adds its own.
            EXPECT_EQ(send(box, CB_ADDSTRING, 0, text(line.c_str())), i);
            EXPECT_NE(send(box, CB_SETITEMDATA, static_cast<WPARAM>(i), 1000 + i), CB_ERR);
        }
        settle();
        return box;
    }
    // The search goes by class alone, so it suits tests with a single combo box; with two, it
    // could return the other one's list.
    HWND listWindow() const { return FindWindowW(WC_COMBOLBOX, nullptr); }
    int itemHeight() const { return static_cast<int>(send(box, CB_GETITEMHEIGHT)); }
    // Taps line `index` of the open list, counted from its first shown line.
    void tapShownLine(int index) {
        RECT list = screenRect(listWindow());
        tap(list.left + 20, list.top + 1 + index * itemHeight() + itemHeight() / 2);
    }
    void tapBox() {
        RECT r = screenRect(box);
        tap(r.left + 20, (r.top + r.bottom) / 2);
    }
};

TEST_F(Combo, LinesKeepTheirDataAndBadIndicesFail) {
    makeBox(0);
    EXPECT_GE(send(box, CB_INITSTORAGE, 21, 70), 21);
    // The first line gets index 0, which also shows that CB_INITSTORAGE only reserved room and
    // added no lines.
    EXPECT_EQ(send(box, CB_ADDSTRING, 0, text(u"None")), 0);
    EXPECT_EQ(send(box, CB_ADDSTRING, 0, text(u"CM_WiFiEntries")), 1);
    EXPECT_EQ(send(box, CB_INSERTSTRING, 1, text(u"Between")), 1);
    // For CB_INSERTSTRING the index -1 means the end. The order is now None, Between,
    // CM_WiFiEntries, Last.
    EXPECT_EQ(send(box, CB_INSERTSTRING, static_cast<WPARAM>(-1), text(u"Last")), 3);
    EXPECT_EQ(send(box, CB_GETCOUNT), 4);
    EXPECT_EQ(send(box, CB_SETITEMDATA, 2, 42), TRUE);
    EXPECT_EQ(send(box, CB_GETITEMDATA, 2), 42);
    EXPECT_EQ(send(box, CB_GETITEMDATA, 0), 0);
    WCHAR buf[32];
    // The result is the length without the terminating null: 14 characters here.
    EXPECT_EQ(send(box, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buf)), 14);
    EXPECT_EQ(std::u16string(buf), u"CM_WiFiEntries");
    EXPECT_EQ(send(box, CB_GETLBTEXTLEN, 1), 7);
    // A start of -1 searches from the first line. The match ignores case but needs the whole text,
    // so the prefix in the next check finds nothing.
    EXPECT_EQ(send(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text(u"cm_wifientries")), 2);
    EXPECT_EQ(send(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text(u"CM_WiFi")), CB_ERR);

    EXPECT_EQ(send(box, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(send(box, CB_SETCURSEL, 2), 2);
    EXPECT_EQ(textOf(box), u"CM_WiFiEntries");
    // Lines inserted or deleted before the selection move it; deleting it clears it.
    send(box, CB_DELETESTRING, 0);
    EXPECT_EQ(send(box, CB_GETCURSEL), 1);
    // The data moved along with its line, from index 2 to 1, so the selection still names the same
    // line.
    EXPECT_EQ(send(box, CB_GETITEMDATA, 1), 42);
    // CB_DELETESTRING returns how many lines are left, here Between and Last.
    EXPECT_EQ(send(box, CB_DELETESTRING, 1), 2);
    EXPECT_EQ(send(box, CB_GETCURSEL), CB_ERR);

    // Two lines are left, so 2 is the first index past the end. Here -1 is as bad as any other
    // index, although inserting and searching give it a meaning.
    for (WPARAM bad : {WPARAM{2}, WPARAM{100}, static_cast<WPARAM>(-1), static_cast<WPARAM>(-7)}) {
        SCOPED_TRACE(static_cast<long long>(bad));
        EXPECT_EQ(send(box, CB_GETITEMDATA, bad), CB_ERR);
        EXPECT_EQ(send(box, CB_SETITEMDATA, bad, 5), CB_ERR);
        EXPECT_EQ(send(box, CB_GETLBTEXT, bad, reinterpret_cast<LPARAM>(buf)), CB_ERR);
        EXPECT_EQ(send(box, CB_GETLBTEXTLEN, bad), CB_ERR);
        EXPECT_EQ(send(box, CB_DELETESTRING, bad), CB_ERR);
    }
    // Null pointers fail or count as the empty text; none is followed.
    EXPECT_EQ(send(box, CB_GETLBTEXT, 0, 0), CB_ERR);
    EXPECT_EQ(send(box, CB_GETDROPPEDCONTROLRECT, 0, 0), CB_ERR);
    EXPECT_EQ(send(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), 0), CB_ERR);
    EXPECT_EQ(send(box, WM_GETTEXT, 10, 0), 0);
    // A null text adds an empty line at index 2, which the next two checks measure and remove
    // again.
    EXPECT_EQ(send(box, CB_ADDSTRING, 0, 0), 2);
    EXPECT_EQ(send(box, CB_GETLBTEXTLEN, 2), 0);
    EXPECT_EQ(send(box, CB_DELETESTRING, 2), 2);
    EXPECT_EQ(send(box, CB_INSERTSTRING, 3, text(u"beyond")), CB_ERR);
    // A bad index for CB_SETCURSEL fails and clears the selection.
    send(box, CB_SETCURSEL, 0);
    EXPECT_EQ(send(box, CB_SETCURSEL, 5), CB_ERR);
    EXPECT_EQ(send(box, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(send(box, CB_RESETCONTENT), CB_OKAY);
    EXPECT_EQ(send(box, CB_GETCOUNT), 0);
    EXPECT_EQ(textOf(box), u"");
    DestroyWindow(box);
    // Once the window is destroyed its handle is no longer valid, and SendMessageW itself returns
    // 0 instead of the box's CB_ERR.
    EXPECT_EQ(send(box, CB_GETCOUNT), 0);
}

// Looking up each text gives the place its line was sorted into: "delta" is added first but ends
// up at index 3.
TEST_F(Combo, SortedBoxesPlaceLinesWithoutCase) {
    makeBox(0, CBS_SORT);
    for (const WCHAR* line : {u"delta", u"Alpha", u"charlie", u"Bravo"})
        send(box, CB_ADDSTRING, 0, text(line));
    EXPECT_EQ(send(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text(u"alpha")), 0);
    EXPECT_EQ(send(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text(u"bravo")), 1);
    EXPECT_EQ(send(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text(u"charlie")), 2);
    EXPECT_EQ(send(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text(u"delta")), 3);
}

// The parts build on each other: each starts from the selection and the focus that the one before
// left, and rec.clear() separates their notifications. Moving a part changes the codes expected
// after it.
TEST_F(Combo, OnlyTheUsersChangesNotify) {
    makeBox(4);
    EXPECT_EQ(send(box, CB_SETCURSEL, 1), 1);
    send(box, CB_SETCURSEL, 3);
    EXPECT_EQ(commands(), std::vector<WORD>{});

    // The box keeps one line's height; the height it was given is the open height.
    EXPECT_LT(screenRect(box).bottom - screenRect(box).top, 40);
    RECT dropped{};
    send(box, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, 105);

    tapBox();
    EXPECT_TRUE(send(box, CB_GETDROPPEDSTATE));
    EXPECT_TRUE(IsWindowVisible(listWindow()));
    EXPECT_EQ(GetFocus(), box);
    // The first tap also gives the box the focus, hence CBN_SETFOCUS before CBN_DROPDOWN. Later
    // openings find it focused already and report only the drop-down.
    EXPECT_EQ(commands(), (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN}));
    rec.clear();
    // The open list lies below the box, over the screen.
    EXPECT_EQ(screenRect(listWindow()).top, screenRect(box).bottom);

    tapShownLine(2);
    EXPECT_FALSE(send(box, CB_GETDROPPEDSTATE));
    EXPECT_FALSE(IsWindowVisible(listWindow()));
    EXPECT_EQ(send(box, CB_GETCURSEL), 2);
    EXPECT_EQ(commands(), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    for (const auto& r : rec.recordsOf(WM_COMMAND)) {
        EXPECT_EQ(LOWORD(r.wParam), 1009);
        EXPECT_EQ(reinterpret_cast<HWND>(r.lParam), box);
    }
    rec.clear();

    // Choosing the line that is already selected is no change.
    tapBox();
    tapShownLine(2);
    EXPECT_EQ(commands(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}));
    rec.clear();

    // A tap outside closes the list without a change, and the tap goes nowhere else.
    tapBox();
    rec.clear();
    // The box's top is at screen y 46 (the host's 26 plus 20) and its dropped rectangle is 105
    // high, ending at 151, so y 300 misses both box and list.
    tap(120, 300);
    EXPECT_FALSE(send(box, CB_GETDROPPEDSTATE));
    EXPECT_EQ(send(box, CB_GETCURSEL), 2);
    EXPECT_EQ(commands(), (std::vector<WORD>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(rec.count(WM_LBUTTONDOWN), 0u);
    rec.clear();

    // Keys on the closed box step the selection and notify; at the ends nothing changes.
    key(VK_DOWN);
    EXPECT_EQ(send(box, CB_GETCURSEL), 3);
    key(VK_DOWN);
    key(VK_UP);
    EXPECT_EQ(send(box, CB_GETCURSEL), 2);
    // Three keys give two notifications: 2 to 3, then no move at the last line, then 3 to 2.
    EXPECT_EQ(commands(), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE}));
    rec.clear();
    key(VK_HOME);
    key(VK_UP);
    EXPECT_EQ(send(box, CB_GETCURSEL), 0);
    EXPECT_EQ(commands(), (std::vector<WORD>{CBN_SELCHANGE}));
    rec.clear();

    // CB_SHOWDROPDOWN opens and closes without choosing; Escape in the open list cancels.
    send(box, CB_SHOWDROPDOWN, TRUE);
    key(VK_DOWN);
    key(VK_ESCAPE);
    EXPECT_EQ(send(box, CB_GETCURSEL), 0);
    send(box, CB_SHOWDROPDOWN, TRUE);
    key(VK_DOWN);
    key(VK_RETURN);
    EXPECT_EQ(send(box, CB_GETCURSEL), 1);
    EXPECT_EQ(commands(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_DROPDOWN,
                                             CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
}

TEST_F(Combo, DraggingFromTheBoxOntoALineChoosesIt) {
    makeBox(4);
    RECT r = screenRect(box);
    press(r.left + 20, (r.top + r.bottom) / 2);
    EXPECT_TRUE(send(box, CB_GETDROPPEDSTATE));
    RECT list = screenRect(listWindow());
    const int y = list.top + 1 + 3 * itemHeight() + itemHeight() / 2;
    move(list.left + 20, y);
    release(list.left + 20, y);
    EXPECT_FALSE(send(box, CB_GETDROPPEDSTATE));
    EXPECT_EQ(send(box, CB_GETCURSEL), 3);
}

TEST_F(Combo, ALongListScrollsAndStaysOnTheScreen) {
    // Opened from the box's top at 46, a height of 320 would reach y 366, so the list has to
    // respect the screen's bottom edge.
    makeBox(40, 0, 320);
    tapBox();
    RECT list = screenRect(listWindow());
    EXPECT_LE(list.bottom, GetSystemMetrics(SM_CYSCREEN));
    const int shown = static_cast<int>(list.bottom - list.top) / itemHeight();
    // If all 40 lines were shown there would be nothing to scroll, and the steps below would mean
    // nothing.
    ASSERT_LT(shown, 40);
    // The down arrow of the list's scroll bar shows the next line; the last line can then be chosen by
    // dragging the thumb to the bottom.
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // This aims at the middle of the arrow button in the bottom right corner, one pixel in from
    // the border. With a bar 13 wide that is list.right - 7, list.bottom - 7.
    tap(list.right - 1 - bar / 2, list.bottom - 1 - bar / 2);
    EXPECT_TRUE(send(box, CB_GETDROPPEDSTATE));
    tapShownLine(0);
    EXPECT_EQ(send(box, CB_GETCURSEL), 1);

    tapBox();
    list = screenRect(listWindow());
    // The drag starts below the border and the up arrow, two pixels further down to take hold of
    // the thumb, and ends at the list's bottom.
    drag(list.right - 1 - bar / 2, list.top + 1 + bar + 2, list.right - 1 - bar / 2, list.bottom - 1, 50);
    EXPECT_TRUE(send(box, CB_GETDROPPEDSTATE));
    tapShownLine(shown - 1);
    EXPECT_EQ(send(box, CB_GETCURSEL), 39);
    EXPECT_EQ(send(box, CB_GETITEMDATA, 39), 1039);
}

TEST_F(Combo, FocusedSelectionAndOpenLineAreHighlighted) {
    makeBox(4);
    send(box, CB_SETCURSEL, 1);
    settle();
    RECT r = screenRect(box);
    EXPECT_EQ(countColour(r, GetSysColor(COLOR_HIGHLIGHT)), 0);
    SetFocus(box);
    settle();
    // Only a lower bound is checked, since the text drawn over the highlight takes an amount of
    // pixels that depends on the font.
    EXPECT_GT(countColour(r, GetSysColor(COLOR_HIGHLIGHT)), 100);
    send(box, CB_SHOWDROPDOWN, TRUE);
    settle();
    RECT list = screenRect(listWindow());
    RECT second{list.left + 1, list.top + 1 + itemHeight(), list.right - 1, list.top + 1 + 2 * itemHeight()};
    RECT first{list.left + 1, list.top + 1, list.right - 1, list.top + 1 + itemHeight()};
    EXPECT_GT(countColour(second, GetSysColor(COLOR_HIGHLIGHT)),
              (second.right - second.left) * itemHeight() / 2);
    EXPECT_EQ(countColour(first, GetSysColor(COLOR_HIGHLIGHT)), 0);
    EXPECT_GT(countColour(first, GetSysColor(COLOR_WINDOW)), (first.right - first.left) * itemHeight() / 2);
    send(box, CB_SHOWDROPDOWN, FALSE);
}

TEST_F(Combo, DumpShowsLinesSelectionAndDroppedState) {
    makeBox(2);
    send(box, CB_SETCURSEL, 1);
    send(box, CB_SHOWDROPDOWN, TRUE);
    port::automation::JsonWriter out(0);
    port::automation::dumpWindow(box, out);
    EXPECT_NE(out.text().find(R"("content":{"lines":["line A0","line B0"],"selection":1,"dropped":true})"),
              std::string::npos)
        << out.text();
    send(box, CB_SHOWDROPDOWN, FALSE);
}

TEST_F(Combo, DestroyingTheOpenBoxTakesItsListAlong) {
    makeBox(3);
    send(box, CB_SHOWDROPDOWN, TRUE);
    HWND list = listWindow();
    ASSERT_NE(list, nullptr);
    // The open list holds the mouse capture, so destroying the box must release that too, not just
    // remove the list's window.
    EXPECT_EQ(GetCapture(), list);
    DestroyWindow(box);
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(GetCapture(), nullptr);
    // Nothing is checked after this tap; it sends input once more now that the former capture
    // window is gone.
    tap(100, 100);
}

} // namespace
