// Menu bars: which bar is in front, the soft keys, drop-down and plain buttons, the button information
// messages, and bars that are replaced or lose their owner.
#include "shell_fixture.h"

#include "os/kernel/kernel.h"
#include "os/user/input.h"

#include <string>

using namespace tess::test;

namespace {

// Owners end at 26 + 268 = 294 and the screen at 320, so the middle is (294 + 320) / 2 = 307.
constexpr int kBarY = 307; // the middle of the menu bar on a 240x320 screen
constexpr int kLeftX = 40;
constexpr int kRightX = 200;

struct MenuBars : ShellTest {};

TEST_F(MenuBars, TheNewestBarOfAVisibleEnabledOwnerIsInFront) {
    HWND a = makeOwner();
    HWND b = makeOwner();
    HWND c = makeOwner();
    HWND barA = makeBar(a);
    HWND barB = makeBar(b);
    HWND barC = makeBar(c);
    pump();
    // Destroyed bars are skipped, so the same check still works after one of the owners is gone.
    auto onlyVisible = [&](HWND expected) {
        for (HWND bar : {barA, barB, barC})
            if (IsWindow(bar)) {
                EXPECT_EQ(IsWindowVisible(bar) != FALSE, bar == expected);
            }
    };
    EXPECT_EQ(port::shell::frontMenuBar(), barC);
    onlyVisible(barC);

    ShowWindow(c, SW_HIDE);
    pump();
    EXPECT_EQ(port::shell::frontMenuBar(), barB);
    onlyVisible(barB);

    // A disabled owner loses the front just as a hidden one does. Window c is still hidden here,
    // so the choice falls to barA, the oldest.
    EnableWindow(b, FALSE);
    pump();
    EXPECT_EQ(port::shell::frontMenuBar(), barA);

    // The choice follows the age of the bars and the present state of their owners, so barB
    // returns without being made again.
    EnableWindow(b, TRUE);
    pump();
    EXPECT_EQ(port::shell::frontMenuBar(), barB);

    DestroyWindow(b);
    pump();
    EXPECT_FALSE(IsWindow(barB)) << "a bar goes with its owner";
    EXPECT_EQ(port::shell::frontMenuBar(), barA);
    onlyVisible(barA);

    // With no owner visible the newest bar stays in front, so that a window still being made can measure
    // itself against its bar.
    ShowWindow(a, SW_HIDE);
    // Now a and c are both hidden and b is gone. Of the two bars left, barC is the newer.
    pump();
    EXPECT_EQ(port::shell::frontMenuBar(), barC);

    // A bar made hidden is never chosen.
    ShowWindow(a, SW_SHOW);
    // This bar is newer than barA and has the same visible owner, so only its hidden flag can keep
    // it from the front.
    HWND hidden = makeBar(a, 59394, SHCMBF_HIDDEN);
    pump();
    EXPECT_EQ(port::shell::frontMenuBar(), barA);
    EXPECT_FALSE(IsWindowVisible(hidden));
}

TEST_F(MenuBars, ASoftKeyOpensItsDropDownMenuAndASecondPressClosesIt) {
    HWND owner = makeOwner();
    HWND other = makeOwner();
    HWND bar = makeBar(owner);
    SetFocus(other); // the keys go to the bar, not to the focus window
    pump();
    // A drop-down button carries its popup's handle in lParam. TBIF_BYINDEX makes wParam a
    // position; without it, wParam would be a command id.
    auto popupOf = [&](int index) {
        TBBUTTONINFOW info{};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_LPARAM | TBIF_BYINDEX;
        SendMessageW(bar, TB_GETBUTTONINFOW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
        return reinterpret_cast<HMENU>(info.lParam);
    };
    // The item rectangle can be had only while the popup is on screen, so success serves as the
    // sign that it is open.
    auto isOpen = [](HMENU menu) {
        RECT item{};
        return GetMenuItemRect(nullptr, menu, 0, &item) != FALSE;
    };
    for (auto [vk, index] : {std::pair{VK_TSOFT1, 0}, std::pair{VK_TSOFT2, 1}}) {
        SCOPED_TRACE(index);
        const HMENU popup = popupOf(index);
        rec.clear();
        bool opened = false;
        // The key's own press and release, then a second press while the menu is open.
        IdleSteps steps({[&] { port::input::keyUp(vk); },
                         [&] {
                             opened = isOpen(popup);
                             port::input::keyDown(vk);
                             port::input::keyUp(vk);
                         }});
        port::input::keyDown(vk);
        // This pump returns only once the menu has closed, so everything checked below is the
        // state after the second press.
        pump();
        EXPECT_TRUE(steps.finished());
        EXPECT_TRUE(opened);
        EXPECT_FALSE(isOpen(popup));
        // One message for two presses: the second press closed the menu and did not open it again.
        EXPECT_EQ(rec.recordsOf(WM_INITMENUPOPUP).size(), 1u);
        EXPECT_TRUE(commandsOf(owner).empty()) << "closing the menu chooses nothing";
        EXPECT_TRUE(commandsOf(other).empty());
        EXPECT_EQ(rec.count(WM_KEYDOWN, other), 0u);
    }
}

TEST_F(MenuBars, ASoftKeyOnAPlainButtonSendsItsCommandOnceWhileHeld) {
    HWND owner = makeOwner();
    makeBar(owner, 42000);
    pump();
    rec.clear();
    // A key held down (auto-repeat) sends its command once.
    port::input::keyDown(VK_TSOFT1);
    port::input::keyDown(VK_TSOFT1);
    port::input::keyUp(VK_TSOFT1);
    pump();
    // 42009 is the command of the first button of bar 42000. The second key-down comes without a
    // release between, so it must add nothing.
    EXPECT_EQ(commandsOf(owner), (std::vector<WORD>{42009}));
    EXPECT_EQ(rec.count(WM_INITMENUPOPUP), 0u);
}

TEST_F(MenuBars, ADropDownButtonOpensItsPopupAndTheChosenCommandReachesTheOwner) {
    HWND owner = makeOwner();
    HWND bar = makeBar(owner);
    pump();
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_LPARAM | TBIF_BYINDEX;
    // The message returns the button's index, so 0 is success here and -1 would be failure.
    ASSERT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
    const HMENU options = reinterpret_cast<HMENU>(info.lParam);
    rec.clear();
    bool opened = false;
    IdleSteps steps({[&] {
        RECT item{};
        opened = GetMenuItemRect(nullptr, options, 0, &item) != FALSE;
        // A failed ASSERT leaves only this lambda, not the test, so the opened flag is checked
        // again after pump.
        ASSERT_TRUE(opened);
        // The popup opens above the bar.
        EXPECT_LE(item.bottom, 294);
        port::input::stylusDown((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        port::input::stylusUp((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    }});
    tap(kLeftX, kBarY);
    pump();
    EXPECT_TRUE(steps.finished());
    EXPECT_TRUE(opened);
    auto inits = rec.recordsOf(WM_INITMENUPOPUP);
    ASSERT_EQ(inits.size(), 1u);
    // The message goes to the bar's owner, not to the bar, so a program can update its items
    // before they show.
    EXPECT_EQ(inits[0].hwnd, owner);
    EXPECT_EQ(inits[0].wParam, reinterpret_cast<WPARAM>(options));
    // 42019 belongs to the item "Option 1". The button's own command, 59283, must not be sent when
    // it opens its popup.
    EXPECT_EQ(commandsOf(owner), (std::vector<WORD>{42019}));
}

TEST_F(MenuBars, APlainButtonSendsItsCommandAndTheTextCanBeChanged) {
    HWND owner = makeOwner();
    HWND bar = makeBar(owner, 42000);
    pump();
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 2);

    std::u16string up = u"Up";
    TBBUTTONINFOW set{};
    set.cbSize = sizeof(set);
    set.dwMask = TBIF_TEXT | TBIF_BYINDEX;
    set.pszText = up.data();
    set.cchText = 2;
    EXPECT_TRUE(SendMessageW(bar, TB_SETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&set)));

    WCHAR text[16] = {};
    TBBUTTONINFOW get{};
    get.cbSize = sizeof(get);
    get.dwMask = TBIF_TEXT | TBIF_COMMAND | TBIF_LPARAM | TBIF_STYLE | TBIF_BYINDEX;
    get.pszText = text;
    get.cchText = 16;
    // This request is by index, so the answer is that index, 0. Further down, command 59282 is
    // found at index 1, and index 2 lies past the last of the two buttons and gives -1.
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&get)), 0);
    EXPECT_EQ(std::u16string(text), u"Up");
    EXPECT_EQ(get.idCommand, 42009);
    EXPECT_EQ(get.lParam, 0u) << "a plain button has no popup";
    EXPECT_EQ(get.fsStyle, TBSTYLE_BUTTON);

    // By command instead of by index; a button that does not exist.
    get.dwMask = TBIF_STYLE;
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 59282, reinterpret_cast<LPARAM>(&get)), 1);
    EXPECT_EQ(get.fsStyle, TBSTYLE_DROPDOWN);
    get.dwMask = TBIF_COMMAND | TBIF_BYINDEX;
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 2, reinterpret_cast<LPARAM>(&get)), -1);

    // Only the text was changed above, so a tap must still send the old command.
    rec.clear();
    tap(kLeftX, kBarY);
    EXPECT_EQ(commandsOf(owner), (std::vector<WORD>{42009}));
    EXPECT_EQ(rec.count(WM_INITMENUPOPUP), 0u);
}

