// The program's typed resources: every one is found by kind and identifier, and the strings, menus, menu
// bars, accelerators and dialog templates hold what the views rely on.
#include "os/comctl/combobox.h"
#include "os/comctl/common_controls.h"
#include "os/comctl/edit.h"
#include "os/comctl/listview.h"
#include "os/comctl/static.h"
#include "os/comctl/treeview.h"
#include "os/gdi/gdi.h"
#include "os/user/dialog.h"
#include "os/user/menu.h"
#include "os/user/resources.h"
#include "os/user/user.h"
#include "program_fixture.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace resources;

// Checks the registered resources from the raw tables up to live windows. The early tests look
// entries up by kind and identifier and read them back through the loaders, with flatten turning a
// loaded menu into text lines for comparison. The menu bar and accelerator tests read the parsed
// tables directly, and the bars are checked against menu 205, whose popups they index. The last
// test creates real dialogs under a hidden-from-template parent window and walks their children in
// step with a table of Control entries. Expectations are mostly literal numbers, so a renumbered
// identifier shows up as a failure.
TEST_F(ProgramResources, EveryResourceIsFoundByKindAndIdentifier) {
    struct Case {
        // Either a small integer type cast to a pointer, such as RT_MENU, or a real string such as
        // u"PNG".
        LPCWSTR kind;
        WORD id;
    };
    // A block's identifier is the string's identifier divided by sixteen, plus one: 42018 / 16
    // gives 2626, hence block 2627.
    const Case cases[] = {
        {RT_DIALOG, 100},
        {RT_DIALOG, 130},
        {RT_DIALOG, 131},
        {RT_DIALOG, 133},
        {RT_MENU, 204},
        {RT_MENU, 205},
        {RT_RCDATA, 59394},
        {RT_RCDATA, 42000},
        {RT_ACCELERATOR, 128},
        // String blocks of sixteen: 128 is in block 9, 42018 in block 2627, 59282 in block 3706.
        {RT_STRING, 9},
        {RT_STRING, 2627},
        {RT_STRING, 3706},
        {RT_ICON, 128},
        {RT_ICON, 209},
        {RT_GROUP_ICON, 128},
        {RT_GROUP_ICON, 209},
        {RT_BITMAP, 202},
        {RT_BITMAP, 204},
        {RT_BITMAP, 205},
        {u"PNG", 207},
        {u"PNG", 208},
    };
    for (const Case& c : cases) {
        // The kind is printed as a number because an RT_ value is not a readable string; streaming
        // it as text would dereference a tiny address.
        SCOPED_TRACE(testing::Message()
                     << "kind " << reinterpret_cast<std::uintptr_t>(c.kind) << " id " << c.id);
        EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(c.id), c.kind), nullptr);
    }
    HACCEL accel = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(IDR_MAINFRAME));
    EXPECT_NE(accel, nullptr);
    DestroyAcceleratorTable(accel);
}

TEST_F(ProgramResources, StringsHoldTheNameAndTheSoftKeyLabels) {
    const std::pair<UINT, std::u16string> cases[] = {
        {128, u"tessarine"}, {42018, u"Options"}, {59282, u"Menu"}};
    for (const auto& [id, text] : cases) {
        WCHAR buffer[260] = {};
        // LoadStringW returns the length without the terminator, so "Options" must give 7; a
        // string that is not found gives 0.
        EXPECT_EQ(LoadStringW(nullptr, id, buffer, 260), static_cast<int>(text.size())) << id;
        EXPECT_EQ(std::u16string(buffer), text) << id;
    }
}

// A loaded menu as lines "path > text = command", separators as "path > -", so that a table can state it.
void flatten(HMENU menu, const std::u16string& path, std::vector<std::u16string>& out) {
    // Items are walked by position, not by command, because separators and popups have no command
    // that could identify them.
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        WCHAR text[128] = {};
        // Built afresh for every item: the call writes the text's length back into cch, so a
        // reused structure would offer the next item too small a buffer.
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = 128;
        // ASSERT needs a function that returns void, and it leaves only this call of flatten. The
        // caller carries on, and its comparison then fails on the missing lines as well.
        ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
        if (info.fType & MFT_SEPARATOR) {
            out.push_back(path + u"-");
        } else if (info.hSubMenu) {
            // The popup adds no line of its own, only a longer prefix: "Menu > " and "File" give
            // "Menu > File > ", under which the item Open becomes "Menu > File > Open = 57601".
            flatten(info.hSubMenu, path + text + u" > ", out);
        } else {
            // The digits are ASCII, so widening them one char at a time gives correct UTF-16.
            const std::string id = std::to_string(info.wID);
            out.push_back(path + text + u" = " + std::u16string(id.begin(), id.end()));
        }
    }
}

