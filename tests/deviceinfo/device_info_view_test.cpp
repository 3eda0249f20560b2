// The Device Info view in its frame: its names and icon, its dialog made once as a child of the frame at the
// first activation, the standard menu bar at every focus from inside the program but not when the frame
// passes the focus back, and Cancel returning to the home view.
#include "deviceinfo/device_info_view.h"
#include "resources/resource_ids.h"
#include "support/plugin_view_fixture.h"

#include <string>

namespace {

using DeviceInfoViewTest = tess::test::PluginViewTest<deviceinfo::DeviceInfoView>;

TEST_F(DeviceInfoViewTest, NamesItselfAndCarriesA32x32Icon) {
    EXPECT_EQ(std::u16string(view->GetName()), u"DeviceInfo");
    EXPECT_EQ(std::u16string(view->GetDisplayName()), u"Device Info");
    SIZE size = tess::test::bitmapSize(view->GetIcon());
    EXPECT_EQ(size.cx, 32);
    EXPECT_EQ(size.cy, 32);
    EXPECT_EQ(window(), nullptr);
}

TEST_F(DeviceInfoViewTest, ActivationMakesTheDialogInTheFrameWithTheStandardMenuBar) {
    activate();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(active(), view);
    EXPECT_EQ(GetParent(window()), frame.m_hWnd);
    EXPECT_EQ(GetDlgCtrlID(window()), plugins::kClientPaneId);
    EXPECT_TRUE(IsWindowVisible(window()));
    WCHAR className[32] = {};
    GetClassNameW(window(), className, 32);
    EXPECT_EQ(std::u16string(className), u"#32770");

    ASSERT_NE(frame.bar, nullptr);
    EXPECT_EQ(port::shell::frontMenuBar(), frame.bar);
    EXPECT_EQ(tess::test::barButton(frame.bar, 0).command, static_cast<int>(resources::ID_OPTIONS));
    EXPECT_EQ(tess::test::barButton(frame.bar, 1).command, static_cast<int>(resources::ID_MENU));

    HWND first = window();
    cancel();
    activate();
    EXPECT_EQ(window(), first);
}

TEST_F(DeviceInfoViewTest, OnlyAFocusFromInsideTheProgramPutsUpANewBar) {
    activate();
    HWND bar = frame.bar;
    ASSERT_NE(bar, nullptr);

    SetFocus(frame.m_hWnd);
    SetFocus(window());
    tess::test::pump();
    EXPECT_EQ(frame.bar, bar) << "the frame passing the focus back is no new visit";

    SetFocus(home->GetViewWindow());
    SetFocus(window());
    tess::test::pump();
    EXPECT_NE(frame.bar, nullptr);
    EXPECT_NE(frame.bar, bar);
    EXPECT_FALSE(IsWindow(bar)) << "the replaced bar does not linger";
}

TEST_F(DeviceInfoViewTest, CancelBringsTheHomeViewBack) {
    activate();
    cancel();
    EXPECT_EQ(active(), home);
    EXPECT_TRUE(IsWindowVisible(home->GetViewWindow()));
    EXPECT_TRUE(IsWindow(window()));
    EXPECT_FALSE(IsWindowVisible(window()));
}

} // namespace
