// The main frame on the headless port with the program's resources and a view of the test's own: which
// commands it keeps and which it posts on unchanged, the accelerators and the view's filter inside a running
// message loop, the settings key made at creation, the client pane laid out on every size change, and a
// second copy's WM_COPYDATA left without effect.
#include "app/main_frame.h"

#include "os/backend/screen.h"
#include "os/comctl/common_controls.h"
#include "os/services/device.h"
#include "os/services/registry.h"
#include "os/user/input.h"
#include "os/user/keys.h"
#include "os/user/user.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "support/densities.h"
#include "support/input_helpers.h"
#include "ui/app_module.h"
#include "ui/message_loop.h"
#include "ui/window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Command {
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Command&) const = default;
};

// The home view of these tests: a plain window that records the commands reaching it and the key-down
// messages that its filter is shown.
class RecordingView : public ui::CWindowImpl<RecordingView>, public plugins::PluginViewBase<RecordingView> {
public:
    static ui::WindowClassInfo GetWndClassInfo() {
        ui::WindowClassInfo info;
        info.name = u"MainFrameTestView";
        return info;
    }
    RecordingView() { SetName(plugins::kHomeViewName); }

    std::vector<Command> commands;
    std::vector<UINT> filteredKeys;
    // What the view saw of the active window when kLookAtActive arrived, which it then closes with IDOK.
    static constexpr UINT kLookAtActive = WM_APP + 7;
    HWND seenActive = nullptr;
    HWND seenOwner = nullptr;

    bool PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN)
            filteredKeys.push_back(static_cast<UINT>(msg->wParam));
        return false;
    }
    LRESULT OnCommandMsg(UINT, WPARAM wParam, LPARAM lParam, bool&) {
        commands.push_back({wParam, lParam});
        return 0;
    }
    LRESULT OnLookAtActive(UINT, WPARAM, LPARAM, bool&) {
        seenActive = GetActiveWindow();
        seenOwner = GetWindow(seenActive, GW_OWNER);
        PostMessageW(seenActive, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        return 0;
    }
    using Map = ui::MessageMap<RecordingView, ui::OnMessage<WM_COMMAND, &RecordingView::OnCommandMsg>,
                               ui::OnMessage<kLookAtActive, &RecordingView::OnLookAtActive>>;
};

// Runs a scripted step each time the loop goes idle, so input arrives one event at a time as a person's
// would, each handled before the next is made.
class IdleScript : public ui::CIdleHandler {
public:
    std::vector<std::function<void()>> steps;
    std::size_t next = 0;
    BOOL OnIdle() override {
        if (next < steps.size())
            steps[next++]();
        return FALSE;
    }
};

class MainFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool registered = resources::registerProgramResources();
        ASSERT_TRUE(registered);
        // The About box's controls, as the program's start makes them available.
        InitCommonControls();
        char pattern[] = "/tmp/tessarine-main-frame-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        deviceFolder() = pattern;
        std::string error;
        ASSERT_TRUE(port::device::open(deviceFolder() + "/device", &error)) << error;
    }
    static void TearDownTestSuite() {
        port::device::close();
        std::error_code ignored;
        std::filesystem::remove_all(deviceFolder(), ignored);
    }
    static std::string& deviceFolder() {
        static std::string folder;
        return folder;
    }

    void SetUp() override {
        ASSERT_TRUE(module.Init(GetModuleHandleW(nullptr)));
        ASSERT_TRUE(module.AddMessageLoop(&loop));
        makeFrame();
    }
    // A frame bound to a manager of its own, whose one view is the home view.
    void makeFrame() {
        auto owned = std::make_unique<RecordingView>();
        view = owned.get();
        plugins::PluginViews views;
        views.push_back(std::move(owned));
        frame.reset();
        manager = std::make_unique<plugins::PluginManager>(std::move(views));
        frame = std::make_unique<app::MainFrame>(manager.get());
        ASSERT_NE(frame->CreateFrame(), nullptr);
        frame->ShowWindow(SW_SHOW);
        tess::test::pump();
    }
    void TearDown() override {
        if (frame->IsWindow())
            frame->DestroyWindow();
        takeQuit();
        frame.reset();
        manager.reset();
        module.RemoveMessageLoop();
        module.Term();
    }

    // Runs the queue and removes the quit message that a frame's end posts, which belongs to this test
    // alone; its exit code, or -1 when there was none.
    static int takeQuit() {
        tess::test::pump();
        MSG msg;
        if (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            return static_cast<int>(msg.wParam);
        return -1;
    }

    HWND pane() const { return GetDlgItem(frame->m_hWnd, resources::ID_PANE_FIRST); }

    ui::CAppModule module;
    ui::CMessageLoop loop;
    RecordingView* view = nullptr;
    std::unique_ptr<plugins::PluginManager> manager;
    std::unique_ptr<app::MainFrame> frame;
};

