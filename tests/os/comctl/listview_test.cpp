// The list view: custom drawing (stages, items, answers and the colours they leave on screen), selection and
// focus with their notifications, stylus taps and keys, item rectangles and scrolling, the report view's
// columns, subclassing, the dump, and bad input.
#include "os/automation/dump.h"
#include "os/comctl/imagelist.h"
#include "os/comctl/listview.h"
#include "os/gdi/gdi.h"
#include "os/user/dialog.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tess::test;

// Red and green sit 55 below white, far outside the tolerance of near(), so a pixel check can tell
// this colour from the list's white background.
constexpr COLORREF kLightBlue = RGB(200, 200, 255);
constexpr int kListId = 1000;

// An item of -1 has two sources: the handler in SetUp does not read an index for that code, or the
// notification itself names no item, as a click on empty space does.
struct Note {
    UINT code;
    int item;
    bool operator==(const Note&) const = default;
};

// gtest prints mismatched notes through this operator. The common-control codes are negative
// numbers stored in an unsigned field, so the cast shows LVN_ITEMCHANGED as -101 instead of a
// value above four billion.
std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << static_cast<int>(n.code) << "/" << n.item;
}

// Channels of a screen pixel within a small tolerance of a colour (the screen keeps 565 precision).
bool near(COLORREF got, COLORREF want) {
    // A 565 screen keeps five bits of red and blue, which makes steps of about 8: a red of 200 can
    // read back as 206. The bound is inclusive and applies to each channel separately.
    auto close = [](int a, int b) { return std::abs(a - b) <= 8; };
    return close(GetRValue(got), GetRValue(want)) && close(GetGValue(got), GetGValue(want)) &&
           close(GetBValue(got), GetBValue(want));
}

// SetUp makes the parent window, and each test then calls make() for the list. The list's
// notifications arrive at the parent's handler, which first records them in notes and then asks
// onNotify for the answer.
struct ListView : ::testing::Test {
    MessageRecorder rec;
    HWND parent = nullptr;
    HWND list = nullptr;
    // Answers the list's notifications; by default every notification gets 0.
    std::function<LRESULT(NMHDR*)> onNotify;
    // Notes are appended before onNotify runs, so a change that the answer refuses is still
    // recorded. Nothing clears them between steps except repaint() and the tests themselves.
    std::vector<Note> notes;

    void SetUp() override {
        ASSERT_TRUE(port::comctl::registerListViewClass());
        const std::u16string cls =
            rec.registerClass([this](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
                // Other messages get no answer from this handler. WM_NOTIFY is sent, not posted,
                // so the list waits for the value returned here and acts on it.
                if (m != WM_NOTIFY)
                    return std::nullopt;
                auto* hdr = reinterpret_cast<NMHDR*>(l);
                int item = -1;
                // These three codes carry a structure that has iItem right after the header. For
                // NM_RETURN and others the pointer may lead to a bare NMHDR, so reading iItem
                // there would run past its end.
                if (hdr->code == LVN_ITEMCHANGING || hdr->code == LVN_ITEMCHANGED || hdr->code == NM_CLICK)
                    item = reinterpret_cast<NMLISTVIEW*>(l)->iItem;
                // Painting and focus changes depend on when windows are shown and activated.
                // Leaving them out lets tests compare the whole note list exactly.
                if (hdr->code != NM_CUSTOMDRAW && hdr->code != NM_SETFOCUS && hdr->code != NM_KILLFOCUS)
                    notes.push_back({hdr->code, item});
                return onNotify ? onNotify(hdr) : 0;
            });
        parent = CreateWindowExW(0, cls.c_str(), u"", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override {
        // Destroying the parent also destroys the list, its child. The pump comes afterwards so
        // that messages left by the destruction are handled before the next test starts.
        DestroyWindow(parent);
        pump();
    }

    // The default size equals the parent's, so the list covers it. The handle in list is
    // overwritten without destroying the former control, so a test that calls this in a loop must
    // destroy the list at the end of each round.
    HWND make(DWORD style, int w = 240, int h = 268) {
        list =
            CreateWindowExW(0, WC_LISTVIEW, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, w, h, parent,
                            reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kListId)), nullptr, nullptr);
        return list;
    }
    // The default position lies far past the end, and the control turns such an index into an
    // append. The result is the index the item really got, or -1 on failure.
    int insert(const std::u16string& text, LPARAM data = 0, int at = 1 << 20) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = at;
        item.pszText = const_cast<LPWSTR>(text.c_str());
        item.lParam = data;
        return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    }
    // Item i gets the text "Item " plus a letter and the data value 100 + i, so item 1 is "Item B"
    // with 101. Several tests rely on both, and on the items being appended in order.
    void fill(int n) {
        for (int i = 0; i < n; ++i)
            insert(u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i)), 100 + i);
    }
    // Only the bits in mask can change, so focus can be moved without touching the selection. An
    // index of -1 addresses every item at once. The result is FALSE when the parent refuses the
    // change.
    BOOL setState(int index, UINT state, UINT mask) {
        LVITEMW item{};
        item.state = state;
        item.stateMask = mask;
        return static_cast<BOOL>(SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                                              reinterpret_cast<LPARAM>(&item)));
    }
    // The search begins after start, so -1 covers the whole list and passing the last hit
    // continues from there. With several flags an item must satisfy all of them. The result is -1
    // when nothing matches.
    int next(int start, UINT flags) {
        return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
    }
    // The message reads the wanted part from the left field and then overwrites the rectangle, so
    // the part has to be stored there before the call. The result is in client coordinates and
    // shifts when the list scrolls, so fetch it again after scrolling.
    RECT rectOf(int index, LONG part) {
        RECT r{part, 0, 0, 0};
        EXPECT_TRUE(
            SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    // The stylus helpers work in screen coordinates while item rectangles are relative to the
    // list, so every tap or drag point passes through here.
    POINT screen(POINT p) {
        ClientToScreen(list, &p);
        return p;
    }
    POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // This reads what is on the screen at this moment and does not cause painting. Call repaint()
    // or pump() first, or the pixel may show an earlier state.
    COLORREF pixel(int x, int y) {
        HDC dc = GetDC(list);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(list, dc);
        return c;
    }
    // Erasing is requested along with painting, so nothing from an earlier pass can remain under
    // the new one. The notes are dropped first, which leaves only those produced by the repaint.
    void repaint() {
        notes.clear();
        InvalidateRect(list, nullptr, TRUE);
        pump();
    }
};

struct Stage {
    DWORD stage;
    DWORD_PTR item;
    UINT state;
    bool operator==(const Stage&) const = default;
};

// The stream is switched back to decimal after the stage, otherwise the item, the state and
// whatever is printed next would come out in hexadecimal.
std::ostream& operator<<(std::ostream& os, const Stage& s) {
    return os << std::hex << "{0x" << s.stage << ", " << std::dec << s.item << ", " << s.state << "}";
}

// The icon list's answers: item notifications, a light-blue text background, post-paint for every item.
LRESULT iconListAnswer(NMLVCUSTOMDRAW* cd) {
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        cd->clrTextBk = kLightBlue;
        return CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT:
        // The item's default drawing is already done at this stage, so skipping it here does not
        // remove the label. The caller's pixel checks confirm that.
        return CDRF_SKIPDEFAULT;
    default:
        return 0;
    }
}

