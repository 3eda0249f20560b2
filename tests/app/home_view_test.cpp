// The home view over views of the test's own, inside a frame that the plug-in manager drives: the entries
// (views with an icon, in registration order, the first selected), opening by tap and by Enter, coming back
// to the same list and selection, a new menu bar at every focus, Cancel closing the frame, About opening the
// About box, and the commands that it leaves alone.
#include "app/home_view.h"
#include "modal_driver.h"
#include "os/backend/screen.h"
#include "os/comctl/common_controls.h"
#include "os/comctl/imagelist.h"
#include "os/comctl/listview.h"
#include "os/gdi/gdi.h"
#include "os/res/res.h"
#include "os/user/keys.h"
#include "os/user/user.h"
#include "plugins/plugin_frame.h"
#include "plugins/plugin_manager.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "support/input_helpers.h"
#include "support/pane_frame.h"
#include "ui/app_module.h"
#include "ui/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using app::HomeView;
using plugins::PluginManager;
using plugins::PluginViews;

constexpr COLORREF kIconBackground = RGB(255, 0, 255);

// A 32 x 32 icon: a filled square of `colour` on the background that the home view keys out.
HBITMAP makeIcon(COLORREF colour) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 32;
    info.bmiHeader.biHeight = -32;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<DWORD*>(bits);
    auto pixel = [](COLORREF c) {
        return (DWORD{GetRValue(c)} << 16) | (DWORD{GetGValue(c)} << 8) | GetBValue(c);
    };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            pixels[y * 32 + x] = pixel(x >= 8 && x < 24 && y >= 8 && y < 24 ? colour : kIconBackground);
    return bitmap;
}

class TestView : public ui::CWindowImpl<TestView>, public plugins::PluginViewBase<TestView> {
public:
    static ui::WindowClassInfo GetWndClassInfo() {
        ui::WindowClassInfo info;
        info.name = u"HomeViewTestView";
        return info;
    }
    TestView(LPCWSTR name, LPCWSTR displayName, bool withIcon) {
        SetName(name);
        SetDisplayName(displayName);
        if (withIcon)
            icon = makeIcon(RGB(0, 128, 0));
    }
    using Map = ui::MessageMap<TestView>;
};

class TestFrame : public tess::test::PaneFrame<TestFrame> {
public:
    static ui::WindowClassInfo GetWndClassInfo() {
        ui::WindowClassInfo info;
        info.name = u"HomeViewTestFrame";
        return info;
    }
    int closes = 0;

    // The real frame ends the program here; the test only counts.
    LRESULT OnClose() {
        ++closes;
        return 0;
    }
    using Map = ui::MessageMap<TestFrame, ui::OnMessage<WM_CLOSE, &TestFrame::OnClose>>;
};

struct HomeViewTest : ::testing::Test {
    ui::CAppModule module;
    TestFrame frame;
    HomeView* home = nullptr;
    std::unique_ptr<PluginManager> manager;

    void SetUp() override {
        static const bool registered = resources::registerProgramResources();
        ASSERT_TRUE(registered);
        ASSERT_TRUE(module.Init(GetModuleHandleW(nullptr)));
        InitCommonControls();

        // Registration order as the program's, with two views that have no icon: the home view itself and
        // one in the middle.
        PluginViews views;
        auto homeView = std::make_unique<HomeView>();
        home = homeView.get();
        views.push_back(std::move(homeView));
        views.push_back(std::make_unique<TestView>(u"DeviceInfo", u"Device Info", true));
        views.push_back(std::make_unique<TestView>(u"Hidden", u"No Icon", false));
        views.push_back(std::make_unique<TestView>(u"ContactView", u"Contacts", true));
        views.push_back(std::make_unique<TestView>(u"FileExplorer", u"File Explorer", true));
        views.push_back(std::make_unique<TestView>(u"OmaProvisioning", u"OMA Provisioning", true));
        manager = std::make_unique<PluginManager>(std::move(views));
        home->BindManager(manager.get());

        // The frame's place on a 240 x 320 screen, scaled as the screen is (480 x 640 at 192 dpi), where the
        // icons and their labels scale too.
        const RECT place{0, port::dpY(26), port::dpX(240), port::dpY(294)};
        ASSERT_NE(frame.Create(nullptr, place, u"frame", WS_CLIPCHILDREN | WS_CLIPSIBLINGS), nullptr);
        frame.ShowWindow(SW_SHOW);
        manager->Init(&frame);
        manager->ActivatePlugin(plugins::kHomeViewName);
        tess::test::pump();
        ASSERT_NE(home->GetViewWindow(), nullptr);
    }
    void TearDown() override {
        frame.DestroyWindow();
        tess::test::pump();
        module.Term();
    }

