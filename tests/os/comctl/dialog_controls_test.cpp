// One dialog made from a template with each standard control, drawn on the screen and checked on the pixels
// that must hold whatever the font: the dialog's background, the selection colours of the focused edit, the
// list view and the tree view, and the combo box's white box. Set TESS_SCREENSHOT_DIR to keep the picture.
#include "os/automation/png_file.h"
#include "os/backend/screen.h"
#include "os/comctl/combobox.h"
#include "os/comctl/common_controls.h"
#include "os/comctl/edit.h"
#include "os/comctl/listview.h"
#include "os/comctl/treeview.h"
#include "os/gdi/gdi.h"
#include "os/res/res.h"
#include "os/user/dialog.h"
#include "os/user/user.h"
#include "support/input_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr WORD kDialog = 300;
enum : int { kStatic = 10, kEdit, kCombo, kList, kTree };

port::res::ResourceTable dialogTable() {
    using port::res::DialogItemTemplate;
    port::res::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 160;
    t.cy = 200;
    t.pointSize = 8;
    t.faceName = u"Tahoma";
    auto item = [](port::res::ResourceName cls, const char16_t* text, int id, DWORD style, short x, short y,
                   short cx, short cy) {
        DialogItemTemplate i;
        i.className = cls;
        i.text = text;
        i.id = id;
        i.style = WS_CHILD | WS_VISIBLE | style;
        i.x = x, i.y = y, i.cx = cx, i.cy = cy;
        return i;
    };
    t.items = {
        item(port::res::staticClass, u"&Query:", kStatic, 0, 4, 4, 60, 10),
        item(port::res::editClass, u"selected text", kEdit, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 4, 18,
             150, 14),
        item(port::res::comboBoxClass, u"", kCombo, WS_TABSTOP | CBS_DROPDOWNLIST, 4, 38, 150, 80),
        item(u"SysListView32", u"", kList, WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 4, 58,
             150, 60),
        item(u"SysTreeView32", u"", kTree,
             WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 4, 124, 150,
             60),
    };
    port::res::ResourceTable table;
    table.dialogs.push_back({kDialog, t});
    return table;
}

INT_PTR dialogProc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

RECT rectOf(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

// How many pixels of the screen rectangle have exactly the colour (the screen keeps 0x00RRGGBB words).
int countColour(const RECT& r, COLORREF colour) {
    const port::gdi::Surface& s = port::Screen::get().surface();
    const std::uint32_t want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    int n = 0;
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, s.height); ++y)
        for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, s.width); ++x)
            n += (s.pixels[y * s.stride + x] & 0xFFFFFF) == want;
    return n;
}

// The area of the rectangle's part on the screen.
int area(const RECT& r) {
    const port::Screen& s = port::Screen::get();
    const LONG w = std::min<LONG>(r.right, s.width()) - std::max<LONG>(r.left, 0);
    const LONG h = std::min<LONG>(r.bottom, s.height()) - std::max<LONG>(r.top, 0);
    return w > 0 && h > 0 ? static_cast<int>(w * h) : 0;
}

TEST(DialogControls, EachControlDrawsItsBackgroundAndSelectionColours) {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x7A0000));
    const port::res::ResourceTable table = dialogTable();
    ASSERT_TRUE(port::res::registerModule(module, table));

    HWND dlg = CreateDialogParamW(module, MAKEINTRESOURCEW(kDialog), nullptr, dialogProc, 0);
    ASSERT_NE(dlg, nullptr);
    HWND edit = GetDlgItem(dlg, kEdit);
    HWND combo = GetDlgItem(dlg, kCombo);
    HWND list = GetDlgItem(dlg, kList);
    HWND tree = GetDlgItem(dlg, kTree);
    ASSERT_TRUE(edit && combo && list && tree && GetDlgItem(dlg, kStatic));

    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"CM_WiFiEntries"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);

    LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 140, const_cast<LPWSTR>(u"Name"), 0, 0};
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < 3; ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<LPWSTR>(i == 1 ? u"selected row" : u"row");
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    LVITEMW state{};
    state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));

    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(u"wap-provisioningdoc");
    auto root = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    ASSERT_NE(root, nullptr);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));

    // The focused edit shows its whole text selected.
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    tess::test::pump();

    if (const char* dir = std::getenv("TESS_SCREENSHOT_DIR")) {
        EXPECT_TRUE(port::automation::writeScreenshot(std::string(dir) + "/dialog_controls.png"));
    }

    // The dialog's own background shows between the controls.
    RECT between = rectOf(dlg);
    between.top = rectOf(edit).bottom + 1;
    between.bottom = rectOf(combo).top - 1;
    ASSERT_GT(area(between), 0);
    EXPECT_EQ(countColour(between, GetSysColor(COLOR_STATIC)), area(between));

    // The selection colours: the focused edit's selected text and the selected list row in the highlight
    // colour, the unfocused list and tree keeping their selection shown (LVS_SHOWSELALWAYS,
    // TVS_SHOWSELALWAYS).
    EXPECT_GT(countColour(rectOf(edit), GetSysColor(COLOR_HIGHLIGHT)), area(rectOf(edit)) / 20);
    RECT row{};
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
    const int rowSelected =
        countColour(row, GetSysColor(COLOR_BTNFACE)) + countColour(row, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_GT(rowSelected, area(row) / 3);
    EXPECT_GT(countColour(rectOf(tree), GetSysColor(COLOR_BTNFACE)) +
                  countColour(rectOf(tree), GetSysColor(COLOR_HIGHLIGHT)),
              0);
    // The combo box is a white box with a border.
    EXPECT_GT(countColour(rectOf(combo), GetSysColor(COLOR_WINDOW)), area(rectOf(combo)) / 3);

    // Focus moves the selection colour: once the list has the focus its row is in the highlight colour and
    // the edit's text is no longer highlighted.
    SetFocus(list);
    tess::test::pump();
    EXPECT_GT(countColour(row, GetSysColor(COLOR_HIGHLIGHT)), area(row) / 3);
    EXPECT_EQ(countColour(rectOf(edit), GetSysColor(COLOR_HIGHLIGHT)), 0);

    DestroyWindow(dlg);
    tess::test::pump();
    EXPECT_TRUE(port::res::unregisterModule(module));
}

} // namespace