TEST_F(ListView, CustomDrawStagesAndTheTextBackgroundTheyAskFor) {
    make(LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    fill(3);
    setState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The list gets the focus so that its selected label is drawn in the active selection colour
    // that is checked below.
    SetFocus(list);
    std::vector<Stage> stages;
    std::vector<HDC> dcs;
    onNotify = [&](NMHDR* h) -> LRESULT {
        if (h->code != NM_CUSTOMDRAW || h->hwndFrom != list)
            return 0;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
        stages.push_back({cd->nmcd.dwDrawStage, cd->nmcd.dwItemSpec, cd->nmcd.uItemState});
        dcs.push_back(cd->nmcd.hdc);
        // The item bit is part of both the pre-paint and post-paint codes for items but not of the
        // whole-control stages, whose item number and rectangle describe no item.
        if (cd->nmcd.dwDrawStage & CDDS_ITEM) {
            // The rectangle is requested from inside the paint notification, so the control has to
            // answer queries while it is painting. The rectangle it reports must equal the item's
            // full bounds.
            RECT bounds = rectOf(static_cast<int>(cd->nmcd.dwItemSpec), LVIR_BOUNDS);
            EXPECT_TRUE(EqualRect(&bounds, &cd->nmcd.rc));
            EXPECT_EQ(cd->nmcd.lItemlParam, static_cast<LPARAM>(100 + cd->nmcd.dwItemSpec));
        }
        return iconListAnswer(cd);
    };
    repaint();
    // An item's post-paint call comes before the next item's pre-paint call; the two stages are
    // not gathered into separate passes. Item 0 reports the same state bits in both calls.
    const std::vector<Stage> expected{
        {CDDS_PREPAINT, 0, 0},
        {CDDS_ITEMPREPAINT, 0, CDIS_SELECTED | CDIS_FOCUS},
        {CDDS_ITEMPOSTPAINT, 0, CDIS_SELECTED | CDIS_FOCUS},
        {CDDS_ITEMPREPAINT, 1, 0},
        {CDDS_ITEMPOSTPAINT, 1, 0},
        {CDDS_ITEMPREPAINT, 2, 0},
        {CDDS_ITEMPOSTPAINT, 2, 0},
    };
    EXPECT_EQ(stages, expected);
    // One paint pass has to hand the same device context to every stage, so that the owner's
    // drawing and the control's land on the same surface.
    for (HDC dc : dcs)
        EXPECT_EQ(dc, dcs.front());
    // An unselected label shows the owner's colour; the selected one shows the selection instead.
    const RECT label1 = rectOf(1, LVIR_LABEL);
    EXPECT_TRUE(near(pixel(label1.left + 1, label1.top + 1), kLightBlue));
    const RECT label0 = rectOf(0, LVIR_LABEL);
    EXPECT_TRUE(near(pixel(label0.left + 3, label0.top + 1), GetSysColor(COLOR_HIGHLIGHT)));
    // Outside the labels the background stays white.
    const RECT icon1 = rectOf(1, LVIR_ICON);
    EXPECT_TRUE(near(pixel(icon1.left + 1, icon1.top + 1), RGB(255, 255, 255)));
}

TEST_F(ListView, AnswersDecideWhatIsDrawnAndWhichStagesFollow) {
    make(LVS_ICON);
    fill(2);
    // The pre field answers the whole-control stage and item answers each item's pre-paint stage.
    // The list has two items, so an item stage that is asked for appears twice in stages.
    struct Case {
        const char* name;
        LRESULT pre;
        LRESULT item;
        std::vector<DWORD> stages;
        bool labelPainted;
    };
    // Skipping an item's drawing does not cancel the post-paint call it also asked for, as the
    // fourth case shows. Skipping at the control's own pre-paint stage is stronger: in the last
    // case item notifications are requested too, yet no item stage follows.
    const std::vector<Case> cases{
        {"nothing asked", 0, 0, {CDDS_PREPAINT}, true},
        {"post-paint asked", CDRF_NOTIFYPOSTPAINT, 0, {CDDS_PREPAINT, CDDS_POSTPAINT}, true},
        {"items skipped",
         CDRF_NOTIFYITEMDRAW,
         CDRF_SKIPDEFAULT,
         {CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPREPAINT},
         false},
        {"skipped with post-paint",
         CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT,
         CDRF_SKIPDEFAULT | CDRF_NOTIFYPOSTPAINT,
         {CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPOSTPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPOSTPAINT,
          CDDS_POSTPAINT},
         false},
        {"everything skipped", CDRF_SKIPDEFAULT | CDRF_NOTIFYITEMDRAW, 0, {CDDS_PREPAINT}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DWORD> stages;
        // The lambda refers to this round's case and stage list, so it is replaced in each round
        // before anything is painted.
        onNotify = [&](NMHDR* h) -> LRESULT {
            if (h->code != NM_CUSTOMDRAW)
                return 0;
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
            stages.push_back(cd->nmcd.dwDrawStage);
            if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
                return c.pre;
            if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                cd->clrTextBk = kLightBlue;
                return c.item;
            }
            return 0;
        };
        repaint();
        EXPECT_EQ(stages, c.stages);
        // Without item notifications the label has the control's own (white) text background.
        const RECT label = rectOf(1, LVIR_LABEL);
        const COLORREF want =
            c.labelPainted && (c.pre & CDRF_NOTIFYITEMDRAW) ? kLightBlue : RGB(255, 255, 255);
        EXPECT_TRUE(near(pixel(label.left + 1, label.top + 1), want));
        if (!c.labelPainted) {
            EXPECT_TRUE(near(pixel(label.left + 1, label.top + 1), RGB(255, 255, 255)));
            EXPECT_TRUE(near(pixel(centre(label).x, centre(label).y), RGB(255, 255, 255)));
        }
    }
}

// Post-paint drawing has to be the last thing to touch its pixels. Neither the rest of that item's
// painting nor the next item's may cover it.
TEST_F(ListView, PostPaintDrawingStaysOnScreen) {
    make(LVS_ICON);
    fill(2);
    onNotify = [&](NMHDR* h) -> LRESULT {
        if (h->code != NM_CUSTOMDRAW)
            return 0;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
            return CDRF_NOTIFYITEMDRAW;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
            return CDRF_NOTIFYPOSTPAINT;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT) {
            // A frame above the label, as the icon list draws for its selected item.
            RECT label{LVIR_LABEL, 0, 0, 0};
            SendMessageW(list, LVM_GETITEMRECT, cd->nmcd.dwItemSpec, reinterpret_cast<LPARAM>(&label));
            // The band is one pixel high, as wide as the label, and lies on the top edge of the
            // item's bounds, above the icon. The checks after the repaint read its leftmost pixel,
            // which would otherwise be white.
            RECT band{label.left, cd->nmcd.rc.top, label.right, cd->nmcd.rc.top + 1};
            HBRUSH brush = CreateSolidBrush(kLightBlue);
            FillRect(cd->nmcd.hdc, &band, brush);
            DeleteObject(brush);
        }
        return 0;
    };
    repaint();
    for (int i = 0; i < 2; ++i) {
        const RECT label = rectOf(i, LVIR_LABEL);
        const RECT bounds = rectOf(i, LVIR_BOUNDS);
        EXPECT_TRUE(near(pixel(label.left, bounds.top), kLightBlue)) << i;
    }
}

