// The About box over the program's own resources: its texts, the controls moved below the title band, the
// link opening the build's web address through the link opener (and keeping its colour when that fails),
// and the commands that end it with their results.
#include "app/about_dialog.h"
#include "modal_driver.h"
#include "os/backend/screen.h"
#include "os/comctl/common_controls.h"
#include "os/res/res.h"
#include "os/user/dialog.h"
#include "os/user/user.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "support/input_helpers.h"
#include "ui/app_module.h"
#include "ui/hyperlink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using app::AboutDialog;
using app_test::ModalDriver;

// Copies at most 511 characters and the terminator, so longer text comes back cut. The buffer
// starts zeroed, which makes the result empty when the window has no text.
std::u16string textOf(HWND window) {
    WCHAR buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

// Walks the direct children in z-order through their sibling links; a child's own children are not
// visited.
std::vector<std::u16string> childTexts(HWND dialog) {
    std::vector<std::u16string> texts;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        texts.push_back(textOf(child));
    return texts;
}

// The address that the build wrote into the template, the link's label and target.
std::u16string configuredAddress() {
    // Matches by dialog id and then by control id, and the first match wins. Without a match the
    // result is empty, so a caller has to rule that out before comparing against it.
    for (const auto& dialog : resources::programResources().dialogs)
        if (dialog.name.id() == resources::IDD_ABOUTBOX)
            for (const auto& item : dialog.value.items)
                if (item.id == resources::IDC_WEB_LINK)
                    return item.text.text();
    return {};
}

// Gives each test a visible, active owner window. The resources, the module and the common
// controls are set up before any box is created.
struct AboutBox : ::testing::Test {
    ui::CAppModule module;
    HWND owner = nullptr;

    void SetUp() override {
        // The function-local static makes the registration run once per process, although SetUp
        // runs for every test; its result is checked each time.
        static const bool registered = resources::registerProgramResources();
        ASSERT_TRUE(registered);
        ASSERT_TRUE(module.Init(GetModuleHandleW(nullptr)));
        InitCommonControls();
        owner = CreateWindowExW(0, u"static", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        SetActiveWindow(owner);
        tess::test::pump();
    }
    void TearDown() override {
        // The openers capture locals of the test body by reference, and those are gone by now, so
        // the opener is dropped before anything else runs.
        ui::setLinkOpener(nullptr);
        DestroyWindow(owner);
        tess::test::pump();
        module.Term();
    }
};

TEST_F(AboutBox, ShowsItsTextsBelowTheBandAndOpensTheConfiguredAddress) {
    const std::u16string address = configuredAddress();
    ASSERT_FALSE(address.empty());
    AboutDialog about;
    std::vector<std::u16string> opened;
    ui::setLinkOpener([&](const std::u16string& target) {
        opened.push_back(target);
        return true;
    });

    ModalDriver driver;
    HWND dialog = nullptr;
    // DoModal returns only once the box has ended, so the checks and the command that ends it must
    // be queued beforehand.
    driver.onNextDispatch([&] {
        dialog = GetActiveWindow();
        ASSERT_EQ(dialog, about.m_hWnd);
        EXPECT_EQ(textOf(dialog), u"About tessarine");
        std::vector<std::u16string> texts = childTexts(dialog);
        EXPECT_NE(std::find(texts.begin(), texts.end(), u"tessarine v1.0"), texts.end());
        HWND link = GetDlgItem(dialog, resources::IDC_WEB_LINK);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(textOf(link), address);
        EXPECT_EQ(about.Link().GetHyperLink(), address);

        // Every control sits below the band, which the template does not know about.
        RECT unitsTop{0, 10, 0, 0};
        // Turns 10 vertical dialog units into pixels using the dialog's font: with a base height
        // of 16 pixels, 10 * 16 / 8 gives 20.
        MapDialogRect(dialog, &unitsTop);
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            RECT r{};
            GetWindowRect(child, &r);
            // Treats the RECT as two points and moves them from screen to client coordinates,
            // where the band's height can be compared directly.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&r), 2);
            EXPECT_GE(r.top, AboutDialog::BandHeight() + unitsTop.top)
                << std::string(textOf(child).begin(), textOf(child).end());
        }

        EXPECT_FALSE(about.Link().IsVisited());
        RECT r{};
        GetWindowRect(link, &r);
        // Taps the centre in screen coordinates: edges at 20 and 120 give x = 70.
        tess::test::tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        EXPECT_TRUE(about.Link().IsVisited());
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(about.DoModal(owner), IDOK);
    EXPECT_NE(dialog, nullptr);
    // Compares the whole vector, so a second opening would fail as well as a wrong address.
    EXPECT_EQ(opened, std::vector<std::u16string>{address});
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(AboutBox, AFailedOpenKeepsTheLinkUnvisited) {
    AboutDialog about;
    int attempts = 0;
    ui::setLinkOpener([&](const std::u16string&) {
        ++attempts;
        return false;
    });
    ModalDriver driver;
    driver.onNextDispatch([&] {
        HWND link = GetDlgItem(about.m_hWnd, resources::IDC_WEB_LINK);
        RECT r{};
        GetWindowRect(link, &r);
        tess::test::tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        EXPECT_FALSE(about.Link().IsVisited());
        SendMessageW(about.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(about.DoModal(owner), IDCANCEL);
    // Shows that the tap did reach the link, so its unvisited state comes from the opener
    // returning false.
    EXPECT_EQ(attempts, 1);
}

TEST_F(AboutBox, DoneAndCancelCommandsEndItWithTheirResults) {
    struct Case {
        UINT command;
        INT_PTR result;
    };
    for (Case c : {Case{IDOK, IDOK}, Case{resources::ID_DONE, IDOK}, Case{IDCANCEL, IDCANCEL},
                   Case{resources::ID_DONE_CANCEL, IDCANCEL}}) {
        // Every case gets a new box and driver, because the previous box has already ended.
        AboutDialog about;
        ModalDriver driver;
        driver.onNextDispatch([&] {
            // A command that the box does not know leaves it open.
            SendMessageW(about.m_hWnd, WM_COMMAND, resources::ID_SOFT_RESET, 0);
            EXPECT_TRUE(IsWindow(about.m_hWnd));
            SendMessageW(about.m_hWnd, WM_COMMAND, c.command, 0);
        });
        EXPECT_EQ(about.DoModal(owner), c.result) << c.command;
        EXPECT_EQ(GetActiveWindow(), owner);
    }
}

} // namespace