// The menus as the views load them, with the commands that their items send.
TEST_F(ProgramResources, MenusLoadWithTheirCommandsInOrder) {
    const std::vector<std::u16string> bar = {
        u"Options > Option 1 = 42019",
        u"Menu > File > Open = 57601",
        u"Menu > File > Save = 57603",
        u"Menu > Reset Device > Soft Reset = 1013",
        u"Menu > Reset Device > Hard Reset = 1014",
        u"Menu > About Tessarine = 57664",
        u"Menu > Exit = 57665",
    };
    HMENU standard = LoadMenuW(module, MAKEINTRESOURCEW(205));
    ASSERT_NE(standard, nullptr);
    std::vector<std::u16string> lines;
    flatten(standard, u"", lines);
    EXPECT_EQ(lines, bar);
    DestroyMenu(standard);
    // The text box's context menu is the first submenu, whatever it is called.
    HMENU edit = LoadMenuW(module, MAKEINTRESOURCEW(204));
    ASSERT_NE(edit, nullptr);
    lines.clear();
    // The submenu still belongs to the loaded menu, so destroying that one frees both. The texts
    // keep their "&" mnemonic marks, which the expected lines therefore contain.
    flatten(GetSubMenu(edit, 0), u"", lines);
    const std::vector<std::u16string> context = {u"Select &All = 57642", u"-", u"Cu&t = 57635",
                                                 u"&Copy = 57634", u"&Paste = 57637"};
    EXPECT_EQ(lines, context);
    DestroyMenu(edit);
}

TEST_F(ProgramResources, MenuBarsOpenTheirPopupsOfMenu205) {
    struct Bar {
        WORD id;
        std::vector<port::res::MenuBarButton> buttons;
    };
    // Both bars label their first button with string 42018, "Options", but only bar 59394 opens a
    // popup there; in bar 42000 that button has a different command and no drop-down.
    const Bar bars[] = {
        {59394, {{59283, 42018, 0, true}, {59282, 59282, 1, true}}},
        {42000, {{42009, 42018, port::res::noPopup, false}, {59282, 59282, 1, true}}},
    };
    auto menu = port::res::findMenu(nullptr, MAKEINTRESOURCEW(205));
    ASSERT_TRUE(menu);
    for (const Bar& want : bars) {
        SCOPED_TRACE(want.id);
        auto bar = port::res::findMenuBar(nullptr, MAKEINTRESOURCEW(want.id));
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->menu, 205u);
        // Must stop the test on a mismatch, since the loop below indexes the bar's buttons by the
        // expected count.
        ASSERT_EQ(bar->buttons.size(), want.buttons.size());
        for (std::size_t i = 0; i < want.buttons.size(); ++i) {
            const auto& b = bar->buttons[i];
            EXPECT_EQ(b.command, want.buttons[i].command) << i;
            EXPECT_EQ(b.labelString, want.buttons[i].labelString) << i;
            EXPECT_EQ(b.popupIndex, want.buttons[i].popupIndex) << i;
            EXPECT_EQ(b.dropDown, want.buttons[i].dropDown) << i;
            // noPopup is a marker and not a position, so it is excluded before the index is used.
            // Other values count the top-level items of menu 205: 0 is "Options" and 1 is "Menu".
            if (b.popupIndex != port::res::noPopup) {
                // The cast turns a negative index into a huge one, so this single comparison
                // guards both ends before the item is read.
                ASSERT_LT(static_cast<std::size_t>(b.popupIndex), menu->items.size());
                EXPECT_EQ(menu->items[b.popupIndex].kind, port::res::MenuItemKind::popup);
            }
        }
    }
}

