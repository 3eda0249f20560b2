// Menus: items found and changed by position and by command (inside submenus too), stale handles, loading
// from the module's templates, and popup menus driven by stylus and keys on the virtual clock.
#include "os/backend/screen.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/res/res.h"
#include "os/user/input.h"
#include "os/user/menu.h"
#include "os/user/user.h"
#include "support/idle_steps.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

using namespace tess::test;
using port::res::MenuItemTemplate;

// The value -1 as the UINT that the state-reporting calls return. EnableMenuItem returns a BOOL,
// so its answer is cast to UINT before it is compared with this.
constexpr UINT kNotFound = 0xFFFFFFFFu;

// The standard bar's menu: "Options" (Option 1) and "Menu" (File, Reset Device, About, Exit).
port::res::MenuTemplate standardMenu() {
    port::res::MenuTemplate t;
    // The tests address these items by position, so their order matters: Options is 0 and Menu is
    // 1. Inside Menu, File is 0, Reset Device 1, the separator 2, About 3 and Exit 4.
    t.items = {
        MenuItemTemplate::popup(u"Options", {MenuItemTemplate::item(u"Option 1", 42019)}),
        MenuItemTemplate::popup(
            u"Menu", {MenuItemTemplate::popup(u"File", {MenuItemTemplate::item(u"Open", 57601),
                                                        MenuItemTemplate::item(u"Save", 57603)}),
                      MenuItemTemplate::popup(u"Reset Device", {MenuItemTemplate::item(u"Soft Reset", 1013),
                                                                MenuItemTemplate::item(u"Hard Reset", 1014)}),
                      MenuItemTemplate::separator(), MenuItemTemplate::item(u"About Tessarine", 57664),
                      MenuItemTemplate::item(u"Exit", 57665)})};
    return t;
}

std::u16string itemText(HMENU menu, UINT position) {
    // Zeroed, so an item for which no text is written yields an empty string instead of stack
    // contents.
    WCHAR buffer[64] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.dwTypeData = buffer;
    // The size is counted in characters and includes the terminator, so at most 63 characters of
    // text come back.
    info.cch = 64;
    // A failed read becomes a visible word in describe's result, so a wrong position shows up in
    // the compared string.
    if (!GetMenuItemInfoW(menu, position, TRUE, &info))
        return u"<missing>";
    return buffer;
}

// The items of a menu as "text:command" ("-" for a separator, ">" before a submenu's text).
std::u16string describe(HMENU menu) {
    std::u16string out;
    // A dead handle has a count of -1, so the loop never runs and the result is empty, just as for
    // a menu without items.
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (!out.empty())
            out += u", ";
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            out += u"-";
            continue;
        }
        // Submenus leave the loop here without a command or state marks, so a check mark set on a
        // submenu item has to be read with GetMenuState.
        if (state & MF_POPUP) {
            out += u">" + itemText(menu, static_cast<UINT>(i));
            continue;
        }
        // A checked "Save" gives "Save:57603*". With both marks the star comes before the tilde,
        // as in "Option 1:42019*~".
        out += itemText(menu, static_cast<UINT>(i)) + u":" +
               port::fromUtf8(std::to_string(GetMenuItemID(menu, i)));
        if (state & MF_CHECKED)
            out += u"*";
        if (state & MF_GRAYED)
            out += u"~";
    }
    return out;
}

