// The Contacts view in its frame: its names and its bitmap icon, its own white child window made once in the
// frame, the standard menu bar at every focus from inside the program but not when the frame passes the
// focus back, and Cancel returning to the home view.
#include "contacts/contact_view.h"
#include "resources/resource_ids.h"
#include "support/plugin_view_fixture.h"

#include <string>

namespace {

using ContactViewTest = tess::test::PluginViewTest<contacts::ContactView>;

TEST_F(ContactViewTest, NamesItselfAndCarriesA32x32Icon) {
    EXPECT_EQ(std::u16string(view->GetName()), u"ContactView");
    EXPECT_EQ(std::u16string(view->GetDisplayName()), u"Contacts");
    SIZE size = tess::test::bitmapSize(view->GetIcon());
    EXPECT_EQ(size.cx, 32);
    EXPECT_EQ(size.cy, 32);
    EXPECT_EQ(window(), nullptr);
    MSG tab{window(), WM_KEYDOWN, 0x09, 0, 0, {0, 0}};
    EXPECT_FALSE(view->PreTranslateMessage(&tab));
}

TEST_F(ContactViewTest, ActivationMakesAWhiteChildWithTheStandardMenuBar) {
    activate();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(active(), view);
    EXPECT_EQ(GetParent(window()), frame.m_hWnd);
    EXPECT_EQ(GetDlgCtrlID(window()), plugins::kClientPaneId);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window(), GWL_STYLE)) & 0xFFFF0000u, 0x56000000u);

    RECT client{};
    GetClientRect(window(), &client);
    HDC dc = GetDC(window());
    EXPECT_EQ(GetPixel(dc, client.right / 2, client.bottom / 2), RGB(255, 255, 255));
    ReleaseDC(window(), dc);

    ASSERT_NE(frame.bar, nullptr);
    EXPECT_EQ(port::shell::frontMenuBar(), frame.bar);
    EXPECT_EQ(tess::test::barButton(frame.bar, 0).command, static_cast<int>(resources::ID_OPTIONS));
    EXPECT_EQ(tess::test::barButton(frame.bar, 1).command, static_cast<int>(resources::ID_MENU));
}

TEST_F(ContactViewTest, OnlyAFocusFromInsideTheProgramPutsUpANewBar) {
    activate();
    HWND bar = frame.bar;
    ASSERT_NE(bar, nullptr);

    SetFocus(frame.m_hWnd);
    tess::test::pump();
    EXPECT_EQ(GetFocus(), window());
    EXPECT_EQ(frame.bar, bar) << "the frame passing the focus back is no new visit";

    cancel();
    activate();
    EXPECT_NE(frame.bar, nullptr);
    EXPECT_NE(frame.bar, bar);
    EXPECT_FALSE(IsWindow(bar)) << "the replaced bar does not linger";
}

TEST_F(ContactViewTest, CancelBringsTheHomeViewBack) {
    activate();
    HWND first = window();
    cancel();
    EXPECT_EQ(active(), home);
    EXPECT_TRUE(IsWindowVisible(home->GetViewWindow()));
    EXPECT_FALSE(IsWindowVisible(first));
    activate();
    EXPECT_EQ(window(), first);
}

} // namespace