// The click must come last, so that a parent handling NM_CLICK and asking for the selection finds
// the new item rather than the old one.
TEST_F(ListView, TapSelectsAndReportsTheHitItemAfterTheStateChanges) {
    make(LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    fill(3);
    setState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    pump();
    notes.clear();
    POINT p = screen(centre(rectOf(1, LVIR_ICON)));
    tap(p.x, p.y);
    // The item losing the selection reports its full changing and changed pair before the new item
    // starts. Selection and focus move together, so each item sends one pair and not one per bit.
    const std::vector<Note> expected{{LVN_ITEMCHANGING, 0},
                                     {LVN_ITEMCHANGED, 0},
                                     {LVN_ITEMCHANGING, 1},
                                     {LVN_ITEMCHANGED, 1},
                                     {NM_CLICK, 1}};
    EXPECT_EQ(notes, expected);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(next(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(next(-1, LVNI_FOCUSED), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED | LVIS_FOCUSED), 0);

    // Empty space: the selection goes, the focus stays, and the click names no item.
    advance(1000);
    notes.clear();
    RECT client{};
    GetClientRect(list, &client);
    // Three icons do not reach the bottom right corner of a list this size, so the point hits no
    // item.
    p = screen(POINT{client.right - 2, client.bottom - 2});
    tap(p.x, p.y);
    const std::vector<Note> empty{{LVN_ITEMCHANGING, 1}, {LVN_ITEMCHANGED, 1}, {NM_CLICK, -1}};
    EXPECT_EQ(notes, empty);
    EXPECT_EQ(next(-1, LVNI_SELECTED), -1);
    EXPECT_EQ(next(-1, LVNI_FOCUSED), 1);
}

// TRUE in answer to LVN_ITEMCHANGING vetoes the change. The call then returns FALSE, no
// LVN_ITEMCHANGED follows and the selection stays empty.
TEST_F(ListView, RefusedChangeKeepsTheState) {
    make(LVS_ICON | LVS_SINGLESEL);
    fill(2);
    onNotify = [](NMHDR* h) -> LRESULT { return h->code == LVN_ITEMCHANGING ? TRUE : 0; };
    EXPECT_FALSE(setState(1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(next(-1, LVNI_SELECTED), -1);
    // The notes were not cleared after fill(), so both insertions are listed. They show -1 because
    // the handler in SetUp does not read the index for that code.
    const std::vector<Note> expected{{LVN_INSERTITEM, -1}, {LVN_INSERTITEM, -1}, {LVN_ITEMCHANGING, 1}};
    EXPECT_EQ(notes, expected);
}

TEST_F(ListView, NextItemFollowsSelectionAndFocus) {
    for (DWORD single : {LVS_SINGLESEL, 0u}) {
        SCOPED_TRACE(single ? "single selection" : "multiple selection");
        make(LVS_ICON | single);
        fill(5);
        EXPECT_EQ(next(-1, LVNI_SELECTED), -1);
        EXPECT_EQ(next(-1, LVNI_ALL), 0);
        EXPECT_EQ(next(3, LVNI_ALL), 4);
        EXPECT_EQ(next(4, LVNI_ALL), -1);
        setState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        setState(3, LVIS_SELECTED, LVIS_SELECTED);
        // With single selection item 3 took the selection from item 1, which keeps the focus.
        EXPECT_EQ(next(-1, LVNI_FOCUSED | LVNI_SELECTED), single ? -1 : 1);
        EXPECT_EQ(next(-1, LVNI_FOCUSED), 1);
        EXPECT_EQ(next(-1, LVNI_SELECTED), single ? 3 : 1);
        EXPECT_EQ(next(1, LVNI_SELECTED), 3);
        EXPECT_EQ(next(3, LVNI_SELECTED), -1);
        EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), single ? 1 : 2);
        // The focus is one item's only.
        setState(4, LVIS_FOCUSED, LVIS_FOCUSED);
        EXPECT_EQ(next(-1, LVNI_FOCUSED), 4);
        EXPECT_EQ(next(4, LVNI_FOCUSED), -1);
        // Deleting an item moves the later ones up.
        EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 0, 0));
        EXPECT_EQ(next(-1, LVNI_FOCUSED), 3);
        DestroyWindow(list);
    }
}

