// The property list: expanding and collapsing a group with a repaint per row, a tap on a header toggling it
// (its plus and minus signs), the focus staying on its row when a group above it opens, the editor of
// read-only and editable rows with the input panel, the typed text kept on a focus change, a disabled row,
// and a drag closing the editor.
#include "controls/property_list_ctrl.h"
#include "os/backend/screen.h"
#include "os/comctl/common_controls.h"
#include "os/shell/sip.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace controls;
using namespace tess::test;

struct PropertyListTest : ::testing::Test {
    MessageRecorder recorder;
    HWND parent = nullptr;
    PropertyListCtrl list;
    std::vector<std::unique_ptr<PropertyRow>> rows;

    void SetUp() override {
        InitCommonControls();
        const std::u16string cls = recorder.registerClass();
        const RECT area = port::Screen::get().workArea();
        parent = CreateWindowExW(0, cls.c_str(), u"", WS_POPUP | WS_VISIBLE, area.left, area.top, 240, 240,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(parent);
        ASSERT_TRUE(list.Create(parent, RECT{0, 0, 240, 200}));
        pump();
    }
    void TearDown() override {
        list.DestroyWindow();
        DestroyWindow(parent);
        pump();
    }
    template <class Row> Row* make(std::u16string caption) {
        auto row = std::make_unique<Row>();
        PropertyListCtrl::setCaption(row.get(), caption);
        Row* raw = row.get();
        rows.push_back(std::move(row));
        return raw;
    }
    PropertyGroupRow* group(std::u16string caption, int members, DWORD style = kReadOnlyEditStyle) {
        auto* g = make<PropertyGroupRow>(caption);
        list.addGroup(g);
        for (int i = 0; i < members; ++i) {
            auto* t = make<TextPropertyRow>(caption + u" " + std::u16string(1, char16_t(u'a' + i)));
            PropertyListCtrl::setEditStyle(t, style);
            t->value = u"value";
            list.addRowToGroup(g, t);
        }
        list.refreshContentSize();
        return g;
    }
    // The screen y of the middle of a row (the input panel brings up the navigation bar above the list).
    int rowY(int index) const {
        POINT p{0, list.itemRect(index).top + port::dpY(10)};
        ClientToScreen(list, &p);
        return p.y;
    }
    HWND editor() const { return GetDlgItem(list, kEditorId); }
    int highlighted() const {
        int n = 0;
        for (int i = 0; i < list.itemCount(); ++i)
            n += (list.itemAt(i)->state & kRowFocused) != 0;
        return n;
    }
};

TEST_F(PropertyListTest, ExpandingInsertsTheMembersOneRepaintEachAndCollapsingTakesThemOut) {
    PropertyGroupRow* g = group(u"G", 3);
    recorder.watch(list);
    ASSERT_TRUE(list.expand(g, true, 0));
    EXPECT_EQ(recorder.count(WM_PAINT, list), 3u);
    ASSERT_EQ(list.itemCount(), 4);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(list.itemAt(1 + j), g->members[static_cast<std::size_t>(j)]);
    EXPECT_EQ(list.scroller().contentSize.cy, 4 * port::dpY(20));
    EXPECT_FALSE(list.expand(g, true, -1));
    EXPECT_EQ(list.itemCount(), 4);
    EXPECT_TRUE(list.expand(g, false, -1));
    EXPECT_EQ(list.itemCount(), 1);
    EXPECT_FALSE(g->expanded);
}

TEST_F(PropertyListTest, ATapOnAHeaderTogglesItsGroupAndItsSign) {
    PropertyGroupRow* first = group(u"General", 2);
    PropertyGroupRow* second = group(u"Security", 2);
    list.expand(first, true, -1);
    list.expand(second, true, -1);
    pump();
    // The vertical stroke of the sign, below the middle of the box: black only while collapsed.
    const int x = port::dpX(4) + port::dpX(4);
    auto strokeAt = [&](int index) {
        const RECT r = list.itemRect(index);
        const int y = r.top + (r.bottom - r.top - port::dpY(9)) / 2 + port::dpY(1) + port::dpY(3);
        HDC dc = GetDC(list);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(list, dc);
        return c & 0xF8F8F8;
    };
    EXPECT_EQ(strokeAt(3), 0xF8F8F8u);
    tap(100, rowY(3));
    EXPECT_FALSE(second->expanded);
    EXPECT_EQ(list.itemCount(), 4);
    EXPECT_EQ(strokeAt(3), 0u);
    tap(100, rowY(3));
    EXPECT_TRUE(second->expanded);
    EXPECT_EQ(list.itemCount(), 6);
    EXPECT_EQ(list.itemAt(4), second->members[0]);
}

TEST_F(PropertyListTest, ExpandingAGroupAboveTheFocusedRowKeepsTheFocusOnThatRow) {
    PropertyGroupRow* first = group(u"General", 3);
    PropertyGroupRow* second = group(u"Security", 1);
    list.expand(second, true, -1);
    list.setFocusItem(1);
    ASSERT_EQ(list.itemAt(1), second);
    list.expand(first, true, 0);
    EXPECT_EQ(list.focusIndex(), 4);
    EXPECT_EQ(list.itemAt(list.focusIndex()), second);
    EXPECT_EQ(highlighted(), 1);
    list.SetFocus();
    key(VK_DOWN);
    EXPECT_EQ(highlighted(), 1);
    EXPECT_EQ(list.itemAt(list.focusIndex()), second->members[0]);
    // Collapsing the group above moves it back.
    list.expand(first, false, 0);
    EXPECT_EQ(list.itemAt(list.focusIndex()), second->members[0]);
    EXPECT_EQ(list.focusIndex(), 2);
}

TEST_F(PropertyListTest, AReadOnlyRowShowsItsEditorAndLeavesTheKeysWithTheList) {
    PropertyGroupRow* g = group(u"General", 3);
    list.expand(g, true, 0);
    tap(100, rowY(1));
    ASSERT_TRUE(editor());
    EXPECT_EQ(GetFocus(), list.m_hWnd);
    EXPECT_FALSE(port::shell::sipIsUp());
    key(VK_DOWN);
    EXPECT_EQ(list.focusIndex(), 2);
    EXPECT_EQ(list.activeIndex(), 2);
    // One editor, over the newly focused row's value.
    RECT r{};
    GetWindowRect(editor(), &r);
    MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.top, list.itemRect(2).top + port::dpY(3));
    EXPECT_EQ(r.left, list.labelWidth() + port::dpX(4));
}