TEST(MenuItems, CommandsAreFoundInsideSubmenusAndMissingOnesAnswerMinusOne) {
    auto t = standardMenu();
    HMENU top = LoadMenuIndirectW(&t);
    ASSERT_NE(top, nullptr);
    // Handles from GetSubMenu are still owned by the loaded menu. Only the top menu is destroyed
    // at the end, and that takes these with it.
    HMENU menu = GetSubMenu(top, 1);
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);

    // Checking "Save" through the top menu reaches File's item; the previous state comes back each time.
    EXPECT_EQ(CheckMenuItem(top, 57603, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    // The same call again: the answer is now MF_CHECKED because it reports what the call before
    // left, not what this one sets.
    EXPECT_EQ(CheckMenuItem(top, 57603, MF_BYCOMMAND | MF_CHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_CHECKED, MF_CHECKED);
    // Hard Reset lies two levels below the top menu. The first call answers "enabled" and grays
    // it, the second answers "grayed" and enables it again, so the item ends as it began.
    EXPECT_EQ(EnableMenuItem(top, 1014, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(top, 1014, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    // Position 0 here is the File submenu itself: an item that opens a submenu can carry a check
    // mark too.
    EXPECT_EQ(CheckMenuItem(menu, 0, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(describe(file), u"Open:57601, Save:57603*");

    // Absent commands and positions: -1 for every call that reports a state.
    EXPECT_EQ(CheckMenuItem(top, 4242, MF_BYCOMMAND | MF_CHECKED), kNotFound);
    EXPECT_EQ(static_cast<UINT>(EnableMenuItem(top, 4242, MF_BYCOMMAND | MF_GRAYED)), kNotFound);
    EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);
    // File has positions 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(CheckMenuItem(file, 2, MF_BYPOSITION | MF_CHECKED), kNotFound);
    EXPECT_EQ(GetMenuState(top, 4242, MF_BYCOMMAND), kNotFound);
    EXPECT_EQ(GetMenuItemID(file, 7), kNotFound);
    EXPECT_EQ(GetMenuItemID(top, 0), kNotFound); // a submenu has no command
    EXPECT_EQ(GetMenuItemID(menu, 2), 0u);       // a separator's command is 0
    EXPECT_EQ(GetSubMenu(file, 0), nullptr);
    EXPECT_EQ(GetSubMenu(file, -1), nullptr);
    // A submenu's state carries its item count.
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), MF_POPUP | (2u << 8));
    EXPECT_TRUE(DestroyMenu(top));
}

TEST(MenuItems, TheOptionsMenuIsRebuiltByPositionAndCheckedByCommand) {
    auto t = standardMenu();
    HMENU top = LoadMenuIndirectW(&t);
    HMENU options = GetSubMenu(top, 0);
    // Replacing an item: delete it, insert the new one at its place.
    ASSERT_TRUE(DeleteMenu(options, 0, MF_BYPOSITION));
    // Options had a single item, so this inserts at position 0 of a menu that is empty at the
    // moment.
    ASSERT_TRUE(InsertMenuW(options, 0, MF_BYPOSITION | MF_STRING, 42010, u"Map networks"));
    // Until it is inserted below, this menu belongs to the test alone; from then on it lives and
    // dies with Options.
    HMENU viewMode = CreatePopupMenu();
    AppendMenuW(viewMode, MF_STRING, 42011, u"&TreeView");
    AppendMenuW(viewMode, MF_STRING, 42012, u"&ListView");
    AppendMenuW(viewMode, MF_STRING, 42013, u"&HtmlView");
    // With MF_POPUP the argument that otherwise holds the command carries the submenu's handle,
    // hence the cast.
    ASSERT_TRUE(InsertMenuW(options, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(viewMode),
                            u"View mode"));
    // A position past the end appends.
    ASSERT_TRUE(InsertMenuW(options, 99, MF_BYPOSITION | MF_STRING, 42014, u"Export"));
    EXPECT_EQ(describe(options), u"Map networks:42010, >View mode, Export:42014");

    // The mode switch: the chosen command checked, the two others not, all found from "Options".
    for (UINT id : {42011u, 42012u, 42013u})
        CheckMenuItem(options, id, MF_BYCOMMAND | (id == 42012u ? MF_CHECKED : MF_UNCHECKED));
    // The calls named Options, yet the marks are in the submenu: a search by command goes down
    // into it. Each of the three gets its mark set or cleared explicitly, so exactly one stays
    // checked.
    EXPECT_EQ(describe(viewMode), u"&TreeView:42011, &ListView:42012*, &HtmlView:42013");

    // By command: inserted before the item in its own submenu, deleted from there.
    ASSERT_TRUE(InsertMenuW(top, 42013, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 42015, u"Raw"));
    EXPECT_EQ(describe(viewMode), u"&TreeView:42011, &ListView:42012*, Raw:42015~, &HtmlView:42013");
    ASSERT_TRUE(DeleteMenu(top, 42011, MF_BYCOMMAND));
    // A command that is not found makes the insertion fail. It does not fall back to appending, as
    // a position past the end does.
    EXPECT_FALSE(InsertMenuW(top, 4242, MF_BYCOMMAND | MF_STRING, 1, u"Nowhere"));
    // Options has three items at 0 to 2. Deletion does not accept position 3, although an
    // insertion there would append.
    EXPECT_FALSE(DeleteMenu(options, 3, MF_BYPOSITION));
    EXPECT_EQ(describe(viewMode), u"&ListView:42012*, Raw:42015~, &HtmlView:42013");

    // RemoveMenu hands the submenu back alive; DeleteMenu destroys it.
    ASSERT_TRUE(RemoveMenu(options, 1, MF_BYPOSITION));
    // Between the removal and the next insertion nothing but this variable refers to the submenu.
    // Without the insertion below, the test would have to destroy it itself.
    EXPECT_TRUE(IsMenu(viewMode));
    ASSERT_TRUE(InsertMenuW(options, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(viewMode),
                            u"View mode"));
    ASSERT_TRUE(DeleteMenu(options, 1, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(viewMode));
    EXPECT_TRUE(DestroyMenu(top));
}

TEST(MenuItems, ItemInfoReadsAndChangesTextStateAndData) {
    HMENU m = CreatePopupMenu();
    // The ampersand and the tab with the shortcut are part of the stored text. That makes it
    // longer than the four-character buffer used below.
    AppendMenuW(m, MF_STRING | MF_CHECKED, 7, u"Cu&t\tCtrl+X");
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // The mask chooses which fields the call fills in; the others in the record keep what they
    // held.
    info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_DATA;
    WCHAR small[4];
    info.dwTypeData = small;
    info.cch = 4;
    // FALSE makes 7 a command; with TRUE it would be a position, and this menu has only position
    // 0.
    ASSERT_TRUE(GetMenuItemInfoW(m, 7, FALSE, &info));
    // A short buffer takes what fits, terminated.
    EXPECT_EQ(std::u16string(small), u"Cu&");
    // The field works both ways: 4 went in as the room including the terminator, and 3 comes out
    // as the characters copied.
    EXPECT_EQ(info.cch, 3u);
    EXPECT_EQ(info.wID, 7u);
    EXPECT_EQ(info.fState & MFS_CHECKED, MFS_CHECKED);

    MENUITEMINFOW change{};
    change.cbSize = sizeof change;
    // Setting the state replaces all of it: the item was checked, and as only MFS_GRAYED is given
    // here, the check mark goes. The command is not in the mask, so 7 still finds the item below.
    change.fMask = MIIM_STATE | MIIM_DATA;
    change.fState = MFS_GRAYED;
    change.dwItemData = 99;
    ASSERT_TRUE(SetMenuItemInfoW(m, 0, TRUE, &change));
    EXPECT_EQ(GetMenuState(m, 7, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED), MF_GRAYED);
    info.fMask = MIIM_DATA;
    ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &info));
    EXPECT_EQ(info.dwItemData, 99u);
    info.cbSize = 8; // a record of unknown size is refused
    EXPECT_FALSE(GetMenuItemInfoW(m, 0, TRUE, &info));
    DestroyMenu(m);
}

TEST(MenuItems, DestroyedAndForeignHandlesFailWithTheMenuError) {
    HMENU top = CreateMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 5, u"Five");
    ASSERT_TRUE(AppendMenuW(top, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Sub"));
    ASSERT_TRUE(DestroyMenu(top));
    // The submenu went with its parent.
    HWND window = GetDesktopWindow();
    // Four kinds of bad handle have to fail alike: a destroyed menu, a submenu destroyed through
    // its parent, null, and a live handle that is a window's and not a menu's.
    for (HMENU bad : {top, sub, static_cast<HMENU>(nullptr), reinterpret_cast<HMENU>(window)}) {
        // Cleared in each round, so an error left by the previous handle cannot satisfy the checks
        // that follow.
        SetLastError(0);
        EXPECT_FALSE(IsMenu(bad));
        EXPECT_EQ(GetMenuItemCount(bad), -1);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
        EXPECT_EQ(CheckMenuItem(bad, 5, MF_CHECKED), kNotFound);
        EXPECT_FALSE(AppendMenuW(bad, MF_STRING, 1, u"x"));
        EXPECT_FALSE(DeleteMenu(bad, 0, MF_BYPOSITION));
        EXPECT_FALSE(DestroyMenu(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
        // The refusal must come before the menu loop starts, because no steps are queued here that
        // could close a popup.
        EXPECT_EQ(TrackPopupMenuEx(bad, TPM_RETURNCMD, 0, 0, window, nullptr), 0);
    }
    // A popup item must name a live menu.
    HMENU m = CreateMenu();
    EXPECT_FALSE(AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Gone"));
    // The refused append leaves no half-made item behind.
    EXPECT_EQ(GetMenuItemCount(m), 0);
    DestroyMenu(m);
}

TEST(MenuItems, LoadMenuReadsTheModulesTemplate) {
    // The module handle is just a number here. It becomes usable by LoadMenuW once the table is
    // registered under it.
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x00500000));
    port::res::ResourceTable table;
    table.menus.push_back({port::res::ResourceName(205), standardMenu()});
    auto grayed = standardMenu();
    // Only this copy changes. The template already stored under 205 keeps a plain "Option 1".
    grayed.items[0].items[0].grayed = true;
    grayed.items[0].items[0].checked = true;
    table.menus.push_back({port::res::ResourceName(u"GRAYED"), grayed});
    ASSERT_TRUE(port::res::registerModule(module, table));
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(205));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(describe(menu), u">Options, >Menu");
    EXPECT_EQ(describe(GetSubMenu(menu, 1)), u">File, >Reset Device, -, About Tessarine:57664, Exit:57665");
    // Stored as "GRAYED" and asked for as "grayed": names are matched without regard to case.
    HMENU g = LoadMenuW(module, u"grayed");
    EXPECT_EQ(describe(GetSubMenu(g, 0)), u"Option 1:42019*~");
    // Each load is a menu of its own.
    HMENU again = LoadMenuW(module, MAKEINTRESOURCEW(205));
    DeleteMenu(GetSubMenu(again, 0), 0, MF_BYPOSITION);
    // The menu loaded first still has its Option 1 after the later one lost its own, so the two
    // loads share no items.
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 0)), 1);
    EXPECT_EQ(LoadMenuW(module, MAKEINTRESOURCEW(204)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    for (HMENU h : {menu, g, again})
        DestroyMenu(h);
    // The registration is not tied to the local table's lifetime, so it is undone by hand.
    port::res::unregisterModule(module);
}

// ---- popup menus

using Steps = tess::test::IdleSteps;

// Null when no popup window exists, which is how track() checks that the menu closed. With a
// submenu open there are two such windows and this returns just one, so counting is left to
// visiblePopups().
HWND openPopup() {
    return FindWindowW(POPUPMENU_CLASS, nullptr);
}

// Walks the desktop's children, that is the top-level windows, and compares class names. Popups
// that exist but are not shown yet are left out, which the test of WM_INITMENUPOPUP relies on.
int visiblePopups() {
    int n = 0;
    for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        WCHAR cls[16] = {};
        GetClassNameW(h, cls, 16);
        if (std::u16string(cls) == POPUPMENU_CLASS && IsWindowVisible(h))
            ++n;
    }
    return n;
}

POINT centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Each test opens the same menu over a recorded owner window. The items sit at fixed positions:
// Select All 0, separator 1, Cut 2, Copy 3, Paste 4, More 5.
struct Popups : ::testing::Test {
    MessageRecorder rec;
    Handler handler;
    HWND owner = nullptr;
    HMENU menu = nullptr;
    HMENU sub = nullptr;

    void SetUp() override {
        // The member is looked up again for each message, so a test can set its handler after the
        // window exists. Without one, nullopt gives no answer of its own.
        auto cls = rec.registerClass([this](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
            return handler ? handler(h, m, w, l) : std::nullopt;
        });
        // The owner covers y from 26 to 294 (26 + 268) on the 320-pixel-high screen, leaving
        // strips above and below it free.
        owner = CreateWindowExW(0, cls.c_str(), u"", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr, nullptr,
                                nullptr, nullptr);
        // "Select &All", a separator, "Cu&t" (grayed), "&Copy", "&Paste", and a submenu "&More".
        menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 57642, u"Select &All");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 57635, u"Cu&t");
        AppendMenuW(menu, MF_STRING, 57634, u"&Copy");
        AppendMenuW(menu, MF_STRING, 57637, u"&Paste");
        sub = CreatePopupMenu();
        AppendMenuW(sub, MF_STRING, 42011, u"&TreeView");
        AppendMenuW(sub, MF_STRING, 42012, u"&ListView");
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"&More");
        // Whatever creating the window left in the queue is dispatched first and then forgotten,
        // so a test's record starts with its own menu.
        pump();
        rec.clear();
        // These come from showing, activating and painting windows. Leaving them out lets the
        // tests compare the menu's messages as exact sequences.
        rec.ignore({WM_PAINT, WM_ERASEBKGND, WM_NCPAINT, WM_CAPTURECHANGED, WM_WINDOWPOSCHANGING,
                    WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE, WM_SETCURSOR, WM_ACTIVATE, WM_MOUSEACTIVATE,
                    WM_SETFOCUS, WM_KILLFOCUS});
    }
    void TearDown() override {
        // Destroying the top menu also destroys the submenu appended to it, so that one needs no
        // call. In the test where the owner is destroyed early, the next call finds it gone, and
        // its result is not looked at.
        DestroyMenu(menu);
        DestroyWindow(owner);
        pump();
    }

    // A tap on item `position` of the open popup of `m`.
    std::function<void()> tapItem(HMENU m, UINT position) {
        // The rectangle is looked up when the step runs, not when the list of steps is built,
        // because the popup is not open until then. For the same reason the menu and position are
        // captured by value.
        return [m, position] {
            RECT r{};
            ASSERT_TRUE(GetMenuItemRect(nullptr, m, position, &r)) << "item " << position << " is not shown";
            POINT p = centre(r);
            port::input::stylusDown(p.x, p.y);
            port::input::stylusUp(p.x, p.y);
        };
    }
    // Press and release belong to one step, so no other step can run while the key is down.
    static std::function<void()> keyStep(UINT vk) {
        return [vk] {
            port::input::keyDown(vk);
            port::input::keyUp(vk);
        };
    }
    // TrackPopupMenuEx does not return until the menu closes, so the steps must be set up
    // beforehand and act from inside its loop. The result is the chosen command or 0 with
    // TPM_RETURNCMD; without that flag it is TRUE, even when nothing was chosen.
    int track(std::deque<std::function<void()>> steps, UINT flags = TPM_RETURNCMD, int x = 20, int y = 60) {
        Steps s(std::move(steps));
        const int result = TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
        EXPECT_TRUE(s.finished()) << "the menu closed before its steps ran";
        EXPECT_EQ(openPopup(), nullptr) << "the popup outlived its loop";
        return result;
    }
};

