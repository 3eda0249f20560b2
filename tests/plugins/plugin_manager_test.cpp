// The plug-in framework: the views' names and their 259-character limit, registration and the case-sensitive
// look-up, what each activation does to the view windows (made once as children of the frame, the previous
// one hidden with identifier 0, the pane identifier 59648, the focus before the window is shown), the
// failures that change nothing, the dialog views' keyboard interface, and the frame's menu bar replaced
// without leaving old bars behind.
#include "plugin_fixture.h"

#include "os/shell/menubar.h"
#include "os/user/input.h"
#include "os/user/keys.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace plugins_test {

using plugins::IPluginView;
using plugins::PluginManager;
using plugins::PluginViews;
using ::testing::ElementsAre;

void PluginFramework::SetUp() {
    static bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"PluginsTestControl";
        return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    port::res::DialogTemplate dialog;
    dialog.style = WS_CHILD | WS_CLIPSIBLINGS;
    dialog.cx = 156;
    dialog.cy = 129;
    for (int id : {1001, 1002}) {
        port::res::DialogItemTemplate item;
        item.className = std::u16string(u"PluginsTestControl");
        item.id = id;
        item.style = WS_VISIBLE | WS_TABSTOP;
        item.x = 4;
        item.y = static_cast<short>(id == 1001 ? 4 : 20);
        item.cx = 40;
        item.cy = 10;
        dialog.items.push_back(item);
    }
    port::res::ResourceTable table;
    table.dialogs.push_back({kDialogTemplate, dialog});
    port::res::MenuTemplate menu;
    menu.items.push_back(port::res::MenuItemTemplate::popup(
        u"Options", {port::res::MenuItemTemplate::item(u"Option 1", 42019)}));
    table.menus.push_back({4205, menu});
    port::res::MenuBarTemplate bar;
    bar.menu = 4205;
    bar.buttons.push_back({59283, 42018, 0, true});
    table.menuBars.push_back({kMenuBar, bar});
    table.strings.push_back({42018, u"Options"});
    ASSERT_TRUE(port::res::registerModule(kModule, table));
    ASSERT_TRUE(module.Init(kModule));
    ASSERT_NE(frame.Create(nullptr, RECT{0, 26, 240, 294}, u"frame", WS_CLIPCHILDREN | WS_CLIPSIBLINGS),
              nullptr);
    frame.ShowWindow(SW_SHOW);
    tess::test::pump();
    eventLog().clear();
}

void PluginFramework::TearDown() {
    frame.DestroyWindow();
    tess::test::pump();
    module.Term();
    (void)port::res::unregisterModule(kModule);
}

namespace {

std::u16string repeated(std::size_t n) {
    std::u16string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char16_t>(u'a' + i % 26));
    return s;
}

// Home, a dialog view and two plain views, in registration order; the pointers stay valid with the manager.
struct Views {
    PlainView* home;
    DialogView* info;
    PlainView* contacts;
    PlainView* files;
    PluginViews owned;
};

Views makeViews() {
    Views v{};
    auto home = std::make_unique<PlainView>(u"PluginView");
    auto info = std::make_unique<DialogView>(u"DeviceInfo");
    auto contacts = std::make_unique<PlainView>(u"ContactView", u"Contacts", true);
    auto files = std::make_unique<PlainView>(u"File Explorer", u"File Explorer", true);
    v.home = home.get();
    v.info = info.get();
    v.contacts = contacts.get();
    v.files = files.get();
    v.owned.push_back(std::move(home));
    v.owned.push_back(std::move(info));
    v.owned.push_back(std::move(contacts));
    v.owned.push_back(std::move(files));
    return v;
}

} // namespace

