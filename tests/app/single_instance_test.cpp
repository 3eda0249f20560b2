// The start-up check against another copy, in one process: the other copy's mutex and window are made by the
// test under a name of its own (string 128 of a test module), so the real program's name stays untouched.
#include "app/single_instance.h"

#include "os/kernel/clock.h"
#include "os/kernel/kernel.h"
#include "os/res/res.h"
#include "os/res/resource_table.h"
#include "os/user/messages.h"
#include "os/user/user.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x51C6));
const HINSTANCE kNamelessModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x51C7));
constexpr const WCHAR* kName = u"single-instance-test";

std::vector<std::u16string> g_received;

LRESULT otherCopy(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        std::u16string text(static_cast<const WCHAR*>(data->lpData), data->cbData / sizeof(WCHAR));
        g_received.push_back(text);
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class SingleInstance : public testing::Test {
protected:
    static void SetUpTestSuite() {
        port::res::ResourceTable table;
        table.strings.push_back({128, kName});
        ASSERT_TRUE(port::res::registerModule(kModule, table));
        port::res::ResourceTable nameless;
        nameless.strings.push_back({128, u""});
        ASSERT_TRUE(port::res::registerModule(kNamelessModule, nameless));
        WNDCLASSW wc{};
        wc.lpfnWndProc = otherCopy;
        wc.lpszClassName = kName;
        ASSERT_NE(RegisterClassW(&wc), 0);
    }
    void SetUp() override { g_received.clear(); }
};

TEST_F(SingleInstance, AMissingNameOrANameHeldByAnotherKindOfObjectFails) {
    EXPECT_EQ(app::checkSingleInstance(kNamelessModule, u"").code, E_FAIL);
    EXPECT_EQ(app::checkSingleInstance(reinterpret_cast<HINSTANCE>(std::uintptr_t{0x51C8}), u"").code,
              E_FAIL);

    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, kName);
    ASSERT_NE(event, nullptr);
    app::SingleInstanceOutcome outcome = app::checkSingleInstance(kModule, u"");
    EXPECT_EQ(outcome.kind, app::SingleInstanceOutcome::Kind::Failed);
    EXPECT_EQ(outcome.code, E_INVALIDARG);
    EXPECT_EQ(app::exitCodeOf(outcome), static_cast<int>(E_INVALIDARG));
    CloseHandle(event);
}

// In order, as the copies of the program come and go: the other copy still starting (its mutex but no window
// yet), then with its window, then gone; the last check becomes the first copy and keeps its mutex.
TEST_F(SingleInstance, TheOtherCopyIsWaitedForThenActivatedAndAFirstCopyKeepsItsMutex) {
    HANDLE other = CreateMutexW(nullptr, FALSE, kName);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(GetLastError(), ERROR_SUCCESS);

    // No window ever shows up: the check pauses 100 ms on the port's clock between its 25 attempts, and as
    // the other copy still holds the name it fails rather than start a second copy on the same device.
    const DWORD before = port::clock::now();
    app::SingleInstanceOutcome outcome = app::checkSingleInstance(kModule, u"--a");
    EXPECT_EQ(outcome.kind, app::SingleInstanceOutcome::Kind::Failed);
    EXPECT_EQ(outcome.code, E_FAIL);
    EXPECT_EQ(port::clock::now() - before, 2500u);

    HWND window =
        CreateWindowExW(0, kName, kName, WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // An empty command line is not sent; a non-empty one arrives whole, with its terminator.
    outcome = app::checkSingleInstance(kModule, u"");
    EXPECT_EQ(outcome.kind, app::SingleInstanceOutcome::Kind::Activated);
    EXPECT_EQ(app::exitCodeOf(outcome), 1);
    EXPECT_TRUE(g_received.empty());
    EXPECT_EQ(app::checkSingleInstance(kModule, u"--headless \"a b\"").kind,
              app::SingleInstanceOutcome::Kind::Activated);
    EXPECT_EQ(g_received, (std::vector<std::u16string>{std::u16string(u"--headless \"a b\"\0", 17)}));
    EXPECT_EQ(GetForegroundWindow(), window);

    DestroyWindow(window);
    CloseHandle(other);
    EXPECT_EQ(app::checkSingleInstance(kModule, u"").kind, app::SingleInstanceOutcome::Kind::GoOn);
    HANDLE probe = CreateMutexW(nullptr, FALSE, kName);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(probe);
}

// The other copy's window is found but never comes to the front (a copy of another process that refuses): the
// command line is handed over once, not on every attempt, and the check ends without taking the name.
TEST_F(SingleInstance, ARefusedBringToFrontHandsTheCommandLineOverOnceAndStartsNothing) {
    HANDLE other = CreateMutexW(nullptr, FALSE, kName);
    ASSERT_NE(other, nullptr);
    const HWND remote = reinterpret_cast<HWND>(std::uintptr_t{0x7A5E0});
    int copies = 0, foregrounds = 0;
    port::user::setRemoteWindowFinder([&](LPCWSTR className, LPCWSTR) {
        return std::u16string_view(className) == kName ? remote : nullptr;
    });
    port::user::RemoteWindowCalls calls;
    calls.send = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
        copies += hwnd == remote && msg == WM_COPYDATA;
        *result = TRUE;
        return hwnd == remote;
    };
    calls.setForeground = [&](HWND hwnd, bool, BOOL* result) {
        foregrounds += hwnd == remote;
        *result = FALSE;
        return hwnd == remote;
    };
    port::user::setRemoteWindowCalls(calls);

    app::SingleInstanceOutcome outcome = app::checkSingleInstance(kModule, u"--open a.xml");
    port::user::setRemoteWindowCalls({});
    port::user::setRemoteWindowFinder(nullptr);
    EXPECT_EQ(outcome.kind, app::SingleInstanceOutcome::Kind::Failed);
    EXPECT_EQ(outcome.code, E_FAIL);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(foregrounds, app::kSingleInstanceAttempts);
    CloseHandle(other);
}

} // namespace