TEST_F(PropertyListTest, AnEditableRowBringsUpThePanelAndKeepsTheTypedTextWhenTheFocusMoves) {
    PropertyGroupRow* g = group(u"Internet", 2, 0);
    list.expand(g, true, 0);
    tap(100, rowY(1));
    HWND edit = editor();
    ASSERT_TRUE(edit);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_TRUE(port::shell::sipIsUp());
    SetWindowTextW(edit, u"typed");
    tap(100, rowY(2));
    EXPECT_FALSE(IsWindow(edit));
    auto* row = static_cast<TextPropertyRow*>(g->members[0]);
    EXPECT_EQ(row->value, u"typed");
    // The second row's editor is up now; focusing the header puts the panel away.
    tap(100, rowY(0));
    EXPECT_FALSE(editor());
    EXPECT_FALSE(port::shell::sipIsUp());
}

TEST_F(PropertyListTest, ADisabledRowNeverOpensAnEditor) {
    PropertyGroupRow* g = group(u"General", 1);
    list.expand(g, true, 0);
    g->members[0]->setEnabled(false);
    tap(100, rowY(1));
    EXPECT_EQ(list.focusIndex(), 1);
    EXPECT_FALSE(editor());
}

TEST_F(PropertyListTest, DraggingTheListClosesTheEditorBeforeTheContentMoves) {
    PropertyGroupRow* g = group(u"Long", 30, 0);
    list.expand(g, true, 0);
    tap(100, rowY(1));
    auto* row = static_cast<TextPropertyRow*>(g->members[0]);
    ASSERT_TRUE(row->editor);
    SetWindowTextW(row->editor, u"kept");
    press(20, rowY(1));
    advance(50);
    move(20, rowY(1) - 20);
    EXPECT_FALSE(editor());
    EXPECT_EQ(row->value, u"kept");
    EXPECT_EQ(list.scroller().offset.y, 20);
    release(20, rowY(1) - 20);
}

} // namespace