TEST(PluginViewNames, SettersCopyAndTruncate) {
    struct Case {
        const char* what;
        std::u16string first;
        const char16_t* second; // null: the setter is given a null text
        std::u16string expected;
    };
    const std::u16string long300 = repeated(300);
    const Case cases[] = {
        {"null leaves the name", u"DeviceInfo", nullptr, u"DeviceInfo"},
        {"259 characters whole", repeated(259), nullptr, repeated(259)},
        {"300 characters keep 259", u"x", long300.c_str(), long300.substr(0, 259)},
        {"a shorter name replaces a longer one", u"OmaProvisioning", u"Pv", u"Pv"},
        {"empty text empties", u"DeviceInfo", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlainView view(nullptr);
        EXPECT_EQ(std::u16string(view.GetName()), u"");
        EXPECT_EQ(std::u16string(view.GetDisplayName()), u"");
        EXPECT_EQ(view.GetIcon(), nullptr);
        view.SetName(c.first.c_str());
        view.SetDisplayName(c.first.c_str());
        view.SetName(c.second);
        view.SetDisplayName(c.second);
        EXPECT_EQ(std::u16string(view.GetName()), c.expected);
        EXPECT_EQ(std::u16string(view.GetDisplayName()), c.expected);
    }
}

TEST_F(PluginFramework, RegistrationFindAndInit) {
    Views v = makeViews();
    IPluginView* homeView = v.home;
    PluginManager manager(std::move(v.owned));
    // Nothing is registered, and nothing can be activated, before Init.
    EXPECT_TRUE(manager.Plugins().empty());
    manager.ActivatePlugin(u"PluginView");
    EXPECT_EQ(homeView->GetViewWindow(), nullptr);
    EXPECT_EQ(manager.ActivePlugin(), nullptr);

    manager.Init(nullptr);
    EXPECT_TRUE(manager.Plugins().empty());
    EXPECT_EQ(manager.Frame(), nullptr);

    manager.Init(&frame);
    EXPECT_EQ(manager.Frame(), &frame);
    std::vector<std::u16string> names;
    for (const auto& entry : manager.Plugins())
        names.push_back(entry.name);
    EXPECT_THAT(names, ElementsAre(u"PluginView", u"DeviceInfo", u"ContactView", u"File Explorer"));
    EXPECT_EQ(manager.Plugins()[0].view, homeView);

    // A second Init, even with another frame, changes nothing.
    TestFrame other;
    manager.Init(&other);
    EXPECT_EQ(manager.Frame(), &frame);
    EXPECT_EQ(manager.Plugins().size(), 4u);

    ASSERT_NE(manager.Find(u"File Explorer"), nullptr);
    EXPECT_EQ(manager.Find(u"File Explorer"), &manager.Plugins()[3]);
    for (const char16_t* miss : {u"pluginview", u"PLUGINVIEW", u"PluginView ", u"Plugin", u"", u"Contacts"})
        EXPECT_EQ(manager.Find(miss), nullptr) << std::u16string(miss).size();
    EXPECT_EQ(manager.Find(nullptr), nullptr);
}

TEST_F(PluginFramework, ActivationMakesOnceHidesPreviousAndMovesThePane) {
    Views v = makeViews();
    PluginManager manager(std::move(v.owned));
    manager.Init(&frame);
    LPCWSTR homeName = v.home->GetName();

    manager.ActivatePlugin(u"PluginView");
    HWND home = v.home->GetViewWindow();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(v.home->GetName(), homeName);
    // Made as a child of the frame, given the pane identifier and the focus while still hidden, laid out,
    // then shown.
    EXPECT_THAT(eventLog(), ElementsAre("create:PluginView", "focus:PluginView id=59648 visible=0", "layout",
                                        "show:PluginView"));
    EXPECT_EQ(GetParent(home), frame.m_hWnd);
    EXPECT_EQ(manager.ActivePlugin(), v.home);
    EXPECT_EQ(frame.client, home);
    EXPECT_EQ(frame.layouts, 1);
    EXPECT_EQ(GetFocus(), home);
    EXPECT_TRUE(IsWindowVisible(home));
    RECT client, placed;
    frame.GetClientRect(&client);
    GetClientRect(home, &placed);
    EXPECT_EQ(placed.right, client.right);
    EXPECT_EQ(placed.bottom, client.bottom);

    eventLog().clear();
    manager.ActivatePlugin(u"DeviceInfo");
    HWND info = v.info->GetViewWindow();
    ASSERT_NE(info, nullptr);
    EXPECT_THAT(eventLog(), ElementsAre("create:DeviceInfo", "hide:PluginView",
                                        "focus:DeviceInfo id=59648 visible=0", "layout", "show:DeviceInfo"));
    EXPECT_EQ(GetParent(info), frame.m_hWnd);
    EXPECT_FALSE(IsWindowVisible(home));
    EXPECT_EQ(GetWindowLongW(home, GWL_ID), 0);
    EXPECT_EQ(GetWindowLongW(info, GWL_ID), plugins::kClientPaneId);
    // The dialog passes its focus on to its first control.
    EXPECT_TRUE(GetFocus() == info || IsChild(info, GetFocus()));
    EXPECT_EQ(frame.client, info);
    EXPECT_EQ(manager.ActivePlugin(), v.info);

    // Back home: the same window again, nothing made twice, the other view kept hidden with identifier 0.
    eventLog().clear();
    manager.ActivatePlugin(u"PluginView");
    EXPECT_EQ(v.home->GetViewWindow(), home);
    EXPECT_TRUE(IsWindow(info));
    EXPECT_FALSE(IsWindowVisible(info));
    EXPECT_EQ(GetWindowLongW(info, GWL_ID), 0);
    EXPECT_EQ(GetWindowLongW(home, GWL_ID), plugins::kClientPaneId);
    EXPECT_TRUE(IsWindowVisible(home));
    EXPECT_EQ(GetFocus(), home);
    for (const std::string& e : eventLog())
        EXPECT_EQ(e.rfind("create:", 0), std::string::npos) << e;

    // The active view activated again is hidden and shown again, receives the focus again and keeps the pane.
    eventLog().clear();
    manager.ActivatePlugin(u"PluginView");
    EXPECT_THAT(eventLog(), ElementsAre("hide:PluginView", "focus:PluginView id=59648 visible=0", "layout",
                                        "show:PluginView"));
    EXPECT_EQ(manager.ActivePlugin(), v.home);
    EXPECT_EQ(GetWindowLongW(home, GWL_ID), plugins::kClientPaneId);
    EXPECT_TRUE(IsWindowVisible(home));
    EXPECT_EQ(GetFocus(), home);

    // Exactly one child of the frame is visible and carries the pane identifier.
    manager.ActivatePlugin(u"ContactView");
    manager.ActivatePlugin(u"File Explorer");
    int visible = 0, panes = 0;
    for (HWND w : {home, info, v.contacts->GetViewWindow(), v.files->GetViewWindow()}) {
        visible += IsWindowVisible(w) ? 1 : 0;
        panes += GetWindowLongW(w, GWL_ID) == plugins::kClientPaneId ? 1 : 0;
    }
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(panes, 1);
    EXPECT_EQ(GetDlgItem(frame, plugins::kClientPaneId), v.files->GetViewWindow());
}

TEST_F(PluginFramework, UnknownNameAndFailedCreation) {
    Views v = makeViews();
    auto broken = std::make_unique<BrokenView>(u"Broken");
    BrokenView* brokenView = broken.get();
    v.owned.push_back(std::move(broken));
    PluginManager manager(std::move(v.owned));
    manager.Init(&frame);
    manager.ActivatePlugin(u"PluginView");
    HWND home = v.home->GetViewWindow();

    // An unknown name (or one in the wrong case) leaves the current view active, visible and focused.
    eventLog().clear();
    for (const char16_t* name : {u"Nothing", u"deviceinfo", static_cast<const char16_t*>(nullptr)})
        manager.ActivatePlugin(name);
    EXPECT_TRUE(eventLog().empty());
    EXPECT_EQ(manager.ActivePlugin(), v.home);
    EXPECT_EQ(frame.client, home);
    EXPECT_TRUE(IsWindowVisible(home));
    EXPECT_EQ(GetWindowLongW(home, GWL_ID), plugins::kClientPaneId);
    EXPECT_EQ(v.info->GetViewWindow(), nullptr);

    // A view whose window cannot be made still becomes the active one, with no window in the pane.
    manager.ActivatePlugin(u"Broken");
    EXPECT_EQ(brokenView->GetViewWindow(), nullptr);
    EXPECT_EQ(manager.ActivePlugin(), brokenView);
    EXPECT_EQ(frame.client, nullptr);
    EXPECT_FALSE(IsWindowVisible(home));
    EXPECT_EQ(GetWindowLongW(home, GWL_ID), 0);

    // And the way back still works.
    manager.ActivatePlugin(u"PluginView");
    EXPECT_EQ(manager.ActivePlugin(), v.home);
    EXPECT_TRUE(IsWindowVisible(home));
    EXPECT_EQ(frame.client, home);
}

// A command that the frame keeps, reaching a view from the view's own bar, goes on to the frame unless the
// view acts on it; others stay with the view. The title bar names the active view.
TEST_F(PluginFramework, FrameCommandsReachTheFrameFromEveryViewAndTheTitleNamesTheView) {
    Views v = makeViews();
    PluginManager manager(std::move(v.owned));
    manager.Init(&frame);
    auto title = [&] {
        WCHAR text[64] = {};
        GetWindowTextW(frame.m_hWnd, text, 64);
        return std::u16string(text);
    };
    for (auto [name, expectedTitle] :
         {std::pair{u"DeviceInfo", u"frame"}, std::pair{u"ContactView", u"Contacts"},
          std::pair{u"PluginView", u"frame"}}) {
        SCOPED_TRACE(narrow(name));
        manager.ActivatePlugin(name);
        EXPECT_EQ(title(), expectedTitle);
        HWND view = manager.ActivePlugin()->GetViewWindow();
        tess::test::pump();
        eventLog().clear();
        for (WORD id : {kFrameCommand, kViewsOwnFrameCommand, WORD{42019}})
            SendMessageW(view, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        tess::test::pump();
        EXPECT_THAT(eventLog(), ElementsAre("command:" + narrow(name) + " 57664", "frame command 57665"));
    }
}

TEST_F(PluginFramework, DialogViewsRunTheDialogKeysPlainViewsNone) {
    Views v = makeViews();
    PluginManager manager(std::move(v.owned));
    manager.Init(&frame);
    MSG tab{};
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    // Neither kind consumes anything before it has a window.
    EXPECT_FALSE(v.info->PreTranslateMessage(&tab));
    EXPECT_FALSE(v.contacts->PreTranslateMessage(&tab));

    manager.ActivatePlugin(u"DeviceInfo");
    HWND info = v.info->GetViewWindow();
    HWND first = GetDlgItem(info, 1001);
    HWND second = GetDlgItem(info, 1002);
    ASSERT_NE(first, nullptr);
    SetFocus(first);
    tab.hwnd = first;
    EXPECT_TRUE(v.info->PreTranslateMessage(&tab));
    EXPECT_EQ(GetFocus(), second);

    manager.ActivatePlugin(u"ContactView");
    HWND contacts = v.contacts->GetViewWindow();
    for (UINT key : {VK_TAB, VK_RETURN, VK_DOWN}) {
        MSG m{contacts, WM_KEYDOWN, key, 0, 0, {}};
        EXPECT_FALSE(v.contacts->PreTranslateMessage(&m)) << key;
    }
    EXPECT_EQ(GetFocus(), contacts);
}

TEST_F(PluginFramework, FrameMenuBarReplacedWithoutLeavingOldBars) {
    Views v = makeViews();
    PluginManager manager(std::move(v.owned));
    EXPECT_EQ(manager.SetFrameMenuBar(kMenuBar), nullptr);
    manager.Init(&frame);

    // The frame's own bar from its creation, as the main frame makes it.
    SHMENUBARINFO info{};
    info.cbSize = sizeof(info);
    info.hwndParent = frame;
    info.nToolBarId = kMenuBar;
    info.hInstRes = kModule;
    ASSERT_TRUE(SHCreateMenuBar(&info));
    frame.bar = info.hwndMB;

    // Views ask for a bar at every focus: each new one belongs to the frame and is in front, the one it
    // replaces is gone.
    std::vector<HWND> bars{frame.bar};
    for (int focus = 0; focus < 3; ++focus) {
        HWND bar = manager.SetFrameMenuBar(kMenuBar);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(frame.bar, bar);
        EXPECT_EQ(GetWindow(bar, GW_OWNER), frame.m_hWnd);
        EXPECT_EQ(port::shell::frontMenuBar(), bar);
        EXPECT_FALSE(IsWindow(bars.back()));
        bars.push_back(bar);
    }

    // A bar the platform refuses leaves the current one in place and in front.
    EXPECT_EQ(manager.SetFrameMenuBar(kMissingMenuBar), nullptr);
    EXPECT_EQ(frame.bar, bars.back());
    EXPECT_TRUE(IsWindow(bars.back()));
    EXPECT_EQ(port::shell::frontMenuBar(), bars.back());
}

TEST_F(PluginFramework, ProcessManagerUsesTheProgramsFactory) {
    // The factory is the program's: it makes the views in its own order and returns them in registration
    // order. The process-wide manager is made once and stays.
    PluginManager::SetViewFactory([] {
        PluginViews views;
        views.push_back(std::make_unique<PlainView>(u"PluginView"));
        views.push_back(std::make_unique<PlainView>(u"DeviceInfo", u"Device Info", true));
        return views;
    });
    PluginManager& manager = PluginManager::Instance();
    EXPECT_EQ(&PluginManager::Instance(), &manager);
    PluginManager::SetViewFactory(nullptr);
    EXPECT_EQ(&PluginManager::Instance(), &manager);
    manager.Init(&frame);
    ASSERT_EQ(manager.Plugins().size(), 2u);
    EXPECT_EQ(manager.Plugins()[1].name, u"DeviceInfo");
    EXPECT_NE(manager.Plugins()[1].view->GetIcon(), nullptr);
}

} // namespace plugins_test
