// The OMA Provisioning view in its frame: its names and icon, its dialog from template 133 made once as a
// child of the frame, the fresh menu bar at every focus with the view's own entries in its "Options" menu
// (exactly three, however often the view comes back), the layout of the template's controls on every size
// change, and Cancel returning to the home view.
#include "os/backend/screen.h"
#include "os/user/menu.h"
#include "provisioning/provisioning_view.h"
#include "resources/resource_ids.h"
#include "support/plugin_view_fixture.h"

#include <string>

namespace {

using provisioning::ProvisioningView;
using ProvisioningViewTest = tess::test::PluginViewTest<ProvisioningView>;

// A menu as one line: "text=command" per item ("*" when checked), a submenu's items in brackets.
std::u16string describe(HMENU menu) {
    std::u16string out;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        WCHAR text[64] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = 64;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info))
            return out + u"<unreadable>";
        if (i > 0)
            out += u"|";
        out += text;
        if (info.hSubMenu)
            out += u"[" + describe(info.hSubMenu) + u"]";
        else {
            const std::string command = std::to_string(info.wID);
            out += u"=" + std::u16string(command.begin(), command.end());
        }
        if (info.fState & MFS_CHECKED)
            out += u"*";
    }
    return out;
}

constexpr const char16_t* kOptions =
    u"Map networks=42010|View mode[&TreeView=42011*|&ListView=42012|&HtmlView=42013]|Export=42014";

RECT rectIn(HWND parent, int id) {
    RECT r{};
    HWND child = GetDlgItem(parent, id);
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&r), 2);
    return r;
}

TEST_F(ProvisioningViewTest, NamesItselfAndCarriesA32x32Icon) {
    expectIdentity(u"OmaProvisioning", u"OMA Provisioning");
    EXPECT_EQ(view->CurrentViewMode(), provisioning::ViewMode::TreeView);
}

TEST_F(ProvisioningViewTest, EveryActivationPutsItsThreeEntriesIntoAFreshOptionsMenu) {
    activate();
    expectShownInFrame();
    for (int id : {resources::IDC_QUERY_LABEL, resources::IDC_QUERY_BOX, resources::IDC_RESULT_TEXT,
                   resources::IDC_RESULT_TREE})
        EXPECT_NE(GetDlgItem(window(), id), nullptr) << id;

    HWND first = view->FrameMenuBar();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(frame.bar, first);
    EXPECT_EQ(port::shell::frontMenuBar(), first);
    tess::test::BarButton options = tess::test::barButton(first, 0);
    EXPECT_EQ(options.command, static_cast<int>(resources::ID_OPTIONS));
    EXPECT_EQ(describe(options.menu), kOptions);

    expectCancelGoesHome();
    ASSERT_NE(view->FrameMenuBar(), nullptr);
    EXPECT_NE(view->FrameMenuBar(), first);
    EXPECT_EQ(frame.bar, view->FrameMenuBar());
    EXPECT_EQ(describe(tess::test::barButton(view->FrameMenuBar(), 0).menu), kOptions);

    // The frame passing the focus back is a focus too: the bar is made again, with the same three entries.
    HWND second = view->FrameMenuBar();
    SetFocus(frame.m_hWnd);
    tess::test::pump();
    EXPECT_NE(view->FrameMenuBar(), second);
    EXPECT_EQ(describe(tess::test::barButton(view->FrameMenuBar(), 0).menu), kOptions);
}

TEST_F(ProvisioningViewTest, EverySizeStretchesTheControlsAndKeepsTheirTops) {
    activate();
    constexpr int margin = 7; // pixels at 96 dpi
    auto expectLaidOut = [&](int width, int height, const RECT(&before)[4]) {
        RECT client{};
        GetClientRect(window(), &client);
        ASSERT_EQ(client.right, width);
        ASSERT_EQ(client.bottom, height);
        const int ids[4] = {resources::IDC_RESULT_TREE, resources::IDC_RESULT_TEXT,
                            resources::IDC_QUERY_LABEL, resources::IDC_QUERY_BOX};
        for (int i = 0; i < 4; ++i) {
            RECT r = rectIn(window(), ids[i]);
            EXPECT_EQ(r.top, before[i].top) << ids[i];
            if (i < 2) {
                EXPECT_EQ(r.left, 0) << ids[i];
                EXPECT_EQ(r.right, width) << ids[i];
                EXPECT_EQ(r.bottom, height) << ids[i];
            } else {
                EXPECT_EQ(r.left, margin) << ids[i];
                EXPECT_EQ(r.right, width - margin) << ids[i];
                EXPECT_EQ(r.bottom - r.top, before[i].bottom - before[i].top) << ids[i];
            }
        }
    };

    // The template's own places, in pixels, are where the tops stay.
    RECT templ[4] = {{79, 39, 145, 122}, {7, 39, 79, 123}, {7, 4, 149, 12}, {7, 15, 149, 80}};
    for (RECT& r : templ)
        MapDialogRect(window(), &r);
    RECT before[4] = {templ[0], templ[1], templ[2], rectIn(window(), resources::IDC_QUERY_BOX)};
    EXPECT_EQ(before[3].top, templ[3].top);
    RECT frameClient{};
    GetClientRect(frame.m_hWnd, &frameClient);
    expectLaidOut(frameClient.right, frameClient.bottom, before);

    SetWindowPos(window(), nullptr, 0, 0, 180, 150, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    tess::test::pump();
    expectLaidOut(180, 150, before);
}

} // namespace
