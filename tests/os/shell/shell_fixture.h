// What the shell's tests share: a module with the program's kind of menu and menu bars, owner windows whose
// messages are recorded, and a way to act while a modal loop waits.
#pragma once

#include "os/res/res.h"
#include "os/shell/chrome.h"
#include "os/shell/menubar.h"
#include "os/user/menu.h"
#include "os/user/user.h"
#include "support/idle_steps.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace tess::test {

// The resources are registered under this handle, and makeBar passes the same value as hInstRes to
// find them.
inline const HINSTANCE shellModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x5E110000));

// Menu 205 with the popups "Options" and "Menu"; bar 59394 with two drop-down buttons, bar 42000 with a
// plain first button.
inline port::res::ResourceTable shellResources() {
    using port::res::MenuItemTemplate;
    port::res::ResourceTable t;
    port::res::MenuTemplate menu;
    menu.items = {MenuItemTemplate::popup(u"Options", {MenuItemTemplate::item(u"Option 1", 42019)}),
                  MenuItemTemplate::popup(u"Menu", {MenuItemTemplate::item(u"About", 57664),
                                                    MenuItemTemplate::item(u"Exit", 57665)})};
    t.menus.push_back({205, menu});
    // Each button gives its command, the id of its text, the index of its popup within menu 205
    // and whether it drops down. The first one is thus command 59283, text "Options" and popup 0.
    port::res::MenuBarTemplate standard{205, {{59283, 42018, 0, true}, {59282, 59282, 1, true}}};
    port::res::MenuBarTemplate explorer{205,
                                        {{42009, 42018, port::res::noPopup, false}, {59282, 59282, 1, true}}};
    t.menuBars.push_back({59394, standard});
    t.menuBars.push_back({42000, explorer});
    // 59282 is both a command and a text id, so the "Menu" button finds its text under its own
    // command number.
    t.strings = {{42018, u"Options"}, {59282, u"Menu"}};
    return t;
}

// Windows made from cls report their messages to rec. A derived SetUp must call this one first,
// because makeOwner needs the class and makeBar needs the registered module.
class ShellTest : public ::testing::Test {
protected:
    MessageRecorder rec;
    std::u16string cls;

    void SetUp() override {
        ASSERT_TRUE(port::res::registerModule(shellModule, shellResources()));
        port::shell::start();
        cls = rec.registerClass();
        // These come from creating, showing, painting and focusing windows. With them left out,
        // the records hold mainly the input, menu and command messages that the tests count.
        rec.ignore({WM_PAINT,
                    WM_ERASEBKGND,
                    WM_NCPAINT,
                    WM_WINDOWPOSCHANGING,
                    WM_WINDOWPOSCHANGED,
                    WM_MOVE,
                    WM_SIZE,
                    WM_SETCURSOR,
                    WM_ACTIVATE,
                    WM_MOUSEACTIVATE,
                    WM_SETFOCUS,
                    WM_KILLFOCUS,
                    WM_SHOWWINDOW,
                    WM_ENABLE,
                    WM_CAPTURECHANGED,
                    WM_NCCREATE,
                    WM_CREATE,
                    WM_NCCALCSIZE,
                    WM_DESTROY,
                    WM_NCDESTROY,
                    WM_SETTEXT,
                    WM_GETTEXT,
                    WM_GETTEXTLENGTH,
                    WM_STYLECHANGED,
                    WM_ENTERIDLE});
    }
    // Owners go first and take their bars along. The module is unregistered only after that, so no
    // bar outlives the resources it was made from. Tests may destroy owners themselves, hence the
    // IsWindow check.
    void TearDown() override {
        for (HWND h : owners)
            if (IsWindow(h))
                DestroyWindow(h);
        pump();
        port::res::unregisterModule(shellModule);
    }

    // A visible top-level window of the work area, recorded.
    HWND makeOwner(const char16_t* title = u"") {
        // Leaves 26 rows free at the top for the navigation bar and 320 - 294 = 26 at the bottom
        // for the menu bar.
        HWND h = CreateWindowExW(0, cls.c_str(), title, WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
                                 nullptr, nullptr, nullptr);
        owners.push_back(h);
        return h;
    }

    static HWND makeBar(HWND owner, UINT id = 59394, DWORD flags = 0) {
        SHMENUBARINFO mbi{};
        mbi.cbSize = sizeof(mbi);
        mbi.hwndParent = owner;
        mbi.dwFlags = flags;
        mbi.nToolBarId = id;
        mbi.hInstRes = shellModule;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(SHCreateMenuBar(&mbi));
        return mbi.hwndMB;
    }

    // The commands that reached a window, in order.
    std::vector<WORD> commandsOf(HWND hwnd) const {
        std::vector<WORD> out;
        // The recorder holds the messages of all owners together, so they are filtered by window.
        // The command id is the low word of wParam.
        for (const Recorded& r : rec.recordsOf(WM_COMMAND))
            if (r.hwnd == hwnd)
                out.push_back(LOWORD(r.wParam));
        return out;
    }

    std::vector<HWND> owners;
};

inline int topLevelWindowCount() {
    int n = 0;
    // Walks the desktop's direct children only: hidden windows count, child windows inside an
    // owner do not.
    for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        ++n;
    return n;
}

} // namespace tess::test