TEST_F(MenuBars, BarsThatAreReplacedLeaveNothingBehind) {
    HWND owner = makeOwner();
    pump();
    // Counted with the owner but no bar. One live bar therefore gives before + 1, and the end of
    // the owner with its bar gives before - 1.
    const int before = topLevelWindowCount();
    HWND bar = makeBar(owner);
    std::vector<HMENU> menus;
    for (int i = 0; i < 50; ++i) {
        TBBUTTONINFOW info{};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_LPARAM | TBIF_BYINDEX;
        // The handle must be read while the bar still exists, since it is checked after the bar
        // has gone.
        SendMessageW(bar, TB_GETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&info));
        menus.push_back(reinterpret_cast<HMENU>(info.lParam));
        // The new bar is made before the old one is destroyed, so for a moment the owner has two.
        // Destroying the older one must not touch the newer one or its menu.
        HWND next = makeBar(owner);
        ASSERT_TRUE(DestroyWindow(bar));
        bar = next;
        pump();
    }
    EXPECT_EQ(topLevelWindowCount(), before + 1);
    for (HMENU m : menus)
        EXPECT_FALSE(IsMenu(m)) << "a bar's menu goes with the bar";
    EXPECT_EQ(port::shell::frontMenuBar(), bar);

    // A child window that owns bars takes them along when it goes.
    HWND child = CreateWindowExW(0, cls.c_str(), u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, owner, nullptr,
                                 nullptr, nullptr);
    // The bar is a top-level window although its owner is a child, so the count rises by one for
    // the bar and not for the child. It must fall back to before + 1 afterwards.
    HWND childBar = makeBar(child);
    pump();
    EXPECT_EQ(port::shell::frontMenuBar(), childBar);
    DestroyWindow(child);
    pump();
    EXPECT_FALSE(IsWindow(childBar));
    EXPECT_EQ(port::shell::frontMenuBar(), bar);
    EXPECT_EQ(topLevelWindowCount(), before + 1);

    DestroyWindow(owner);
    pump();
    EXPECT_EQ(topLevelWindowCount(), before - 1);
}