TEST_F(ListView, KeysReachTheParentBeforeTheFocusMoves) {
    make(LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    fill(7);
    setState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SetFocus(list);
    pump();
    // The row length depends on the control's spacing, so it is measured by counting the leading
    // items whose top equals that of item 0. The limit of 7 keeps the loop from asking for an item
    // that does not exist.
    const int perRow = [&] {
        const RECT first = rectOf(0, LVIR_BOUNDS);
        int n = 1;
        while (n < 7 && rectOf(n, LVIR_BOUNDS).top == first.top)
            ++n;
        return n;
    }();
    // There must be a second item in the row for the right key and a second row for the down key,
    // otherwise the moves below would prove nothing.
    ASSERT_GT(perRow, 1);
    ASSERT_LT(perRow, 7);
    std::vector<std::pair<WORD, int>> seen;
    onNotify = [&](NMHDR* h) -> LRESULT {
        if (h->code == LVN_KEYDOWN)
            seen.emplace_back(reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey, next(-1, LVNI_FOCUSED));
        return 0;
    };
    key(VK_RIGHT);
    EXPECT_EQ(next(-1, LVNI_FOCUSED | LVNI_SELECTED), 1);
    key(VK_DOWN);
    EXPECT_EQ(next(-1, LVNI_FOCUSED | LVNI_SELECTED), 1 + perRow);
    key(VK_LEFT);
    EXPECT_EQ(next(-1, LVNI_FOCUSED | LVNI_SELECTED), perRow);
    key(VK_UP);
    EXPECT_EQ(next(-1, LVNI_FOCUSED | LVNI_SELECTED), 0);
    key(VK_UP); // the top row: nothing above
    EXPECT_EQ(next(-1, LVNI_FOCUSED | LVNI_SELECTED), 0);
    // With three icons in a row the focus goes 0, 1, 4, 3, 0 and stays at 0, so the keys are
    // reported with 0, 1, 4, 3 and 0. The last key moves nothing but is still reported.
    const std::vector<std::pair<WORD, int>> expected{
        {VK_RIGHT, 0}, {VK_DOWN, 1}, {VK_LEFT, 1 + perRow}, {VK_UP, perRow}, {VK_UP, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);

    // Enter passes the dialog manager of the list's owner and reaches the list.
    notes.clear();
    // A dialog manager would normally turn Enter into a press of the default button. The key-down
    // note followed by NM_RETURN shows that the list got the key instead.
    MSG enterKey{list, WM_KEYDOWN, VK_RETURN, 1, 0, POINT{0, 0}};
    EXPECT_TRUE(IsDialogMessageW(parent, &enterKey));
    const std::vector<Note> enter{{LVN_KEYDOWN, -1}, {NM_RETURN, -1}};
    EXPECT_EQ(notes, enter);
}

TEST_F(ListView, LeftAlignedIconsRunDownInColumns) {
    // The small size forces six icons into more than one column, which the scroll bar and the
    // right key both need.
    make(LVS_ICON | LVS_ALIGNLEFT | LVS_SINGLESEL, 100, 160);
    fill(6);
    pump();
    const RECT first = rectOf(0, LVIR_BOUNDS);
    const RECT second = rectOf(1, LVIR_BOUNDS);
    EXPECT_EQ(second.left, first.left);
    EXPECT_GT(second.top, first.top);
    // The columns overflow to the right, so the bar is horizontal.
    const LONG style = GetWindowLongW(list, GWL_STYLE);
    EXPECT_TRUE(style & WS_HSCROLL);
    EXPECT_FALSE(style & WS_VSCROLL);
    SetFocus(list);
    setState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    key(VK_DOWN);
    EXPECT_EQ(next(-1, LVNI_FOCUSED | LVNI_SELECTED), 1);
    key(VK_RIGHT);
    const int across = next(-1, LVNI_FOCUSED);
    EXPECT_GT(rectOf(across, LVIR_BOUNDS).left, first.left);
    // The geometric search from item 1 must find the same neighbour that the right key moved to,
    // so keyboard movement and LVM_GETNEXTITEM agree.
    EXPECT_EQ(next(1, LVNI_TORIGHT), across);
    RECT client{};
    GetClientRect(list, &client);
    EXPECT_LE(rectOf(across, LVIR_BOUNDS).right, client.right); // scrolled into view
}

TEST_F(ListView, ItemRectanglesLieInTheClientAreaAndScrollIntoView) {
    // A height of 120 is too small for twelve icons, so the list needs a vertical bar and the last
    // item starts out below the visible area.
    make(LVS_ICON | LVS_SINGLESEL, 240, 120);
    fill(12);
    pump();
    RECT client{};
    GetClientRect(list, &client);
    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
    for (int i = 0; i < 12; ++i) {
        const RECT b = rectOf(i, LVIR_BOUNDS);
        const RECT icon = rectOf(i, LVIR_ICON);
        const RECT label = rectOf(i, LVIR_LABEL);
        EXPECT_LE(icon.bottom, label.top + 0) << i;
        RECT u{};
        // The bounds are exactly the union of icon and label, with no extra margin. Custom drawing
        // and hit positions derived from the bounds depend on that.
        UnionRect(&u, &icon, &label);
        EXPECT_TRUE(EqualRect(&u, &b)) << i;
        EXPECT_GE(b.left, client.left) << i;
        // The bar lies inside the client rectangle in these tests, so its width is taken off to
        // get the room left for items.
        EXPECT_LE(b.right, client.right - GetSystemMetrics(SM_CXVSCROLL)) << i;
        LVHITTESTINFO hit{centre(icon), 0, -2, 0};
        // Items further down are still scrolled out of view, so the hit test is limited to icons
        // that lie fully above the bottom edge.
        if (icon.bottom <= client.bottom) {
            EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), i);
            EXPECT_EQ(hit.flags, LVHT_ONITEMICON);
        }
    }
    const RECT lastBefore = rectOf(11, LVIR_BOUNDS);
    EXPECT_GT(lastBefore.bottom, client.bottom);
    // FALSE as the last argument means that a partly visible item is not enough. The list has to
    // scroll until the item's whole bounds fit, and only vertically, so its left edge stays put.
    EXPECT_TRUE(SendMessageW(list, LVM_ENSUREVISIBLE, 11, FALSE));
    const RECT last = rectOf(11, LVIR_BOUNDS);
    EXPECT_LE(last.bottom, client.bottom);
    EXPECT_GE(last.top, client.top);
    EXPECT_EQ(last.left, lastBefore.left);
    // The room right of the last column of icons holds no item.
    LVHITTESTINFO miss{POINT{client.right - GetSystemMetrics(SM_CXVSCROLL) - 1, centre(last).y}, 0, 0, 0};
    EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&miss)), -1);
    EXPECT_EQ(miss.flags, LVHT_NOWHERE);
}

