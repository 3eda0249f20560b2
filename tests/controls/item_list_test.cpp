// The item list: geometry at the row boundaries, the notifications of a tap in their order and the 200 ms
// rule, a tap that the row ignores, a press below the last row, the animated scroll into view, the keys,
// bulk reloading, painting of an empty list and after a resize, and what the dump shows.
#include "list_fixture.h"
#include "os/automation/dump.h"
#include "os/gdi/gdi.h"

#include <string>

namespace {

using namespace tess::test;
using controls::ILN_ACTIVATECHANGE;
using controls::ILN_FOCUSCHANGE;
using controls::ILN_SELECTCHANGE;

using ItemListTest = ListFixture<>;

TEST_F(ItemListTest, IndexAtYTakesABoundaryForTheRowAboveIt) {
    load({40, 40, 20});
    struct Case {
        int y, want;
    };
    for (Case c : {Case{-5, 0}, Case{0, 0}, Case{40, 0}, Case{41, 1}, Case{80, 1}, Case{81, 2}, Case{100, 2},
                   Case{101, -1}})
        EXPECT_EQ(list.indexAtY(c.y), c.want) << c.y;
    EXPECT_EQ(list.itemTop(2), 80);
    EXPECT_EQ(list.totalHeight(), 100);
    EXPECT_EQ(list.scroller().contentSize.cy, 100);
    const RECT r = list.itemRect(1);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.bottom, 80);
    EXPECT_EQ(r.right, 240);
}

// What walking the heights from the start gives, the reference for the list's kept sums.
int walkIndexAtY(const controls::ItemListCtrl& list, int y) {
    int bottom = 0;
    for (int i = 0; i < list.itemCount(); ++i) {
        bottom += list.itemAt(i)->height;
        if (bottom >= y)
            return i;
    }
    return -1;
}

TEST_F(ItemListTest, GeometryMatchesAWalkOfTheHeightsAcrossAppendsInsertsAndRemovals) {
    // Zero-height rows make runs of equal sums; a boundary y belongs to the first row that reaches it.
    load({10, 0, 0, 25, 5, 0, 40});
    auto agree = [&](const char* when) {
        for (int y = -3; y <= list.totalHeight() + 3; ++y)
            ASSERT_EQ(list.indexAtY(y), walkIndexAtY(list, y)) << when << " y=" << y;
        int top = 0;
        for (int i = 0; i <= list.itemCount(); ++i) {
            ASSERT_EQ(list.itemTop(i), top) << when << " i=" << i;
            if (i < list.itemCount())
                top += list.itemAt(i)->height;
        }
    };
    agree("loaded");
    list.addItem(new TestRow(7));
    agree("appended");
    list.insertItem(new TestRow(3), 2);
    agree("inserted");
    list.removeItemAt(0);
    agree("removed");
    list.addItem(new TestRow(-4));
    agree("a negative height");
    list.removeAllItems();
    EXPECT_EQ(list.indexAtY(0), -1);
    EXPECT_EQ(list.totalHeight(), 0);
}

TEST_F(ItemListTest, ATapSendsSixNotificationsInOrderWithin199Ms) {
    load({40, 40, 20});
    tap(10, 10);
    clearNotes();
    press(10, 50);
    advance(199);
    release(10, 50);
    const std::vector<Note> want{{ILN_FOCUSCHANGE, 0, 0},    {ILN_FOCUSCHANGE, 1, 1},
                                 {ILN_SELECTCHANGE, 0, 0},   {ILN_SELECTCHANGE, 1, 1},
                                 {ILN_ACTIVATECHANGE, 0, 0}, {ILN_ACTIVATECHANGE, 1, 1}};
    EXPECT_EQ(list.hooked, want);
    EXPECT_EQ(parentSaw, want);
    EXPECT_EQ(list.selection(), std::vector<int>{1});
    EXPECT_EQ(list.activeIndex(), 1);
    EXPECT_EQ(list.itemAt(1)->state, controls::kRowSelected | controls::kRowFocused);
    EXPECT_EQ(list.itemAt(0)->state, 0u);
}