TEST_F(Popups, ATapOnAnItemReturnsOrPostsItsCommand) {
    EXPECT_EQ(track({tapItem(menu, 3)}), 57634);
    // Pumped before counting, so a command posted by mistake would have reached the record.
    pump();
    EXPECT_EQ(rec.count(WM_COMMAND), 0u);
    rec.clear();
    // Without TPM_RETURNCMD the owner gets the command posted, after the loop's end.
    EXPECT_EQ(track({tapItem(menu, 4)}, TPM_LEFTALIGN), TRUE);
    EXPECT_TRUE(rec.check({sent(WM_ENTERMENULOOP, owner), withL(sent(WM_INITMENUPOPUP, owner), 0),
                           sent(WM_EXITMENULOOP, owner)}));
    // The check before this passes without a WM_COMMAND, so at that point the command is still
    // waiting in the queue. That check also empties the record, which is why the next one lists
    // the command alone.
    pump();
    EXPECT_TRUE(rec.check({withL(withW(posted(WM_COMMAND, owner), 57637), 0)}));
}

TEST_F(Popups, ATapOutsideOrEscapeDismissesWithNothingChosen) {
    EXPECT_EQ(track({[] {
                  port::input::stylusDown(200, 300);
                  port::input::stylusUp(200, 300);
              }}),
              0);
    // Without TPM_RETURNCMD the result is TRUE although Escape chose nothing. Only the missing
    // WM_COMMAND after the pump tells the two cases apart.
    EXPECT_EQ(track({keyStep(VK_ESCAPE)}, TPM_LEFTALIGN), TRUE);
    pump();
    EXPECT_EQ(rec.count(WM_COMMAND), 0u);
    // A grayed item and a separator do not choose; the menu stays open until dismissed.
    EXPECT_EQ(track({tapItem(menu, 2), tapItem(menu, 1), keyStep(VK_ESCAPE)}), 0);
}