TEST_F(ListView, DraggingTheScrollBarMovesTheItems) {
    make(LVS_ICON, 240, 120);
    fill(12);
    pump();
    RECT client{};
    GetClientRect(list, &client);
    const RECT before = rectOf(0, LVIR_BOUNDS);
    const int barX = client.right - GetSystemMetrics(SM_CXVSCROLL) / 2;
    // The arrow button at the top is taken to be as tall as the bar is wide. Three pixels below it
    // is the start of the thumb, because the list has not been scrolled yet.
    const int thumbY = GetSystemMetrics(SM_CXVSCROLL) + 3;
    const POINT from = screen(POINT{barX, thumbY});
    const POINT to = screen(POINT{barX, client.bottom - 1});
    drag(from.x, from.y, to.x, to.y, 100);
    const RECT after = rectOf(0, LVIR_BOUNDS);
    EXPECT_LT(after.top, before.top);
    EXPECT_EQ(next(-1, LVNI_SELECTED), -1); // a drag on the bar selects nothing
    const RECT last = rectOf(11, LVIR_BOUNDS);
    // The drag goes to the bottom edge of the bar, so the list must end fully scrolled with the
    // last item in view.
    EXPECT_LE(last.bottom, client.bottom);
}

TEST_F(ListView, ReportViewColumnsAndHeader) {
    make(LVS_REPORT | LVS_SINGLESEL);
    LVCOLUMNW col{};
    // No width is passed, so the new column starts at 0 until the autosize request below changes
    // it.
    col.mask = LVCF_TEXT | LVCF_FMT;
    col.fmt = LVCFMT_LEFT;
    col.pszText = const_cast<LPWSTR>(u"Column");
    EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col)), 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 0);
    // The autosize constant is -2 and the width travels in the low word, so the cast leaves 0xFFFE
    // there. The control has to read that word as signed, or it would set a width of 65534.
    EXPECT_TRUE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 0,
                             MAKELPARAM(static_cast<WORD>(LVSCW_AUTOSIZE_USEHEADER), 0)));
    RECT client{};
    GetClientRect(list, &client);
    // The only (so the last) column takes the control's whole width.
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), client.right);
    fill(3);
    pump();
    const RECT first = rectOf(0, LVIR_BOUNDS);
    const RECT second = rectOf(1, LVIR_BOUNDS);
    EXPECT_GT(first.top, 0); // below the header
    EXPECT_EQ(second.top, first.bottom);
    EXPECT_EQ(first.right - first.left, client.right);
    // Two pixels down lies inside the header. The point is close to the right edge, away from the
    // column text, so it shows the plain header face.
    EXPECT_TRUE(near(pixel(client.right - 3, 2), GetSysColor(COLOR_BTNFACE)));
    EXPECT_TRUE(near(pixel(client.right - 3, first.top + 2), RGB(255, 255, 255)));

    port::automation::JsonWriter out(0);
    port::automation::dumpWindow(list, out);
    const std::string& json = out.text();
    // The expected text stops before the number, which follows the control's width. The full JSON
    // is printed on failure.
    EXPECT_NE(json.find(R"("view":"report","columns":[{"text":"Column","width":)"), std::string::npos)
        << json;
    // The image is 0 because insert() passes none.
    EXPECT_NE(json.find(R"({"text":"Item A","image":0,"selected":false,"focused":false})"),
              std::string::npos);
}

