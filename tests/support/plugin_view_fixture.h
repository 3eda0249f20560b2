// One plug-in view of the program inside a frame that a plug-in manager of the test's own drives, beside a
// stand-in home view registered under "PluginView", on the program's resources. The home view is active when
// a test starts; activate() opens the view under test and cancel() posts it command 2.
#pragma once

#include "os/comctl/common_controls.h"
#include "os/gdi/gdi.h"
#include "os/res/res.h"
#include "os/services/imaging/imaging.h"
#include "os/shell/menubar.h"
#include "os/user/dialog.h"
#include "os/user/user.h"
#include "platform/image_loader.h"
#include "plugins/plugin_frame.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "support/input_helpers.h"
#include "support/pane_frame.h"
#include "ui/app_module.h"
#include "ui/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tess::test {

// The frame of the views under test. As the main frame does, it hands the focus on to its client window
// whenever it receives it.
class ViewTestFrame : public PaneFrame<ViewTestFrame> {
public:
    static ui::WindowClassInfo GetWndClassInfo() {
        ui::WindowClassInfo info;
        info.name = u"ViewTestFrame";
        return info;
    }
    LRESULT OnSetFocus(HWND) {
        if (client && ::IsWindow(client))
            ::SetFocus(client);
        return 0;
    }
    using Map = ui::MessageMap<ViewTestFrame, ui::OnMessage<WM_SETFOCUS, &ViewTestFrame::OnSetFocus>>;
};

// Where every "back" lands: a plain window named as the home view, without a menu bar of its own.
class HomeStandIn : public ui::CWindowImpl<HomeStandIn>, public plugins::PluginViewBase<HomeStandIn> {
public:
    static ui::WindowClassInfo GetWndClassInfo() {
        ui::WindowClassInfo info;
        info.name = u"ViewTestHome";
        return info;
    }
    HomeStandIn() { SetName(plugins::kHomeViewName); }
    using Map = ui::MessageMap<HomeStandIn>;
};