TEST_F(ProgramResources, AcceleratorsAreCtrlLetters) {
    const auto& tables = programResources().accelerators;
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].name, port::res::ResourceName(128));
    struct Want {
        WORD key;
        WORD cmd;
    };
    // The letters serve as virtual key codes, which equal the upper-case ASCII values. Q, O and S
    // send the same commands as Exit, Open and Save in menu 205.
    const Want want[] = {{'Q', 57665}, {'N', 57600}, {'O', 57601}, {'S', 57603}};
    ASSERT_EQ(tables[0].value.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const ACCEL& a = tables[0].value[i];
        EXPECT_EQ(a.key, want[i].key) << i;
        EXPECT_EQ(a.cmd, want[i].cmd) << i;
        // Masking with all four flags also proves that Shift and Alt are not required, while other
        // bits in fVirt are ignored.
        EXPECT_EQ(a.fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), FVIRTKEY | FCONTROL) << i;
    }
}

// One control of a dialog as the views address it: its class, the style bits it needs, whether it shows, and
// where it sits, in dialog units.
struct Control {
    // Statics with the identifier -1 share it, so they can be told apart only by their place in
    // the order.
    int id;
    const char16_t* className;
    // A minimum: further bits in the real style are accepted, and 0 asks for nothing.
    DWORD requiredStyle;
    bool visible;
    RECT units; // left, top, right, bottom
};