TEST_F(MainFrameTest, CreationActivatesTheHomeViewInTheClientPaneAboveTheMenuBar) {
    EXPECT_EQ(frame->ActiveView(), view);
    EXPECT_EQ(pane(), view->m_hWnd);
    EXPECT_EQ(frame->ClientWindow(), view->m_hWnd);
    EXPECT_EQ(frame->GetWindowText(), u"tessarine");
    WCHAR className[64] = {};
    GetClassNameW(frame->m_hWnd, className, 64);
    EXPECT_EQ(std::u16string(className), u"tessarine");

    ASSERT_NE(frame->MenuBar(), nullptr);
    RECT frameRect{};
    RECT barRect{};
    frame->GetWindowRect(&frameRect);
    GetWindowRect(frame->MenuBar(), &barRect);
    EXPECT_EQ(frameRect.bottom, barRect.top);
    // The default size of a top-level window: the work area's width, from its top edge (below the 26-pixel
    // title bar, 52 at 192 dpi) down to the bar.
    const RECT work = tess::test::atDensity(RECT{0, 26, 240, 294}, RECT{0, 52, 480, 588});
    EXPECT_EQ(frameRect.left, work.left);
    EXPECT_EQ(frameRect.right, work.right);
    EXPECT_EQ(frameRect.top, work.top);
    EXPECT_EQ(barRect.bottom, tess::test::atDensity(320, 640));
}

// Each command is sent to the frame; the ones it posts on must not have reached the view when the send
// returns, and must reach it unchanged (command word and control handle) once the queue runs.
TEST_F(MainFrameTest, KeepsItsOwnCommandsAndPostsEveryOtherOneUnchanged) {
    struct Row {
        UINT id;
        WORD code;
        bool forwarded;
    };
    const Row rows[] = {
        {resources::ID_FILE_NEW, 1, false},
        {resources::ID_VIEW_FULLSCREEN, 0, false},
        {IDCANCEL, 0, true},
        {resources::ID_FILE_OPEN, 1, true},
        {resources::ID_FILE_SAVE, 1, true},
        {resources::ID_SOFT_RESET, 0, true},
        {resources::ID_HARD_RESET, 0, true},
        {resources::ID_OPTION_1, 0, true},
        {resources::ID_MAP_NETWORKS, 0x300, true},
        {4242, 7, true},
    };
    const LPARAM control = 0x5150;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        view->commands.clear();
        WPARAM wParam = MAKEWPARAM(row.id, row.code);
        SendMessageW(frame->m_hWnd, WM_COMMAND, wParam, control);
        EXPECT_THAT(view->commands, IsEmpty());
        tess::test::pump();
        if (row.forwarded)
            EXPECT_THAT(view->commands, ElementsAre(Command{wParam, control}));
        else
            EXPECT_THAT(view->commands, IsEmpty());
    }

    // Exit closes the frame through a posted WM_CLOSE, and the frame's end ends the loop with 1.
    view->commands.clear();
    SendMessageW(frame->m_hWnd, WM_COMMAND, MAKEWPARAM(resources::ID_APP_EXIT, 0), 0);
    EXPECT_TRUE(frame->IsWindow());
    HWND window = frame->m_hWnd;
    EXPECT_EQ(loop.Run(), 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_THAT(view->commands, IsEmpty());
}

