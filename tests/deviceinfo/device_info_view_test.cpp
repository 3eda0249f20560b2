// The Device Info view in its frame: its names and icon, its dialog made once as a child of the frame at the
// first activation, the standard menu bar at every focus from inside the program but not when the frame
// passes the focus back, and Cancel returning to the home view.
#include "deviceinfo/device_info_view.h"
#include "support/plugin_view_fixture.h"

#include <string>

namespace {

using DeviceInfoViewTest = tess::test::PluginViewTest<deviceinfo::DeviceInfoView>;

TEST_F(DeviceInfoViewTest, NamesItselfAndCarriesA32x32Icon) {
    expectIdentity(u"DeviceInfo", u"Device Info");
}

TEST_F(DeviceInfoViewTest, ActivationMakesTheDialogInTheFrameWithTheStandardMenuBar) {
    activate();
    expectShownInFrame();
    WCHAR className[32] = {};
    GetClassNameW(window(), className, 32);
    EXPECT_EQ(std::u16string(className), u"#32770");
    expectStandardFrameBar();
}

TEST_F(DeviceInfoViewTest, OnlyAFocusFromInsideTheProgramPutsUpANewBar) {
    expectNewFrameBarAtInnerFocusOnly();
}

TEST_F(DeviceInfoViewTest, CancelBringsTheHomeViewBack) {
    expectCancelGoesHome();
}

} // namespace