TEST_F(ListView, IconViewGetsNoColumnsInTheDumpAndShowsState) {
    make(LVS_ICON | LVS_SINGLESEL);
    fill(2);
    setState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    port::automation::JsonWriter out(0);
    port::automation::dumpWindow(list, out);
    const std::string& json = out.text();
    EXPECT_EQ(json.find("columns"), std::string::npos);
    // The match runs from the opening bracket to the closing one, so it also proves that there are
    // exactly two rows, in insertion order.
    EXPECT_NE(json.find(R"("rows":[{"text":"Item A","image":0,"selected":false,"focused":false},)"
                        R"({"text":"Item B","image":0,"selected":true,"focused":true}])"),
              std::string::npos)
        << json;
}

// A subclass takes over the control's messages and passes the rest on, as the icon list does.
WNDPROC g_oldProc = nullptr;
// A plain window procedure has no link to the fixture, so the count is kept in a global. It
// outlives the test and has to be reset before use.
int g_counted = 0;
// The item count is counted and then passed on, while background erasing is replaced entirely.
// Everything else reaches the control through the saved procedure, which must be set before the
// first message arrives here.
LRESULT subclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == LVM_GETITEMCOUNT)
        ++g_counted;
    if (msg == WM_ERASEBKGND) {
        RECT client{};
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        DeleteObject(brush);
        // A nonzero result says that the background is done. The control's own erasing is never
        // called, so the red stays.
        return 1;
    }
    return CallWindowProcW(g_oldProc, hwnd, msg, wParam, lParam);
}