TEST_F(MenuBars, EmptyBarsAndBadRequests) {
    HWND owner = makeOwner();
    // An empty bar needs no resource, so id 0 is accepted. With no buttons, a soft key has nothing
    // to send.
    HWND empty = makeBar(owner, 0, SHCMBF_EMPTYBAR);
    EXPECT_EQ(SendMessageW(empty, TB_BUTTONCOUNT, 0, 0), 0);
    rec.clear();
    key(VK_TSOFT1);
    EXPECT_TRUE(commandsOf(owner).empty());

    const int before = topLevelWindowCount();
    SHMENUBARINFO mbi{};
    mbi.cbSize = sizeof(mbi);
    mbi.hwndParent = owner;
    // No bar with this id is registered in shellModule, so the lookup fails although the owner and
    // the module are good.
    mbi.nToolBarId = 4242;
    mbi.hInstRes = shellModule;
    // Filled with a real handle beforehand, so that the null found afterwards shows that the
    // failing call cleared it.
    mbi.hwndMB = owner;
    EXPECT_FALSE(SHCreateMenuBar(&mbi));
    EXPECT_EQ(mbi.hwndMB, nullptr);
    EXPECT_EQ(topLevelWindowCount(), before);
    // The id is good again, so the error can come only from the parent handle.
    mbi.nToolBarId = 59394;
    mbi.hwndParent = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xBAD0));
    EXPECT_FALSE(SHCreateMenuBar(&mbi));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    mbi.cbSize = 4;
    EXPECT_FALSE(SHCreateMenuBar(&mbi));
    EXPECT_FALSE(SHCreateMenuBar(nullptr));
}

} // namespace
