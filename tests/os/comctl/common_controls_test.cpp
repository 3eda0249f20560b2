// The common controls' start-up and the menus in the dump: an open popup shows its items with their state.
#include "os/automation/dump.h"
#include "os/automation/json_writer.h"
#include "os/comctl/common_controls.h"
#include "os/comctl/listview.h"
#include "os/comctl/menu_dump.h"
#include "os/comctl/treeview.h"
#include "os/user/input.h"
#include "os/user/menu.h"
#include "os/user/user.h"
#include "support/dump_json.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tess::test::at;
using tess::test::json;
using tess::test::windowOfClass;

TEST(CommonControls, StartUpRegistersTheClassesAndRefusesABadRecord) {
    // The record's size field is four bytes too large, and the call must refuse it even though the
    // class flag is valid.
    INITCOMMONCONTROLSEX bad{sizeof(INITCOMMONCONTROLSEX) + 4, ICC_DATE_CLASSES};
    EXPECT_FALSE(InitCommonControlsEx(&bad));
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
    // The program asks for the date-and-time picker alone; the library's classes come with it.
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    WNDCLASSW wc{};
    EXPECT_TRUE(GetClassInfoW(nullptr, WC_LISTVIEW, &wc));
    EXPECT_TRUE(GetClassInfoW(nullptr, WC_TREEVIEW, &wc));
    // A second call is harmless.
    EXPECT_TRUE(InitCommonControlsEx(&init));
}

// Builds one menu with a checked item, a separator, a greyed item and a submenu holding an
// owner-drawn item. MF_POPUP hands the submenu over to the menu, so DestroyMenu on the result
// frees both.
HMENU sampleMenu() {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | MF_CHECKED, 42011, u"&TreeView");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 57643, u"&Undo");
    HMENU sub = CreatePopupMenu();
    // For an owner-drawn item the last argument is the program's own value, not a text. The dump
    // must write 99 as a number and not follow it as a pointer.
    AppendMenuW(sub, MF_OWNERDRAW, 7, reinterpret_cast<LPCWSTR>(std::uintptr_t{99}));
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
    return menu;
}

TEST(MenuDump, ItemsAreWrittenWithTheirStateAndSubmenus) {
    HMENU menu = sampleMenu();
    port::automation::JsonWriter out(0);
    port::comctl::writeMenuItems(menu, out);
    EXPECT_EQ(out.text(), R"([{"text":"&TreeView","command":42011,"checked":true,"enabled":true},)"
                          R"({"separator":true},)"
                          R"({"text":"&Undo","command":57643,"checked":false,"enabled":false},)"
                          R"({"text":"More","checked":false,"enabled":true,"submenu":)"
                          R"([{"ownerDraw":true,"data":99,"command":7,"checked":false,"enabled":true}]}])");
    DestroyMenu(menu);
    port::automation::JsonWriter gone(0);
    // The handle is stale on purpose: a destroyed menu must give an empty array.
    port::comctl::writeMenuItems(menu, gone);
    EXPECT_EQ(gone.text(), "[]");
}

// Carries the dump out of the timer callback, because the test itself is held inside
// TrackPopupMenuEx while the popup is open.
std::string g_dump;

void dumpThenEscape(HWND, UINT, UINT_PTR id, DWORD);

// First step while the menu is open. The timer would repeat, so it is killed at once. The dump
// waits for a second timer, giving the menu's loop a chance to handle the Down key first.
void selectFirst(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    port::input::keyDown(VK_DOWN);
    port::input::keyUp(VK_DOWN);
    SetTimer(nullptr, 0, 1, dumpThenEscape);
}

// Second step: it takes the dump while the item is selected, then sends Escape, which ends the
// menu's loop and lets TrackPopupMenuEx return.
void dumpThenEscape(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_dump = port::automation::dumpJson();
    port::input::keyDown(VK_ESCAPE);
    port::input::keyUp(VK_ESCAPE);
}

TEST(MenuDump, AnOpenPopupShowsItsMenuInTheDump) {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    tess::test::MessageRecorder rec;
    auto cls = rec.registerClass();
    HWND owner = CreateWindowExW(0, cls.c_str(), u"", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
                                 nullptr, nullptr, nullptr);
    HMENU menu = sampleMenu();
    g_dump.clear();
    // The timer must be set before the menu opens, since TrackPopupMenuEx does not return until
    // the menu closes and its message loop is what runs the callbacks.
    SetTimer(nullptr, 0, 1, selectFirst);
    // With TPM_RETURNCMD the result is the chosen command, and 0 means that Escape closed the menu
    // without a choice.
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 60, owner, nullptr), 0);
    const json open = json::parse(g_dump);
    // "#32768" is the system's window class for popup menus.
    const json* popup = windowOfClass(open, "#32768");
    ASSERT_NE(popup, nullptr) << g_dump;
    EXPECT_EQ(at(popup, "/content/menu"), port::automation::dumpHandle(menu));
    // Down in a freshly opened popup selects its first item, so item 0 is the one expected to
    // carry the mark.
    const json first = at(popup, "/content/items/0");
    EXPECT_EQ(first.value("text", ""), "&TreeView") << g_dump;
    EXPECT_EQ(first.value("command", 0), 42011) << g_dump;
    // The selected item is marked while the menu is open, and only then.
    EXPECT_EQ(first.value("selected", false), true) << g_dump;
    EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & MF_HILITE, 0u);
    // Once closed, the popup is gone from the dump.
    EXPECT_EQ(windowOfClass(json::parse(port::automation::dumpJson()), "#32768"), nullptr);
    DestroyMenu(menu);
    DestroyWindow(owner);
    tess::test::pump();
}

} // namespace