template <class View> struct PluginViewTest : ::testing::Test {
    ui::CAppModule module;
    ViewTestFrame frame;
    std::unique_ptr<plugins::PluginManager> manager;
    HomeStandIn* home = nullptr;
    View* view = nullptr;

    void SetUp() override {
        static const bool registered = resources::registerProgramResources();
        ASSERT_TRUE(registered);
        ASSERT_TRUE(module.Init(GetModuleHandleW(nullptr)));
        InitCommonControls();
        // The views load their icons while they are constructed, as at the program's start.
        port::imaging::registerImagingFactory();
        ASSERT_TRUE(ImageLoader::Instance().Prepare());

        plugins::PluginViews views;
        auto homeView = std::make_unique<HomeStandIn>();
        home = homeView.get();
        views.push_back(std::move(homeView));
        auto tested = std::make_unique<View>();
        view = tested.get();
        views.push_back(std::move(tested));
        manager = std::make_unique<plugins::PluginManager>(std::move(views));
        view->BindManager(manager.get());

        ASSERT_NE(frame.Create(nullptr, RECT{0, 26, 240, 294}, u"frame", WS_CLIPCHILDREN | WS_CLIPSIBLINGS),
                  nullptr);
        frame.ShowWindow(SW_SHOW);
        manager->Init(&frame);
        manager->ActivatePlugin(plugins::kHomeViewName);
        pump();
    }
    void TearDown() override {
        frame.DestroyWindow();
        pump();
        manager.reset();
        module.Term();
    }

    HWND window() const { return view->GetViewWindow(); }
    void activate() {
        manager->ActivatePlugin(view->GetName());
        pump();
    }
    void cancel() {
        PostMessageW(window(), WM_COMMAND, IDCANCEL, 0);
        pump();
    }
    plugins::IPluginView* active() const { return manager->ActivePlugin(); }

    // The view's names, its 32 x 32 icon, and no window before the first activation.
    void expectIdentity(const std::u16string& name, const std::u16string& displayName) const {
        EXPECT_EQ(std::u16string(view->GetName()), name);
        EXPECT_EQ(std::u16string(view->GetDisplayName()), displayName);
        BITMAP icon{};
        ASSERT_NE(GetObjectW(view->GetIcon(), sizeof(icon), &icon), 0);
        EXPECT_EQ(icon.bmWidth, 32);
        EXPECT_EQ(icon.bmHeight, 32);
        EXPECT_EQ(window(), nullptr);
    }
    // The view's window, made on activation as the frame's client pane, is in sight.
    void expectShownInFrame() const {
        ASSERT_NE(window(), nullptr);
        EXPECT_EQ(active(), view);
        EXPECT_EQ(GetParent(window()), frame.m_hWnd);
        EXPECT_EQ(GetDlgCtrlID(window()), plugins::kClientPaneId);
        EXPECT_TRUE(IsWindowVisible(window()));
    }
    // The frame's bar is in front and made from the standard menu-bar resource.
    void expectStandardFrameBar() const;
    // For the views that take the standard bar: the frame handing the focus back to the view is no new visit
    // and leaves the bar, while a focus from inside the program (here, back from the home view) replaces it.
    void expectNewFrameBarAtInnerFocusOnly() {
        activate();
        HWND bar = frame.bar;
        ASSERT_NE(bar, nullptr);

        SetFocus(frame.m_hWnd);
        pump();
        // The view keeps the focus, on its window or on the control inside it that takes the keys.
        EXPECT_TRUE(GetFocus() == window() || IsChild(window(), GetFocus()));
        EXPECT_EQ(frame.bar, bar);

        cancel();
        activate();
        EXPECT_NE(frame.bar, nullptr);
        EXPECT_NE(frame.bar, bar);
        EXPECT_FALSE(IsWindow(bar)) << "the replaced bar does not linger";
    }
    // Cancel brings the home view back; the view's window stays, hidden, and shows again at the next
    // activation.
    void expectCancelGoesHome() {
        activate();
        HWND first = window();
        cancel();
        EXPECT_EQ(active(), home);
        EXPECT_TRUE(IsWindowVisible(home->GetViewWindow()));
        EXPECT_TRUE(IsWindow(first));
        EXPECT_FALSE(IsWindowVisible(first));
        activate();
        EXPECT_EQ(window(), first);
    }
};

// The colour at the middle of the window's client area.
inline COLORREF centrePixel(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    COLORREF colour = GetPixel(dc, client.right / 2, client.bottom / 2);
    ReleaseDC(hwnd, dc);
    return colour;
}

// The screen point, at mid-height of `rect` (client coordinates of `hwnd`), 20 pixels from its left edge or,
// with `fromRight` given, that many pixels left of its right edge: where a test taps a list's row.
inline POINT screenPointInRow(HWND hwnd, const RECT& rect, int fromRight = -1) {
    POINT p{fromRight < 0 ? rect.left + 20 : rect.right - fromRight, (rect.top + rect.bottom) / 2};
    ClientToScreen(hwnd, &p);
    return p;
}

// A menu bar's button by index, as the bar reports it; command -1 when the bar has no such button.
struct BarButton {
    int command = -1;
    std::u16string text;
    HMENU menu = nullptr;
};
inline BarButton barButton(HWND bar, int index) {
    WCHAR text[64] = {};
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_TEXT | TBIF_LPARAM;
    info.pszText = text;
    info.cchText = 64;
    if (SendMessageW(bar, TB_GETBUTTONINFOW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info)) < 0)
        return {};
    return {info.idCommand, text, reinterpret_cast<HMENU>(info.lParam)};
}

template <class View> void PluginViewTest<View>::expectStandardFrameBar() const {
    ASSERT_NE(frame.bar, nullptr);
    EXPECT_EQ(port::shell::frontMenuBar(), frame.bar);
    EXPECT_EQ(barButton(frame.bar, 0).command, static_cast<int>(resources::ID_OPTIONS));
    EXPECT_EQ(barButton(frame.bar, 1).command, static_cast<int>(resources::ID_MENU));
}

} // namespace tess::test