TEST_F(Popups, KeysMoveOverEnabledItemsWithWrapAndMnemonicsChoose) {
    // Down from nothing: Select All; Down skips the separator and the grayed Cut: Copy.
    EXPECT_EQ(track({keyStep(VK_DOWN), keyStep(VK_DOWN), keyStep(VK_RETURN)}), 57634);
    // Up from nothing takes the last item; Down from the last wraps to the first.
    EXPECT_EQ(track({keyStep(VK_UP), keyStep(VK_DOWN), keyStep(VK_RETURN)}), 57642);
    // The virtual key of a letter is its capital, and it matches the letter after the ampersand in
    // "&Paste". The item is chosen at once, without Return.
    EXPECT_EQ(track({keyStep('P')}), 57637);
    // A mnemonic typed as a character, and one of a grayed item, which does nothing.
    EXPECT_EQ(track({[] { port::input::character(u'c'); }}), 57634);
    // Cut is grayed, so its letter leaves the menu open. Escape is then needed to end the loop,
    // and track() would complain if the menu had closed before that step.
    EXPECT_EQ(track({keyStep('T'), keyStep(VK_ESCAPE)}), 0);
}

// The second run goes down and up again: M opens More, Escape leaves just the top popup, Right
// opens More once more with TreeView selected, and Return gives 42011.
TEST_F(Popups, SubmenusOpenOnTapAndEscapeClosesOnlyTheInnermost) {
    EXPECT_EQ(track({tapItem(menu, 5), tapItem(sub, 1)}), 42012);
    // Both levels share one enter and exit pair. The number with WM_INITMENUPOPUP is the submenu's
    // position in its parent, 5 for More, and 0 for the top menu.
    EXPECT_TRUE(rec.check({sent(WM_ENTERMENULOOP, owner),
                           withL(withW(sent(WM_INITMENUPOPUP, owner), reinterpret_cast<WPARAM>(menu)), 0),
                           withL(withW(sent(WM_INITMENUPOPUP, owner), reinterpret_cast<WPARAM>(sub)), 5),
                           sent(WM_EXITMENULOOP, owner)}));
    // Keys: the mnemonic opens the submenu with its first item selected; Escape closes it, the top stays.
    EXPECT_EQ(track({keyStep('M'), [] { EXPECT_EQ(visiblePopups(), 2); }, keyStep(VK_ESCAPE),
                     [] { EXPECT_EQ(visiblePopups(), 1); }, keyStep(VK_RIGHT), keyStep(VK_RETURN)}),
              42011);
}

