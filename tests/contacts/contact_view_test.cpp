// The Contacts view in its frame: its names and its bitmap icon, its own white child window made once in the
// frame, the standard menu bar at every focus from inside the program but not when the frame passes the
// focus back, and Cancel returning to the home view.
#include "contacts/contact_view.h"
#include "os/user/keys.h"
#include "support/plugin_view_fixture.h"

namespace {

using ContactViewTest = tess::test::PluginViewTest<contacts::ContactView>;

TEST_F(ContactViewTest, NamesItselfAndCarriesA32x32Icon) {
    expectIdentity(u"ContactView", u"Contacts");
    MSG tab{window(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_FALSE(view->PreTranslateMessage(&tab));
}

TEST_F(ContactViewTest, ActivationMakesAWhiteChildWithTheStandardMenuBar) {
    activate();
    expectShownInFrame();
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window(), GWL_STYLE)) & 0xFFFF0000u, 0x56000000u);
    EXPECT_EQ(tess::test::centrePixel(window()), RGB(255, 255, 255));
    expectStandardFrameBar();
}

TEST_F(ContactViewTest, OnlyAFocusFromInsideTheProgramPutsUpANewBar) {
    expectNewFrameBarAtInnerFocusOnly();
}

TEST_F(ContactViewTest, CancelBringsTheHomeViewBack) {
    expectCancelGoesHome();
}

} // namespace