TEST_F(ListView, SubclassedControlKeepsWorking) {
    make(LVS_ICON | LVS_SINGLESEL);
    g_oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&subclassProc)));
    ASSERT_NE(g_oldProc, nullptr);
    g_counted = 0;
    fill(2);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    // Exactly one means that the control does not send itself this message while inserting items;
    // such calls would pass through the subclass and be counted.
    EXPECT_EQ(g_counted, 1);
    WCHAR text[16]{};
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 1;
    item.pszText = text;
    item.cchTextMax = 16;
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::u16string(text), u"Item B");
    EXPECT_EQ(item.lParam, 101);
    repaint();
    // The subclass's background, and the control's own item drawing on top of it.
    RECT client{};
    GetClientRect(list, &client);
    EXPECT_TRUE(near(pixel(client.right - 2, client.bottom - 2), RGB(255, 0, 0)));
    const RECT label = rectOf(0, LVIR_LABEL);
    // The label's own white text background covers the red here, which shows that the control
    // painted its items after the subclass had erased.
    EXPECT_TRUE(near(pixel(label.left + 1, label.top + 1), RGB(255, 255, 255)));
    POINT p = screen(centre(rectOf(1, LVIR_ICON)));
    tap(p.x, p.y);
    EXPECT_EQ(next(-1, LVNI_SELECTED), 1);
}

TEST_F(ListView, ItemsKeepTextImageDataAndTruncateToTheBuffer) {
    make(LVS_ICON);
    LVITEMW in{};
    in.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    in.iItem = 0;
    in.pszText = const_cast<LPWSTR>(u"Device Info");
    in.iImage = 3;
    in.lParam = 77;
    in.state = LVIS_SELECTED;
    in.stateMask = LVIS_SELECTED;
    EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)), 0);
    // "Device Info" was item 0 and moves to 1, which is why it is read from there below. The item
    // sent to position 500 then ends up at 2.
    EXPECT_EQ(insert(u"First", 1, 0), 0); // inserted in front
    EXPECT_EQ(insert(u"Far", 2, 500), 2); // beyond the end: appended
    // The buffer is filled with letters so that a missing terminator would show. Its size counts
    // the terminator, so four characters hold "Dev" and the closing zero.
    WCHAR text[4] = {u'x', u'x', u'x', u'x'};
    LVITEMW out{};
    out.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    out.iItem = 1;
    out.pszText = text;
    out.cchTextMax = 4;
    // Both bits are asked for but only the selection was set at insertion, so the focus bit must
    // come back clear.
    out.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&out)));
    EXPECT_EQ(std::u16string(text), u"Dev");
    EXPECT_EQ(out.iImage, 3);
    EXPECT_EQ(out.lParam, 77);
    EXPECT_EQ(out.state, LVIS_SELECTED);
    LVITEMW rename{};
    // The mask names the text alone, so the data value 2 given at insertion has to survive the
    // rename. It is checked below.
    rename.mask = LVIF_TEXT;
    rename.iItem = 2;
    rename.pszText = const_cast<LPWSTR>(u"Near");
    EXPECT_TRUE(SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&rename)));
    WCHAR big[16]{};
    out = LVITEMW{};
    out.mask = LVIF_TEXT | LVIF_PARAM;
    out.iItem = 2;
    out.pszText = big;
    out.cchTextMax = 16;
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&out)));
    EXPECT_EQ(std::u16string(big), u"Near");
    EXPECT_EQ(out.lParam, 2);
    EXPECT_TRUE(SendMessageW(list, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListView, BadIndicesFailAsThePlatformDoes) {
    make(LVS_ICON);
    fill(2);
    WCHAR text[8]{};
    // With two items the valid indices are 0 and 1. The values try one below the range, one just
    // past it and one far away.
    for (int index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_STATE;
        item.iItem = index;
        item.pszText = text;
        item.cchTextMax = 8;
        item.stateMask = LVIS_SELECTED;
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)), FALSE);
        EXPECT_EQ(SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)), FALSE);
        // For this message -1 is not a bad index but means all items, so it is left out here and
        // tested at the end.
        if (index != -1) {
            EXPECT_EQ(setState(index, LVIS_SELECTED, LVIS_SELECTED), FALSE);
        }
        // This message returns state bits and not success, so 0 is the answer for an unknown item
        // as well as for one without the bit.
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED), 0);
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        EXPECT_EQ(
            SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)),
            FALSE);
        EXPECT_EQ(SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(index), 0), FALSE);
        EXPECT_EQ(SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), 0), FALSE);
    }
    RECT unknownPart{7, 0, 0, 0};
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&unknownPart)), FALSE);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMRECT, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMW, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, 0), -1);
    EXPECT_EQ(insert(u"negative", 0, -1), -1);
    // None of the failed insertions and deletions may have changed the list, so the count is still
    // that of fill().
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, LVM_SETCOLUMNWIDTH, 3, 10), FALSE);
    // Setting the state of every item at once (index -1) is allowed.
    EXPECT_TRUE(setState(-1, LVIS_SELECTED, LVIS_SELECTED));
    // Both items can be selected because the list was made without LVS_SINGLESEL.
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
}