TEST_F(Popups, InitMenuPopupComesBeforeThePopupIsShownAndItsChangesHold) {
    std::vector<int> popupsSeen;
    handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_INITMENUPOPUP) {
            // Counted while the message is being handled: 0 for the top menu, and 1 for the
            // submenu, when only the top popup is on the screen.
            popupsSeen.push_back(visiblePopups());
            // The owner's last word on the items: Copy becomes grayed.
            if (reinterpret_cast<HMENU>(w) == menu)
                EnableMenuItem(menu, 57634, MF_BYCOMMAND | MF_GRAYED);
        }
        return std::nullopt;
    };
    // The tap on Copy must do nothing, since it was grayed during WM_INITMENUPOPUP. Had the change
    // come too late, the menu would end there with 57634 and the later steps would never run.
    EXPECT_EQ(track({tapItem(menu, 3), tapItem(menu, 5), tapItem(sub, 0)}), 42011);
    EXPECT_EQ(popupsSeen, (std::vector<int>{0, 1}));
    EXPECT_EQ(rec.count(WM_INITMENUPOPUP), 2u);
    // TPM_NONOTIFY: no messages to the owner at all.
    rec.clear();
    EXPECT_EQ(track({tapItem(menu, 0)}, TPM_RETURNCMD | TPM_NONOTIFY), 57642);
    pump();
    EXPECT_TRUE(rec.check({}));
}

