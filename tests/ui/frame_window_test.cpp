// The frame-window base: the client window laid over the client area on every size change, the erase and
// focus rules while there is a client window, the accelerators of its message filter, and the quit message
// with 1 when a top-level frame is destroyed.
#include "os/res/res.h"
#include "os/user/input.h"
#include "support/input_helpers.h"
#include "ui/app_module.h"
#include "ui/frame_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ui;

const HINSTANCE frameModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xF4A3));

struct Frame : CFrameWindowImpl<Frame> {
    std::vector<WORD> commands;
    void OnCommandSeen(UINT, int id, HWND) { commands.push_back(static_cast<WORD>(id)); }
    using Map = MessageMap<Frame, OnCommandRange<1, 0xFFFF, &Frame::OnCommandSeen>,
                           ChainBase<CFrameWindowImpl<Frame>>>;
};

TEST(FrameWindow, ClientLayoutFocusEraseAcceleratorsAndQuit) {
    port::res::ResourceTable table;
    table.accelerators.push_back({128, {ACCEL{FVIRTKEY | FCONTROL, 'Q', 57665}}});
    ASSERT_TRUE(port::res::registerModule(frameModule, table));
    CAppModule module;
    ASSERT_TRUE(module.Init(frameModule));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"UiFrameClient";
    RegisterClassW(&wc);

    Frame frame;
    ASSERT_NE(frame.CreateEx(nullptr, RECT{0, 30, 200, 230}, u"frame", WS_CLIPCHILDREN, 0, 128), nullptr);
    ASSERT_NE(frame.m_hAccel, nullptr);
    // Without a client window the background is erased as usual.
    HDC dc = GetDC(frame);
    EXPECT_EQ(frame.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), 0);
    frame.m_hWndClient = CreateWindowExW(0, u"UiFrameClient", u"", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, frame,
                                         nullptr, nullptr, nullptr);
    EXPECT_EQ(frame.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), 1);
    ReleaseDC(frame, dc);

    frame.SetWindowPos(nullptr, 0, 0, 180, 150, SWP_NOMOVE | SWP_NOZORDER);
    RECT client, inner;
    frame.GetClientRect(&client);
    GetWindowRect(frame.m_hWndClient, &inner);
    POINT origin{0, 0};
    ClientToScreen(frame, &origin);
    EXPECT_EQ(inner.left, origin.x);
    EXPECT_EQ(inner.top, origin.y);
    EXPECT_EQ(inner.right - inner.left, client.right);
    EXPECT_EQ(inner.bottom - inner.top, client.bottom);

    frame.ShowWindow(SW_SHOW);
    frame.SetFocus();
    EXPECT_EQ(GetFocus(), frame.m_hWndClient);

    // The frame as the loop's filter: Ctrl+Q becomes its command, other keys pass.
    port::input::keyDown(VK_CONTROL);
    port::input::keyDown('Q');
    MSG m;
    std::vector<bool> consumed;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_KEYDOWN)
            consumed.push_back(frame.PreTranslateMessage(&m));
        else
            DispatchMessageW(&m);
    }
    port::input::keyUp('Q');
    port::input::keyUp(VK_CONTROL);
    port::input::keyDown('Q');
    port::input::keyUp('Q');
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == WM_KEYDOWN)
            consumed.push_back(frame.PreTranslateMessage(&m));
    EXPECT_EQ(consumed, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(frame.commands, (std::vector<WORD>{57665}));

    frame.DestroyWindow();
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 1u);
    module.Term();
    (void)port::res::unregisterModule(frameModule);
}

} // namespace
