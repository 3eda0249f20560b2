// Accelerator tables in a message loop: keys with exactly the entry's modifiers become WM_COMMAND (HIWORD 1)
// at the window given, everything else goes on to translation and dispatch; stale tables and windows fail.
#include "os/kernel/kernel.h"
#include "os/user/input.h"
#include "os/user/resources.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

namespace {

using namespace port::res;
using namespace tess::test;

HINSTANCE testModule() {
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x00400000));
}

struct Accelerators : ::testing::Test {
    MessageRecorder rec;
    HWND frame = nullptr;
    HWND focus = nullptr;
    HACCEL table = nullptr;

    void SetUp() override {
        ResourceTable t;
        t.accelerators.push_back({128,
                                  {{FVIRTKEY | FCONTROL, 'Q', 57665},
                                   {FVIRTKEY | FCONTROL, 'O', 57601},
                                   {FVIRTKEY | FCONTROL | FSHIFT, 'S', 57604},
                                   {FVIRTKEY, VK_F1, 700},
                                   {0, 'x', 900}}});
        ASSERT_TRUE(registerModule(testModule(), t));
        std::u16string cls = rec.registerClass();
        frame = CreateWindowExW(0, cls.c_str(), u"frame", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
        focus = CreateWindowExW(0, cls.c_str(), u"view", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame,
                                reinterpret_cast<HMENU>(std::uintptr_t{1}), nullptr, nullptr);
        SetFocus(focus);
        table = LoadAcceleratorsW(testModule(), MAKEINTRESOURCEW(128));
        ASSERT_NE(table, nullptr);
        loop();
        rec.clear();
    }
    void TearDown() override {
        DestroyAcceleratorTable(table);
        DestroyWindow(frame);
        pump();
        unregisterModule(testModule());
    }

    // The main loop's filter: the accelerator table first, then translation and dispatch.
    void loop() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (TranslateAcceleratorW(frame, table, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Holds the modifiers down around one key press, running the loop while they are held.
    void chord(std::initializer_list<UINT> modifiers, UINT vk) {
        for (UINT m : modifiers)
            port::input::keyDown(m);
        port::input::keyDown(vk);
        loop();
        port::input::keyUp(vk);
        for (UINT m : modifiers)
            port::input::keyUp(m);
        loop();
    }
    std::vector<WPARAM> commands() {
        std::vector<WPARAM> out;
        for (const Recorded& r : rec.recordsOf(WM_COMMAND)) {
            EXPECT_EQ(r.hwnd, frame);
            EXPECT_EQ(r.lParam, 0);
            out.push_back(r.wParam);
        }
        rec.clear();
        return out;
    }
};

TEST_F(Accelerators, KeysWithExactlyTheEntrysModifiersSendItsCommand) {
    struct Case {
        const char* what;
        std::initializer_list<UINT> modifiers;
        UINT vk;
        std::vector<WPARAM> commands;
    };
    const Case cases[] = {
        {"Ctrl+O", {VK_CONTROL}, 'O', {MAKEWPARAM(57601, 1)}},
        {"Ctrl+Q", {VK_CONTROL}, 'Q', {MAKEWPARAM(57665, 1)}},
        {"Ctrl+Shift+S", {VK_CONTROL, VK_SHIFT}, 'S', {MAKEWPARAM(57604, 1)}},
        {"F1 without modifiers", {}, VK_F1, {MAKEWPARAM(700, 1)}},
        {"Ctrl+N has no entry", {VK_CONTROL}, 'N', {}},
        {"a plain O does not trigger the Ctrl entry", {}, 'O', {}},
        {"Ctrl+Shift+O is not Ctrl+O", {VK_CONTROL, VK_SHIFT}, 'O', {}},
        {"Ctrl+S is not Ctrl+Shift+S", {VK_CONTROL}, 'S', {}},
        {"Ctrl+F1 is not F1", {VK_CONTROL}, VK_F1, {}},
    };
    for (const Case& c : cases) {
        chord(c.modifiers, c.vk);
        EXPECT_EQ(commands(), c.commands) << c.what;
    }
}

TEST_F(Accelerators, TranslatedKeysAreConsumedAndOthersReachTheFocus) {
    // The key messages of one virtual key that reached the focus window.
    auto keys = [&](UINT msg, WPARAM vk) {
        int n = 0;
        for (const Recorded& r : rec.recordsOf(msg))
            n += r.hwnd == focus && r.wParam == vk;
        return n;
    };
    chord({VK_CONTROL}, 'O');
    // The translated key down never reaches the window and makes no character; its key up does reach it.
    EXPECT_EQ(keys(WM_KEYDOWN, 'O'), 0);
    EXPECT_EQ(rec.count(WM_CHAR), 0u);
    EXPECT_EQ(keys(WM_KEYUP, 'O'), 1);
    rec.clear();
    chord({VK_CONTROL}, 'N');
    EXPECT_EQ(keys(WM_KEYDOWN, 'N'), 1);
    EXPECT_EQ(rec.count(WM_CHAR), 1u);
    EXPECT_EQ(rec.count(WM_COMMAND), 0u);
}

TEST_F(Accelerators, CharacterEntriesMatchTypedCharacters) {
    port::input::character(u'x');
    loop();
    EXPECT_EQ(commands(), std::vector<WPARAM>{MAKEWPARAM(900, 1)});
    port::input::character(u'X');
    loop();
    EXPECT_TRUE(commands().empty());
    // The key X is no entry of its own, but the character 'x' that translation makes of it is.
    chord({}, 'X');
    EXPECT_EQ(commands(), std::vector<WPARAM>{MAKEWPARAM(900, 1)});
}

TEST_F(Accelerators, StaleTablesWindowsAndMissingResourcesFail) {
    MSG msg{focus, WM_KEYDOWN, 'Q', 0, 0, {0, 0}};
    SetLastError(0);
    EXPECT_EQ(TranslateAcceleratorW(reinterpret_cast<HWND>(std::uintptr_t{0x1234}), table, &msg), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(TranslateAcceleratorW(frame, table, nullptr), 0);

    // Each load is a table of its own: destroying one leaves the other working.
    HACCEL second = LoadAcceleratorsW(testModule(), MAKEINTRESOURCEW(128));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, table);
    EXPECT_TRUE(DestroyAcceleratorTable(second));
    SetLastError(0);
    EXPECT_FALSE(DestroyAcceleratorTable(second));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(TranslateAcceleratorW(frame, second, &msg), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    SetLastError(0);
    EXPECT_EQ(LoadAcceleratorsW(testModule(), MAKEINTRESOURCEW(129)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

} // namespace