TEST_F(Popups, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
    // Only the address matters: it is a value that must come back unchanged in both the measure
    // and the draw messages.
    static const int tag = 0;
    const auto data = reinterpret_cast<ULONG_PTR>(&tag);
    // For an owner-drawn item the text argument carries the item's data. Inserting at 0 also moves
    // the fixture's items down by one for this test.
    ASSERT_TRUE(InsertMenuW(menu, 0, MF_BYPOSITION | MF_OWNERDRAW, 500, reinterpret_cast<LPCWSTR>(data)));
    std::vector<DRAWITEMSTRUCT> drawn;
    handler = [&](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            EXPECT_EQ(w, 0u);
            EXPECT_EQ(mis->CtlType, ODT_MENU);
            EXPECT_EQ(mis->itemID, 500u);
            EXPECT_EQ(mis->itemData, data);
            mis->itemWidth = 120;
            mis->itemHeight = 30;
            return TRUE;
        }
        if (m == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
            // The record is copied because the pointer is good only while the message is being
            // handled.
            drawn.push_back(*dis);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(dis->hDC, &dis->rcItem, red);
            DeleteObject(red);
            return TRUE;
        }
        return std::nullopt;
    };
    RECT item{};
    // Press and release are separate steps, so the loop gets to handle the press and redraw the
    // item as selected before the release chooses it. The first step also stores the rectangle
    // that the second one uses.
    EXPECT_EQ(track({[&] {
                         ASSERT_TRUE(GetMenuItemRect(nullptr, menu, 0, &item));
                         HDC dc = GetDC(nullptr);
                         POINT c = centre(item);
                         EXPECT_EQ(GetPixel(dc, c.x, c.y), RGB(255, 0, 0));
                         ReleaseDC(nullptr, dc);
                         port::input::stylusDown(c.x, c.y);
                     },
                     [&] {
                         POINT c = centre(item);
                         port::input::stylusUp(c.x, c.y);
                     }}),
              500);
    EXPECT_EQ(item.bottom - item.top, 30);
    // The height is the owner's 30 exactly, but the width is only a lower bound: the popup has one
    // width for all its items, and another may need more.
    EXPECT_GE(item.right - item.left, 120);
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn.front().CtlType, ODT_MENU);
    EXPECT_EQ(drawn.front().itemID, 500u);
    EXPECT_EQ(drawn.front().itemData, data);
    // In a menu's draw message this field holds the menu handle, not a window, hence the cast.
    EXPECT_EQ(drawn.front().hwndItem, reinterpret_cast<HWND>(menu));
    EXPECT_EQ(drawn.front().itemState & ODS_SELECTED, 0u);
    // The press selected the item, and it was drawn again as selected.
    EXPECT_EQ(drawn.back().itemState & ODS_SELECTED, ODS_SELECTED);
}

