// The control wrappers' packing of their messages where it is easy to get wrong: the rectangle code of
// LVM_GETITEMRECT, the flags of LVM_GETNEXTITEM, the masks of the item calls, the tree's root and insert
// position, the view-type bits of the style; and a bad window answering 0.
#include "support/message_recorder.h"
#include "ui/controls.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;

struct Seen {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LONG rectCode = -1;
    UINT mask = 0;
    UINT state = 0;
    UINT stateMask = 0;
    HTREEITEM parent = nullptr;
    HTREEITEM after = nullptr;
};

TEST(ControlWrappers, MessagesArePackedAsTheControlsExpect) {
    tess::test::MessageRecorder rec;
    Seen seen;
    auto cls = rec.registerClass([&](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        const bool comboMessage = m >= CB_ADDSTRING && m <= CB_INITSTORAGE;
        if (m < WM_USER && !comboMessage)
            return std::nullopt;
        seen = Seen{m, w, l};
        if (m == LVM_GETITEMRECT)
            seen.rectCode = reinterpret_cast<RECT*>(l)->left;
        if (m == LVM_GETITEMW || m == LVM_SETITEMSTATE) {
            auto* item = reinterpret_cast<LVITEMW*>(l);
            seen.mask = item->mask;
            seen.state = item->state;
            seen.stateMask = item->stateMask;
            if (m == LVM_GETITEMW)
                item->lParam = 77;
        }
        if (m == TVM_INSERTITEMW) {
            auto* insert = reinterpret_cast<TVINSERTSTRUCTW*>(l);
            seen.parent = insert->hParent;
            seen.after = insert->hInsertAfter;
            seen.mask = insert->item.mask;
        }
        return 1;
    });
    HWND w = CreateWindowExW(0, cls.c_str(), u"", WS_POPUP | LVS_REPORT | LVS_SINGLESEL, 0, 0, 10, 10,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);

    CListViewCtrl list(w);
    RECT r{};
    EXPECT_TRUE(list.GetItemRect(3, &r, LVIR_LABEL));
    EXPECT_EQ(seen.msg, LVM_GETITEMRECT);
    EXPECT_EQ(seen.wParam, 3u);
    EXPECT_EQ(seen.rectCode, LVIR_LABEL);
    list.GetNextItem(-1, LVNI_FOCUSED | LVNI_SELECTED);
    EXPECT_EQ(seen.msg, LVM_GETNEXTITEM);
    EXPECT_EQ(static_cast<int>(seen.wParam), -1);
    EXPECT_EQ(seen.lParam, static_cast<LPARAM>(LVNI_FOCUSED | LVNI_SELECTED));
    EXPECT_EQ(list.GetItemData(2), 77);
    EXPECT_EQ(seen.mask, LVIF_PARAM);
    list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(seen.msg, LVM_SETITEMSTATE);
    EXPECT_EQ(seen.state, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(seen.stateMask, LVIS_SELECTED | LVIS_FOCUSED);
    list.SetViewType(LVS_ICON);
    EXPECT_EQ(list.GetStyle() & LVS_TYPEMASK, LVS_ICON);
    EXPECT_TRUE(list.GetStyle() & LVS_SINGLESEL); // the other style bits stay

    CTreeViewCtrl tree(w);
    tree.InsertItem(u"root", TVI_ROOT);
    EXPECT_EQ(seen.parent, TVI_ROOT);
    EXPECT_EQ(seen.after, TVI_LAST);
    EXPECT_EQ(seen.mask, TVIF_TEXT);
    tree.DeleteAllItems();
    EXPECT_EQ(seen.msg, TVM_DELETEITEM);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(seen.lParam), TVI_ROOT);
    tree.GetRootItem();
    EXPECT_EQ(seen.msg, TVM_GETNEXTITEM);
    EXPECT_EQ(seen.wParam, TVGN_ROOT);

    CComboBox combo(w);
    combo.SetItemData(4, 0xABC);
    EXPECT_EQ(seen.msg, CB_SETITEMDATA);
    EXPECT_EQ(seen.wParam, 4u);
    EXPECT_EQ(seen.lParam, 0xABC);

    // A bad window: every sender gives what SendMessageW gives, 0, and a missing item's data reads as 0.
    DestroyWindow(w);
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(list.GetItemData(0), 0);
    EXPECT_FALSE(list.GetItemRect(0, nullptr, LVIR_ICON));
    EXPECT_EQ(tree.GetRootItem(), nullptr);
}

} // namespace