TEST_F(ItemListTest, AReleaseAt200MsOrOnAnotherRowIsNoTap) {
    load({40, 40, 20});
    press(10, 50);
    advance(200);
    release(10, 50);
    press(10, 10);
    release(10, 60);
    const std::vector<Note> want{{ILN_FOCUSCHANGE, 1, 1}, {ILN_FOCUSCHANGE, 1, 0}, {ILN_FOCUSCHANGE, 0, 1}};
    EXPECT_EQ(list.hooked, want);
    EXPECT_TRUE(list.selection().empty());
    EXPECT_EQ(list.activeIndex(), -1);
}

TEST_F(ItemListTest, TappingTheSelectedRowAgainSendsItsLossAndGain) {
    load({40, 40, 20});
    tap(10, 10);
    clearNotes();
    tap(10, 10);
    const std::vector<Note> want{{ILN_SELECTCHANGE, 0, 0},
                                 {ILN_SELECTCHANGE, 0, 1},
                                 {ILN_ACTIVATECHANGE, 0, 0},
                                 {ILN_ACTIVATECHANGE, 0, 1}};
    EXPECT_EQ(list.hooked, want);
}

TEST_F(ItemListTest, ATapThatTheRowIgnoresIsStillConsumedAndStartsNoFlick) {
    for (int hit : {0, 1}) {
        load(std::vector<int>(10, 100), hit);
        clearNotes();
        // The stylus moves less than the drag threshold, so the content stays and the release is a tap.
        press(10, 150);
        advance(10);
        move(10, 148);
        release(10, 148);
        EXPECT_EQ(offset(), 0) << hit;
        EXPECT_FALSE(list.scroller().flickRunning) << hit;
        EXPECT_EQ(list.activeIndex(), hit ? 1 : -1);
        EXPECT_EQ(list.selection().size(), hit ? 1u : 0u);
    }
}

TEST_F(ItemListTest, AQuickStrokeThatMovedTheContentFlicksAndIsNoTap) {
    // The content follows the stylus, so the release lands on the pressed row; the moved content makes it a
    // flick all the same, whether the stroke took 10 ms or more than 200.
    for (int ms : {10, 200}) {
        load(std::vector<int>(10, 100));
        clearNotes();
        press(10, 150);
        advance(ms);
        move(10, 140);
        release(10, 140);
        EXPECT_EQ(offset(), 10) << ms;
        EXPECT_TRUE(list.scroller().flickRunning) << ms;
        EXPECT_EQ(list.activeIndex(), -1) << ms;
        EXPECT_TRUE(list.selection().empty()) << ms;
    }
}

TEST_F(ItemListTest, APressBelowTheLastRowClearsTheFocusOnly) {
    load({40, 40, 20});
    tap(10, 50);
    clearNotes();
    press(10, 150);
    EXPECT_EQ(list.hooked, (std::vector<Note>{{ILN_FOCUSCHANGE, 1, 0}}));
    EXPECT_EQ(list.focusIndex(), -1);
    release(10, 150);
    // A release below the rows too is a tap on no row: nothing is selected or activated.
    EXPECT_EQ(list.hooked.size(), 1u);
    EXPECT_EQ(list.activeIndex(), 1);
}

TEST_F(ItemListTest, APressOnARowPartlyBelowTheBottomScrollsItUpInSteps) {
    load({45, 45, 45, 45, 45, 45}); // row 4 spans 180-225 in a client of 200
    list.paintOffsets.clear();
    press(10, 190);
    const int step = port::dpY(8);
    std::vector<int> want;
    for (int k = step; k < 25; k += step)
        want.push_back(k);
    want.push_back(25);
    EXPECT_EQ(list.paintOffsets, want);
    EXPECT_EQ(list.itemRect(4).bottom, 200);
    // The list scrolled by itself, not under the stylus: the release is still a tap on the row.
    release(10, 190);
    EXPECT_EQ(list.activeIndex(), 4);
    EXPECT_EQ(list.selection(), std::vector<int>{4});

    // Scrolling back to a row above the top aligns its top edge.
    list.paintOffsets.clear();
    list.setFocusItem(0);
    EXPECT_EQ(offset(), 0);
    EXPECT_EQ(list.paintOffsets.back(), 0);
}