TEST_F(Popups, AlignmentPlacesThePopupAndKeepsItOnTheScreen) {
    struct Case {
        UINT flags;
        int x, y;
        bool useExclude;
        // Which edges must sit where: -1 for "do not care".
        int left, top, right, bottom;
    };
    const RECT bar{0, 294, 120, 320};
    // In the third case the popup would run off the screen from (235, 310), so that point becomes
    // its bottom right corner. In the fourth, right-alignment at x = 5 would give a negative left
    // edge, and 0 is expected instead.
    const Case cases[] = {
        {TPM_LEFTALIGN | TPM_TOPALIGN, 20, 60, false, 20, 60, -1, -1},
        {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 200, 250, false, -1, -1, 200, 250},
        // Too near the right and bottom edges: turned to the other side of the point.
        {TPM_LEFTALIGN | TPM_TOPALIGN, 235, 310, false, -1, -1, 235, 310},
        // Right-aligned at the left edge: pushed onto the screen.
        {TPM_RIGHTALIGN, 5, 60, false, 0, 60, -1, -1},
        // A menu bar's button: the popup opens above it without covering it.
        {TPM_LEFTALIGN | TPM_VERTICAL, 0, 294, true, 0, -1, -1, 294},
    };
    for (const Case& c : cases) {
        RECT r{};
        TPMPARAMS params{sizeof(TPMPARAMS), bar};
        // The rectangle has to be read by a step while the popup is open, because the window is
        // gone once the call returns. Steps is used directly since track() has no way to pass the
        // excluded rectangle.
        Steps s({[&] {
                     ASSERT_NE(openPopup(), nullptr);
                     GetWindowRect(openPopup(), &r);
                 },
                 keyStep(VK_ESCAPE)});
        TrackPopupMenuEx(menu, c.flags | TPM_RETURNCMD, c.x, c.y, owner, c.useExclude ? &params : nullptr);
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " at " << c.x << "," << c.y);
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, 240);
        EXPECT_LE(r.bottom, 320);
        // Edges marked -1 are skipped, while 0 is a real expectation: it stands for the screen's
        // left edge in two of the cases.
        for (auto [want, got] :
             {std::pair{c.left, r.left}, {c.top, r.top}, {c.right, r.right}, {c.bottom, r.bottom}})
            if (want >= 0) {
                EXPECT_EQ(got, want);
            }
    }
}

// The screen keeps RGB 565, so colours compare at that precision.
COLORREF on565(COLORREF c) {
    // Red and blue keep their upper five bits and green its upper six, so white (255, 255, 255)
    // becomes (248, 252, 248). Both sides of a comparison must go through this.
    return RGB(GetRValue(c) & 0xF8, GetGValue(c) & 0xFC, GetBValue(c) & 0xF8);
}

