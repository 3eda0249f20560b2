// The program's typed resources: every one is found by kind and identifier, and the strings, menus, menu
// bars, accelerators and dialog templates hold what the views rely on.
#include "os/comctl/combobox.h"
#include "os/comctl/common_controls.h"
#include "os/comctl/edit.h"
#include "os/comctl/listview.h"
#include "os/comctl/static.h"
#include "os/comctl/treeview.h"
#include "os/res/res.h"
#include "os/user/dialog.h"
#include "os/user/user.h"
#include "program_fixture.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace resources;

TEST_F(ProgramResources, EveryResourceIsFoundByKindAndIdentifier) {
    struct Case {
        LPCWSTR kind;
        WORD id;
    };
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
        EXPECT_EQ(LoadStringW(nullptr, id, buffer, 260), static_cast<int>(text.size())) << id;
        EXPECT_EQ(std::u16string(buffer), text) << id;
    }
}

// A menu as lines "path > text = command", separators as "path > -", so that a table can state it.
void flatten(const std::vector<port::res::MenuItemTemplate>& items, const std::u16string& path,
             std::vector<std::u16string>& out) {
    for (const auto& item : items) {
        switch (item.kind) {
        case port::res::MenuItemKind::separator:
            out.push_back(path + u"-");
            break;
        case port::res::MenuItemKind::popup:
            flatten(item.items, path + item.text + u" > ", out);
            break;
        case port::res::MenuItemKind::command: {
            std::string n = std::to_string(item.command);
            out.push_back(path + item.text + u" = " + std::u16string(n.begin(), n.end()));
            break;
        }
        }
    }
}

std::vector<std::u16string> menuLines(WORD id) {
    std::vector<std::u16string> out;
    auto menu = port::res::findMenu(nullptr, MAKEINTRESOURCEW(id));
    if (menu)
        flatten(menu->items, u"", out);
    return out;
}

TEST_F(ProgramResources, MenusHoldTheirCommandsInOrder) {
    const std::vector<std::u16string> bar = {
        u"Options > Option 1 = 42019",
        u"Menu > File > Open = 57601",
        u"Menu > File > Save = 57603",
        u"Menu > Reset Device > Soft Reset = 1013",
        u"Menu > Reset Device > Hard Reset = 1014",
        u"Menu > About Tessarine = 57664",
        u"Menu > Exit = 57665",
    };
    EXPECT_EQ(menuLines(205), bar);
    // The text box's context menu is the first submenu, whatever it is called.
    auto edit = port::res::findMenu(nullptr, MAKEINTRESOURCEW(204));
    ASSERT_TRUE(edit);
    ASSERT_FALSE(edit->items.empty());
    std::vector<std::u16string> lines;
    flatten(edit->items[0].items, u"", lines);
    const std::vector<std::u16string> context = {u"Select &All = 57642", u"-", u"Cu&t = 57635",
                                                 u"&Copy = 57634", u"&Paste = 57637"};
    EXPECT_EQ(lines, context);
}

TEST_F(ProgramResources, MenuBarsOpenTheirPopupsOfMenu205) {
    struct Bar {
        WORD id;
        std::vector<port::res::MenuBarButton> buttons;
    };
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
        ASSERT_EQ(bar->buttons.size(), want.buttons.size());
        for (std::size_t i = 0; i < want.buttons.size(); ++i) {
            const auto& b = bar->buttons[i];
            EXPECT_EQ(b.command, want.buttons[i].command) << i;
            EXPECT_EQ(b.labelString, want.buttons[i].labelString) << i;
            EXPECT_EQ(b.popupIndex, want.buttons[i].popupIndex) << i;
            EXPECT_EQ(b.dropDown, want.buttons[i].dropDown) << i;
            if (b.popupIndex != port::res::noPopup) {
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
    const Want want[] = {{'Q', 57665}, {'N', 57600}, {'O', 57601}, {'S', 57603}};
    ASSERT_EQ(tables[0].value.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const ACCEL& a = tables[0].value[i];
        EXPECT_EQ(a.key, want[i].key) << i;
        EXPECT_EQ(a.cmd, want[i].cmd) << i;
        EXPECT_EQ(a.fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), FVIRTKEY | FCONTROL) << i;
    }
}

// One control of a template as the views address it.
struct Control {
    int id;
    const char16_t* className; // a registered class, or null for a predefined one
    WORD predefined;
    DWORD requiredStyle;
    bool visible;
    short x, y, cx, cy;
};

void expectControls(const port::res::DialogTemplate& t, const std::vector<Control>& want) {
    ASSERT_EQ(t.items.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i);
        const auto& item = t.items[i];
        const Control& c = want[i];
        EXPECT_EQ(item.id, c.id);
        EXPECT_EQ(item.className,
                  c.className ? port::res::ResourceName(c.className) : port::res::ResourceName(c.predefined));
        EXPECT_EQ(item.style & c.requiredStyle, c.requiredStyle);
        EXPECT_EQ((item.style & WS_VISIBLE) != 0, c.visible);
        EXPECT_EQ(item.x, c.x);
        EXPECT_EQ(item.y, c.y);
        EXPECT_EQ(item.cx, c.cx);
        EXPECT_EQ(item.cy, c.cy);
    }
}