// Window class names ignore case, so both sides are compared in upper case: "SysListView32"
// becomes "SYSLISTVIEW32". Only ASCII letters change.
std::u16string upper(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

// TRUE for WM_INITDIALOG lets the dialog manager set the initial focus; FALSE leaves other
// messages to the default handling.
INT_PTR acceptInit(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// Each dialog opens from its template with its controls, in order, of their classes and styles, shown or not,
// at their places in the dialog's own units: what the views that open them rely on.
TEST_F(ProgramResources, DialogsOpenWithTheirControlsWhereTheyBelong) {
    // The list view and tree view classes must be registered first, as a dialog whose template
    // names an unknown class is not created.
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    // Templates 130 and 133 are WS_CHILD and cannot be created without a parent.
    HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    struct Dialog {
        WORD id;
        DWORD requiredStyle;
        SIZE units;
        std::vector<Control> controls;
    };
    const Dialog dialogs[] = {
        {100,
         WS_POPUP | WS_CAPTION,
         {126, 122},
         {{-1, u"STATIC", SS_ICON, true, {11, 17, 31, 37}},
          {-1, u"STATIC", SS_NOPREFIX, true, {38, 10, 108, 18}},
          {-1, u"STATIC", 0, true, {38, 25, 108, 33}},
          {1016, u"STATIC", 0, true, {4, 104, 121, 117}}}},
        {130,
         WS_CHILD | WS_CLIPSIBLINGS,
         {156, 129},
         {{1000,
           u"SYSLISTVIEW32",
           WS_BORDER | WS_TABSTOP | LVS_ICON | LVS_ALIGNLEFT | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
           true,
           {7, 7, 147, 120}}}},
        {133,
         WS_CHILD,
         {156, 130},
         {{1010,
           u"EDIT",
           WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
               ES_AUTOHSCROLL | ES_WANTRETURN,
           true,
           {7, 39, 79, 123}},
          {1008, u"STATIC", WS_GROUP, true, {7, 4, 149, 12}},
          {1009, u"COMBOBOX", WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, true, {7, 15, 149, 80}},
          {1011,
           u"SYSTREEVIEW32",
           WS_BORDER | WS_HSCROLL | WS_TABSTOP | TVS_HASBUTTONS | TVS_LINESATROOT,
           false,
           {79, 39, 145, 122}}}},
    };
    for (const Dialog& want : dialogs) {
        SCOPED_TRACE(want.id);
        HWND dlg = CreateDialogParamW(module, MAKEINTRESOURCEW(want.id), parent, acceptInit, 0);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(dlg, GWL_STYLE)) & want.requiredStyle,
                  want.requiredStyle);
        // Its font: 8 points of "MS Shell Dlg", 11 pixels high at 96 dpi.
        LOGFONTW font{};
        ASSERT_NE(
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
        EXPECT_EQ(std::u16string(font.lfFaceName), u"MS Shell Dlg");
        // A negative height means character height without internal leading: 8 points * 96 / 72 is
        // 10.67, rounded to 11.
        EXPECT_EQ(font.lfHeight, -11);
        // MapDialogRect scales by the dialog's own font, which is why the font is checked first.
        // The result is compared with the client area, as a template's size excludes caption and
        // border.
        RECT size{0, 0, want.units.cx, want.units.cy};
        ASSERT_TRUE(MapDialogRect(dlg, &size));
        RECT client{};
        GetClientRect(dlg, &client);
        EXPECT_EQ(client.right, size.right);
        EXPECT_EQ(client.bottom, size.bottom);
        // The dialog manager creates controls in template order, each below the last in the
        // z-order, so going from the first child to the next follows the template.
        HWND child = GetWindow(dlg, GW_CHILD);
        for (const Control& c : want.controls) {
            SCOPED_TRACE(testing::Message() << "control " << c.id);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(GetDlgCtrlID(child), c.id);
            WCHAR cls[64] = {};
            GetClassNameW(child, cls, 64);
            EXPECT_EQ(upper(cls), c.className);
            const auto style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
            EXPECT_EQ(style & c.requiredStyle, c.requiredStyle);
            // Reads the control's own style bit; IsWindowVisible would also depend on the dialog
            // and its parent being shown.
            EXPECT_EQ((style & WS_VISIBLE) != 0, c.visible);
            RECT expected = c.units;
            ASSERT_TRUE(MapDialogRect(dlg, &expected));
            RECT placed{};
            GetWindowRect(child, &placed);
            // GetWindowRect answers in screen coordinates; the two corners are moved into the
            // dialog's client area, where the template's positions apply.
            MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&placed), 2);
            EXPECT_EQ(placed.left, expected.left);
            EXPECT_EQ(placed.top, expected.top);
            // A static's type is a number in the low bits, not a set of flags, so it has to be
            // masked out and compared whole.
            const bool icon =
                std::u16string_view(c.className) == u"STATIC" && (c.requiredStyle & SS_TYPEMASK) == SS_ICON;
            if (icon) {
                // An icon's static takes the icon's size: 32 pixels at 96 dpi.
                EXPECT_EQ(placed.right - placed.left, 32);
                EXPECT_EQ(placed.bottom - placed.top, 32);
                // The continue skips the step at the end of the loop, so the walk must advance
                // here or the next entry would be compared with the icon again.
                child = GetWindow(child, GW_HWNDNEXT);
                continue;
            }
            EXPECT_EQ(placed.right, expected.right);
            // A drop-down list's height in the template is that of its open list; closed, it is shorter.
            if (std::u16string_view(c.className) == u"COMBOBOX")
                EXPECT_LT(placed.bottom, expected.bottom);
            else
                EXPECT_EQ(placed.bottom, expected.bottom);
            child = GetWindow(child, GW_HWNDNEXT);
        }
        // The loop stops at the last expected control, so a window left over here is one that the
        // table does not list.
        EXPECT_EQ(child, nullptr) << "more controls than these";

        if (want.id == 100) {
            // The About box: its caption, the program's icon and its name with the version.
            WCHAR text[64] = {};
            GetWindowTextW(dlg, text, 64);
            EXPECT_EQ(std::u16string(text), u"About tessarine");
            // The icon and the name both have the identifier -1, so they are reached by position:
            // the first child and the one after it.
            HWND icon = GetWindow(dlg, GW_CHILD);
            EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0);
            GetWindowTextW(GetWindow(icon, GW_HWNDNEXT), text, 64);
            EXPECT_EQ(std::u16string(text), u"tessarine v1.0");
        }
        EXPECT_TRUE(DestroyWindow(dlg));
    }

    // The Device Info dialog opens, but its own fields are never shown or used.
    HWND info = CreateDialogParamW(module, MAKEINTRESOURCEW(131), parent, acceptInit, 0);
    ASSERT_NE(info, nullptr);
    int fields = 0;
    for (HWND c = GetWindow(info, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++fields) {
        // Both conditions are needed: a hidden control can still be enabled, and a visible one can
        // be disabled.
        EXPECT_FALSE(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE);
        EXPECT_FALSE(IsWindowEnabled(c));
    }
    // Without this count, a dialog with no controls would pass the loop unchecked.
    EXPECT_GT(fields, 0);
    EXPECT_TRUE(DestroyWindow(info));
    DestroyWindow(parent);
}

} // namespace