    HWND list() const { return GetDlgItem(home->GetViewWindow(), resources::IDC_PLUGIN_LIST); }
    int count() const { return static_cast<int>(SendMessageW(list(), LVM_GETITEMCOUNT, 0, 0)); }
    std::u16string text(int item) const {
        WCHAR buffer[260] = {};
        LVITEMW read{};
        read.mask = LVIF_TEXT;
        read.iItem = item;
        read.pszText = buffer;
        read.cchTextMax = 260;
        SendMessageW(list(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
        return buffer;
    }
    int selected() const {
        return static_cast<int>(
            SendMessageW(list(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED));
    }
    std::u16string activeName() const {
        plugins::IPluginView* view = manager->ActivePlugin();
        return view ? view->GetName() : u"";
    }
    POINT itemCentre(int item) const {
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessageW(list(), LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list(), &p);
        return p;
    }
    std::vector<std::u16string> entries() const {
        std::vector<std::u16string> all;
        for (int i = 0; i < count(); ++i)
            all.push_back(text(i));
        return all;
    }
};

TEST_F(HomeViewTest, ListsTheViewsWithAnIconInRegistrationOrderTheFirstSelected) {
    EXPECT_EQ(entries(), (std::vector<std::u16string>{u"Device Info", u"Contacts", u"File Explorer",
                                                      u"OMA Provisioning"}));
    EXPECT_EQ(selected(), 0);
    auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(list(), LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
    EXPECT_EQ(ImageList_GetImageCount(images), 4);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(list(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)), images);
    // The icons scale with the density (the test's 32 x 32 icons are stretched at 192 dpi), and the list has
    // the keyboard focus.
    int cx = 0;
    int cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    EXPECT_EQ(cx, port::dpX(32));
    EXPECT_EQ(cy, port::dpX(32));
    EXPECT_EQ(GetFocus(), list());

    // The list fills the view, whatever the template's margins.
    RECT view{}, covered{};
    GetClientRect(home->GetViewWindow(), &view);
    GetWindowRect(list(), &covered);
    EXPECT_EQ(covered.right - covered.left, view.right);
    EXPECT_EQ(covered.bottom - covered.top, view.bottom);
}

TEST_F(HomeViewTest, ATapOpensTheViewUnderItAndComingBackKeepsListAndSelection) {
    POINT oma = itemCentre(3);
    tess::test::tap(oma.x, oma.y);
    EXPECT_EQ(activeName(), u"OmaProvisioning");
    EXPECT_FALSE(IsWindowVisible(home->GetViewWindow()));

    manager->ActivatePlugin(plugins::kHomeViewName);
    tess::test::pump();
    EXPECT_TRUE(IsWindowVisible(home->GetViewWindow()));
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(selected(), 3);

    // A tap on the list outside every item opens nothing.
    RECT r{};
    GetWindowRect(list(), &r);
    tess::test::tap(r.right - 3, r.bottom - 3);
    EXPECT_EQ(activeName(), plugins::kHomeViewName);
}

// The view's focus handling passes the focus on to the list at every activation, so the first key already
// moves the selection.
TEST_F(HomeViewTest, EnterOpensTheSelectedEntryAndNothingWithoutOne) {
    tess::test::key(VK_DOWN);
    ASSERT_EQ(text(selected()), u"Contacts");
    tess::test::key(VK_RETURN);
    EXPECT_EQ(activeName(), u"ContactView");

    manager->ActivatePlugin(plugins::kHomeViewName);
    tess::test::pump();
    EXPECT_EQ(GetFocus(), list());
    ASSERT_EQ(selected(), 1);
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    SendMessageW(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    tess::test::key(VK_RETURN);
    EXPECT_EQ(activeName(), plugins::kHomeViewName);
}

TEST_F(HomeViewTest, EveryFocusPutsUpANewMenuBarInPlaceOfTheOldOne) {
    HWND first = home->MenuBar();
    ASSERT_NE(first, nullptr);
    manager->ActivatePlugin(u"DeviceInfo");
    manager->ActivatePlugin(plugins::kHomeViewName);
    tess::test::pump();
    EXPECT_NE(home->MenuBar(), nullptr);
    EXPECT_NE(home->MenuBar(), first);
    // The replaced bar goes, so that returning to the home view does not pile bars up.
    EXPECT_FALSE(IsWindow(first));
}

TEST_F(HomeViewTest, CancelClosesTheFrameAndResetAndOptionCommandsDoNothing) {
    for (UINT inert : {resources::ID_SOFT_RESET, resources::ID_HARD_RESET, resources::ID_OPTION_1,
                       resources::ID_APP_EXIT, resources::ID_FILE_OPEN, resources::ID_FILE_SAVE}) {
        SendMessageW(home->GetViewWindow(), WM_COMMAND, inert, 0);
        tess::test::pump();
        EXPECT_EQ(frame.closes, 0) << inert;
        EXPECT_EQ(activeName(), plugins::kHomeViewName) << inert;
        EXPECT_EQ(count(), 4) << inert;
        EXPECT_EQ(selected(), 0) << inert;
    }
    SendMessageW(home->GetViewWindow(), WM_COMMAND, IDCANCEL, 0);
    tess::test::pump();
    EXPECT_EQ(frame.closes, 1);
}

TEST_F(HomeViewTest, AboutOpensTheAboutBoxOwnedByTheActiveWindow) {
    SetActiveWindow(frame.m_hWnd);
    app_test::ModalDriver driver;
    HWND about = nullptr;
    driver.onNextDispatch([&] {
        about = GetActiveWindow();
        WCHAR caption[64] = {};
        GetWindowTextW(about, caption, 64);
        EXPECT_EQ(std::u16string(caption), u"About tessarine");
        EXPECT_EQ(GetWindow(about, GW_OWNER), frame.m_hWnd);
        SendMessageW(about, WM_COMMAND, resources::ID_DONE, 0);
    });
    SendMessageW(home->GetViewWindow(), WM_COMMAND, resources::ID_APP_ABOUT, 0);
    EXPECT_NE(about, nullptr);
    EXPECT_FALSE(IsWindow(about));
    EXPECT_EQ(activeName(), plugins::kHomeViewName);
    EXPECT_EQ(GetActiveWindow(), frame.m_hWnd);
}

} // namespace