TEST_F(ProgramResources, DialogTemplatesHoldTheirControls) {
    using port::res::comboBoxClass;
    using port::res::editClass;
    using port::res::staticClass;
    struct Dialog {
        WORD id;
        DWORD requiredStyle;
        short cx, cy;
        std::vector<Control> controls;
    };
    const Dialog dialogs[] = {
        {100,
         WS_POPUP | WS_CAPTION | DS_CENTER,
         126,
         122,
         {{-1, nullptr, staticClass, SS_ICON, true, 11, 17, 20, 20},
          {-1, nullptr, staticClass, SS_NOPREFIX, true, 38, 10, 70, 8},
          {-1, nullptr, staticClass, 0, true, 38, 25, 70, 8},
          {1016, nullptr, staticClass, 0, true, 4, 104, 117, 13}}},
        {130,
         WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
         156,
         129,
         {{1000, u"SysListView32", 0,
           WS_BORDER | WS_TABSTOP | LVS_ICON | LVS_ALIGNLEFT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, true, 7, 7,
           140, 113}}},
        {133,
         WS_CHILD,
         156,
         130,
         {{1010, nullptr, editClass,
           WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
               ES_AUTOHSCROLL | ES_WANTRETURN,
           true, 7, 39, 72, 84},
          {1008, nullptr, staticClass, WS_GROUP, true, 7, 4, 142, 8},
          {1009, nullptr, comboBoxClass, WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, true, 7, 15, 142, 65},
          {1011, u"SysTreeView32", 0, WS_BORDER | WS_HSCROLL | WS_TABSTOP | TVS_HASBUTTONS | TVS_LINESATROOT,
           false, 79, 39, 66, 83}}},
    };
    for (const Dialog& want : dialogs) {
        SCOPED_TRACE(want.id);
        auto t = port::res::findDialog(nullptr, MAKEINTRESOURCEW(want.id));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->style & want.requiredStyle, want.requiredStyle);
        EXPECT_EQ(t->cx, want.cx);
        EXPECT_EQ(t->cy, want.cy);
        EXPECT_EQ(t->pointSize, 8);
        EXPECT_EQ(t->faceName, u"MS Shell Dlg");
        expectControls(*t, want.controls);
    }

    auto about = port::res::findDialog(nullptr, MAKEINTRESOURCEW(100));
    ASSERT_TRUE(about);
    EXPECT_EQ(about->title, u"About tessarine");
    EXPECT_EQ(about->items[0].text, port::res::ResourceName(128));
    EXPECT_EQ(about->items[1].text, port::res::ResourceName(u"tessarine v1.0"));

    // The Device Info dialog's style is given as a number; its own fields are never shown or used.
    auto info = port::res::findDialog(nullptr, MAKEINTRESOURCEW(131));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->style, 0x54000040u);
    EXPECT_EQ(info->cx, 156);
    EXPECT_EQ(info->cy, 129);
    for (const auto& item : info->items)
        EXPECT_EQ(item.style & (WS_VISIBLE | WS_DISABLED), WS_DISABLED);
}

INT_PTR acceptInit(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// The class names in the templates must be ones that the controls register, or the dialogs do not open.
TEST_F(ProgramResources, DialogsOpenWithEveryAddressedControl) {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    const std::pair<WORD, std::vector<int>> cases[] = {
        {100, {1016}}, {130, {1000}}, {131, {}}, {133, {1008, 1009, 1010, 1011}}};
    for (const auto& [id, controls] : cases) {
        SCOPED_TRACE(id);
        HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(id), parent, acceptInit, 0);
        ASSERT_NE(dlg, nullptr);
        for (int control : controls)
            EXPECT_NE(GetDlgItem(dlg, control), nullptr) << control;
        EXPECT_TRUE(DestroyWindow(dlg));
    }
    DestroyWindow(parent);
}

} // namespace