TEST_F(ItemListTest, ARowFarAwayIsReachedByAJumpAndTheLastClientHeightAnimated) {
    // 1,000 rows of 40 in a client of 200: the focus going from the end to the top row would take 5,000
    // steps of 8 pixels; only the last client height is animated.
    load(std::vector<int>(1000, 40));
    list.setFocusItem(999);
    ASSERT_EQ(offset(), 39800);
    list.paintOffsets.clear();
    list.setFocusItem(0);
    EXPECT_EQ(offset(), 0);
    ASSERT_FALSE(list.paintOffsets.empty());
    EXPECT_EQ(list.paintOffsets.front(), 200 - 8);
    EXPECT_EQ(list.paintOffsets.size(), 25u); // 192, 184, ..., 8, then 0
    EXPECT_EQ(list.paintOffsets.back(), 0);
}

TEST_F(ItemListTest, KeysStepTheFocusAndClampAtTheEnds) {
    load({20, 20, 20});
    list.SetFocus();
    key(VK_UP);
    EXPECT_EQ(list.focusIndex(), 2);
    key(VK_DOWN);
    EXPECT_EQ(list.focusIndex(), 2);
    list.setFocusItem(-1);
    key(VK_DOWN);
    EXPECT_EQ(list.focusIndex(), 0);
    key(VK_UP);
    EXPECT_EQ(list.focusIndex(), 0);
    key(VK_DOWN);
    clearNotes();
    key(VK_RETURN);
    EXPECT_EQ(list.hooked, (std::vector<Note>{{ILN_ACTIVATECHANGE, 1, 1}}));
    EXPECT_TRUE(list.selection().empty());
}

TEST_F(ItemListTest, AnEmptyListPaintsWhiteAndIgnoresKeys) {
    load({});
    list.SetFocus();
    key(VK_DOWN);
    key(VK_UP);
    key(VK_RETURN);
    EXPECT_EQ(list.focusIndex(), -1);
    EXPECT_TRUE(list.hooked.empty());
    HDC dc = GetDC(list);
    for (POINT p : {POINT{0, 0}, POINT{120, 100}, POINT{239, 199}})
        EXPECT_EQ(GetPixel(dc, p.x, p.y) & 0xF8F8F8, 0xF8F8F8u) << p.x << "," << p.y;
    ReleaseDC(list, dc);
}

TEST_F(ItemListTest, RemoveAllItemsScrollsToTheTopAndHidesTheIndicatorSilently) {
    loadUniform(50, 20);
    list.setFocusItem(49);
    list.selectItem(49);
    ASSERT_GT(offset(), 0);
    clearNotes();
    list.removeAllItems();
    EXPECT_EQ(offset(), 0);
    EXPECT_FALSE(list.scroller().vertical.visible());
    EXPECT_EQ(list.focusIndex(), -1);
    EXPECT_TRUE(list.selection().empty());
    EXPECT_TRUE(list.hooked.empty());
    EXPECT_EQ(list.scroller().contentSize.cy, 0);
}

TEST_F(ItemListTest, AResizeOfTheHeightAloneGetsABackBufferOfTheNewSize) {
    load({40, 40, 20});
    SetWindowPos(list, nullptr, 0, 0, 240, 300, SWP_NOZORDER | SWP_NOMOVE);
    pump();
    HDC dc = GetDC(list);
    // Below the rows, down to the new bottom, the paint fills white.
    EXPECT_EQ(GetPixel(dc, 100, 290) & 0xF8F8F8, 0xF8F8F8u);
    ReleaseDC(list, dc);
    EXPECT_EQ(list.scroller().clientSize.cy, 300);
}

TEST_F(ItemListTest, TheDumpShowsRowsOffsetAndIndicator) {
    loadUniform(20, 20);
    list.setFocusItem(19);
    const std::string dump = port::automation::dumpJson();
    for (const char* part : {"\"class\": \"ItemListCtrl\"", "\"count\": 20", "\"focus\": 19", "\"y\": 200",
                             "\"contentHeight\": 400", "\"length\": 100", "\"kind\": \"row\"",
                             "\"height\": 20", "\"focused\": true"})
        EXPECT_NE(dump.find(part), std::string::npos) << part;
}

} // namespace