TEST_F(Popups, ThePopupIsWhiteWithABorderAndTheSelectionInTheHighlight) {
    COLORREF inside = 0, border = 0, selected = 0;
    EXPECT_EQ(track({keyStep(VK_DOWN),
                     [&] {
                         RECT first{}, copy{}, wr{};
                         ASSERT_TRUE(GetMenuItemRect(nullptr, menu, 0, &first));
                         ASSERT_TRUE(GetMenuItemRect(nullptr, menu, 3, &copy));
                         GetWindowRect(openPopup(), &wr);
                         HDC dc = GetDC(nullptr);
                         // The left gutter of an item holds no text.
                         selected = GetPixel(dc, first.left + 2, centre(first).y);
                         inside = GetPixel(dc, copy.left + 2, centre(copy).y);
                         // The window's own leftmost column, taken at Copy's height, where the
                         // selection does not reach.
                         border = GetPixel(dc, wr.left, centre(copy).y);
                         ReleaseDC(nullptr, dc);
                     },
                     keyStep(VK_ESCAPE)}),
              0);
    EXPECT_EQ(on565(selected), on565(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(on565(inside), on565(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(on565(border), on565(GetSysColor(COLOR_WINDOWFRAME)));
    // Guards the checks above: if highlight and window colour were the same, they would pass
    // without showing a selection.
    EXPECT_NE(on565(selected), on565(inside));
}

int brightness(COLORREF c) {
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
}

// The darkest pixel of a part of the screen.
int darkest(const RECT& r) {
    HDC dc = GetDC(nullptr);
    // Starts at 765, the brightness of white, so a rectangle without pixels counts as white.
    int least = 3 * 255;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            least = std::min(least, brightness(GetPixel(dc, x, y)));
    ReleaseDC(nullptr, dc);
    return least;
}

TEST_F(Popups, CheckMarksShowInTheGutterAndGrayedTextIsNeverDark) {
    CheckMenuItem(menu, 57634, MF_BYCOMMAND | MF_CHECKED);
    int checkedGutter = 0, plainGutter = 0, grayedText = 0, plainText = 0;
    EXPECT_EQ(
        track({[&] {
                   RECT cut{}, copy{}, paste{};
                   ASSERT_TRUE(GetMenuItemRect(nullptr, menu, 2, &cut));
                   ASSERT_TRUE(GetMenuItemRect(nullptr, menu, 3, &copy));
                   ASSERT_TRUE(GetMenuItemRect(nullptr, menu, 4, &paste));
                   constexpr int gutter = 16; // the check marks' column at 96 dpi
                   // Copy is checked and Paste is not, so the same column of two otherwise
                   // ordinary items can be compared.
                   checkedGutter = darkest(RECT{copy.left, copy.top, copy.left + gutter, copy.bottom});
                   plainGutter = darkest(RECT{paste.left, paste.top, paste.left + gutter, paste.bottom});
                   grayedText = darkest(RECT{cut.left + gutter, cut.top, cut.right, cut.bottom});
                   plainText = darkest(RECT{paste.left + gutter, paste.top, paste.right, paste.bottom});
               },
               keyStep(VK_ESCAPE)}),
        0);
    EXPECT_LT(checkedGutter, brightness(GetSysColor(COLOR_WINDOW)));
    // Equality with the background means that not one pixel in the unchecked item's gutter is
    // darker than it.
    EXPECT_EQ(plainGutter, brightness(GetSysColor(COLOR_WINDOW)));
    // The darkest pixel of Cut's text may not fall below the gray text colour by more than a slack
    // of 12 in the sum of the three channels.
    EXPECT_GE(grayedText, brightness(on565(GetSysColor(COLOR_GRAYTEXT))) - 12);
    EXPECT_LT(plainText, grayedText);
}

TEST_F(Popups, AnOwnerThatGoesAwayOrAQuitEndsTheMenu) {
    // WM_QUIT ends the menu and is left for the loop outside it.
    EXPECT_EQ(track({[] { PostQuitMessage(3); }}), 0);
    MSG m{};
    // The quit message is taken out here, both to see that the menu left it behind and to keep it
    // from ending the next menu at once.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(track({[this] { DestroyWindow(owner); }}), 0);
    EXPECT_FALSE(IsWindow(owner));
}

} // namespace