// A list of one 32 x 32 image in a solid colour.
HIMAGELIST solidImages(COLORREF colour, int size = 32) {
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 1);
    HDC screen = GetDC(nullptr);
    // The bitmap is made from the screen's context because a new memory context holds a one-bit
    // bitmap, and one compatible with that would lose the colour.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, size, size};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // The bitmap has to leave the memory context before the image list can use it, and the context
    // gets its original bitmap back before it is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    // The mask colour does not occur in the picture, so no pixel becomes transparent. The image
    // list copies the bits, which is why the bitmap can be deleted right after.
    EXPECT_EQ(ImageList_AddMasked(images, bitmap, RGB(1, 2, 3)), 0);
    DeleteObject(bitmap);
    return images;
}

TEST_F(ListView, IconsAreDrawnCentredInTheirIconRectangle) {
    make(LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    HIMAGELIST images = solidImages(RGB(255, 0, 0));
    // The call returns the image list that was set before, so 0 means there was none.
    EXPECT_EQ(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images)), 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0), reinterpret_cast<LRESULT>(images));
    fill(2);
    repaint();
    const RECT icon = rectOf(1, LVIR_ICON);
    // The spare room is split evenly on both sides: in a rectangle 48 wide the image would start 8
    // pixels in. It then covers left to left + 31, so the checks take two opposite corners and the
    // pixels just outside them.
    const int left = icon.left + (icon.right - icon.left - 32) / 2;
    const int top = icon.top + (icon.bottom - icon.top - 32) / 2;
    EXPECT_TRUE(near(pixel(left, top), RGB(255, 0, 0)));
    EXPECT_TRUE(near(pixel(left + 31, top + 31), RGB(255, 0, 0)));
    EXPECT_TRUE(near(pixel(left - 1, top), RGB(255, 255, 255)));
    EXPECT_TRUE(near(pixel(left + 32, top + 31), RGB(255, 255, 255)));
    // The selected item's icon is blended with the selection colour while the list has the focus.
    setState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SetFocus(list);
    repaint();
    EXPECT_FALSE(near(pixel(left + 16, top + 16), RGB(255, 0, 0)));
}

TEST_F(ListView, ReportViewDrawsTheSmallImageAtTheRowStart) {
    make(LVS_REPORT);
    HIMAGELIST images = solidImages(RGB(0, 0, 255), 16);
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 120;
    col.pszText = const_cast<LPWSTR>(u"Name");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    fill(1);
    repaint();
    const RECT icon = rectOf(0, LVIR_ICON);
    EXPECT_EQ(icon.right - icon.left, 16);
    const RECT label = rectOf(0, LVIR_LABEL);
    // The label starts exactly where the icon ends, with no gap between them.
    EXPECT_EQ(label.left, icon.right);
    EXPECT_TRUE(near(pixel(icon.left, icon.top + (icon.bottom - icon.top - 16) / 2), RGB(0, 0, 255)));
}

TEST_F(ListView, ImageListsGoWithTheControlUnlessShared) {
    // The same handle fills both the normal and the small slot, so the control's clean-up has to
    // cope with meeting it twice.
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "owned");
        make(LVS_ICON | (shared ? 0x0040u : 0u));
        HIMAGELIST images = solidImages(RGB(0, 255, 0));
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
        DestroyWindow(list);
        // A shared list still holds its one image after the control is gone. An owned one went
        // with the control, so its count reads 0.
        EXPECT_EQ(ImageList_GetImageCount(images), shared ? 1 : 0);
        ImageList_Destroy(images);
    }
}

} // namespace