// Inside the running loop: Ctrl+O and Ctrl+S become Open and Save at the view, Ctrl+N stops at the frame,
// the view's filter never sees a key that an accelerator took but does see the others, and Ctrl+Q ends the
// loop with 1.
TEST_F(MainFrameTest, AcceleratorsComeBeforeTheActiveViewsFilter) {
    IdleScript script;
    auto down = [](UINT vk) { return [vk] { port::input::keyDown(vk); }; };
    auto up = [](UINT vk) { return [vk] { port::input::keyUp(vk); }; };
    script.steps = {down(VK_CONTROL), down('O'),      up('O'),   down('S'), up('S'),          down('N'),
                    up('N'),          up(VK_CONTROL), down('X'), up('X'),   down(VK_CONTROL), down('Q')};
    ASSERT_TRUE(loop.AddIdleHandler(&script));
    HWND window = frame->m_hWnd;
    int result = loop.Run();
    loop.RemoveIdleHandler(&script);
    port::input::keyUp('Q');
    port::input::keyUp(VK_CONTROL);
    tess::test::pump();

    EXPECT_EQ(result, 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_THAT(view->commands, ElementsAre(Command{MAKEWPARAM(resources::ID_FILE_OPEN, 1), 0},
                                            Command{MAKEWPARAM(resources::ID_FILE_SAVE, 1), 0}));
    EXPECT_THAT(view->filteredKeys, ElementsAre(VK_CONTROL, 'X', VK_CONTROL));
}

// About is kept: a modal box owned by the active window (the frame) is up while the command is handled, and
// gone when the handling returns; the view never hears of the command.
TEST_F(MainFrameTest, AboutRunsAModalBoxOwnedByTheActiveWindow) {
    HWND active = GetActiveWindow();
    ASSERT_EQ(active, frame->m_hWnd);
    // The box's modal loop dispatches this while the box is up.
    PostMessageW(view->m_hWnd, RecordingView::kLookAtActive, 0, 0);
    SendMessageW(frame->m_hWnd, WM_COMMAND, MAKEWPARAM(resources::ID_APP_ABOUT, 0), 0);

    ASSERT_NE(view->seenActive, nullptr);
    EXPECT_NE(view->seenActive, frame->m_hWnd);
    EXPECT_EQ(view->seenOwner, frame->m_hWnd);
    EXPECT_FALSE(IsWindow(view->seenActive));
    EXPECT_THAT(view->commands, IsEmpty());
}

TEST_F(MainFrameTest, CreationMakesTheSettingsKey) {
    // A frame made before this one may already have made the key; remove it to see this creation make it.
    frame->DestroyWindow();
    EXPECT_EQ(takeQuit(), 1);
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, app::kSettingsKey), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, app::kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);

    makeFrame();
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, app::kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(MainFrameTest, SizeChangeLaysTheClientPaneOverTheWholeClientArea) {
    for (SIZE size : {SIZE{200, 150}, SIZE{120, 260}}) {
        SetWindowPos(frame->m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        tess::test::pump();
        RECT client{};
        RECT paneRect{};
        frame->GetClientRect(&client);
        GetWindowRect(pane(), &paneRect);
        POINT origin{0, 0};
        ClientToScreen(frame->m_hWnd, &origin);
        EXPECT_EQ(paneRect.left, origin.x);
        EXPECT_EQ(paneRect.top, origin.y);
        EXPECT_EQ(paneRect.right - paneRect.left, client.right);
        EXPECT_EQ(paneRect.bottom - paneRect.top, client.bottom);
    }
}

TEST_F(MainFrameTest, CopyDataFromASecondCopyChangesNothing) {
    RECT before{};
    frame->GetWindowRect(&before);
    HWND focus = GetFocus();
    std::u16string line = u"--headless --script -";
    COPYDATASTRUCT data{};
    data.dwData = 1;
    data.cbData = static_cast<DWORD>((line.size() + 1) * sizeof(WCHAR));
    data.lpData = line.data();
    EXPECT_EQ(SendMessageW(frame->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
    tess::test::pump();

    RECT after{};
    frame->GetWindowRect(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(GetFocus(), focus);
    EXPECT_EQ(frame->ActiveView(), view);
    EXPECT_TRUE(IsWindowVisible(view->m_hWnd));
    EXPECT_THAT(view->commands, IsEmpty());
}

} // namespace
