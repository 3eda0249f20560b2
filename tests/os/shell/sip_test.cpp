// The input panel: its state, the visible area, and the windows that ask being resized.
#include "shell_fixture.h"

#include "os/backend/screen.h"
#include "os/kernel/kernel.h"
#include "os/shell/shell_dialog.h"
#include "os/shell/sip.h"

#include <thread>

using namespace tess::test;

namespace {

// Raises and lowers the panel through SHSipPreference and the activation handler, then reads the
// outcome back through SipGetInfo, sipIsUp and window heights. The panel is one piece of shell
// state, not something a window owns. Each test therefore ends with it down again.
struct InputPanel : ShellTest {};

int heightOf(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r.bottom - r.top;
}

TEST_F(InputPanel, WindowsThatAskAreResizedToTheVisibleArea) {
    HWND asks = makeOwner();
    HWND ignores = makeOwner();
    // Passing WM_SETTINGCHANGE on is the one difference between the two windows, so a height that
    // changes in just one of them comes from this handler.
    rec.watch(asks, [](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_SETTINGCHANGE)
            SHHandleWMSettingChange(h, w, l, nullptr);
        return std::nullopt;
    });
    constexpr RECT wa{0, 26, 240, 294}; // the work area at 96 dpi
    const int full = heightOf(asks);
    ASSERT_EQ(full, wa.bottom - wa.top);

    ASSERT_TRUE(SHSipPreference(asks, SIP_UP));
    SIPINFO si{};
    si.cbSize = sizeof(si);
    ASSERT_TRUE(SipGetInfo(&si));
    EXPECT_TRUE(si.fdwFlags & SIPF_ON);
    // The full height is 294 - 26 = 268. With the panel up the visible area ends at 294 - 80 =
    // 214, which is also the panel's top, and the window shrinks to 188.
    constexpr int kPanel = 80; // the panel's height at 96 dpi
    EXPECT_EQ(si.rcVisibleDesktop.bottom, wa.bottom - kPanel);
    EXPECT_EQ(si.rcSipRect.top, si.rcVisibleDesktop.bottom);
    EXPECT_EQ(si.rcSipRect.bottom, wa.bottom) << "the panel sits just above the menu bar";
    EXPECT_EQ(heightOf(asks), full - kPanel);
    EXPECT_EQ(heightOf(ignores), full);

    ASSERT_TRUE(SHSipPreference(asks, SIP_DOWN));
    ASSERT_TRUE(SipGetInfo(&si));
    EXPECT_FALSE(si.fdwFlags & SIPF_ON);
    EXPECT_EQ(si.rcVisibleDesktop.bottom, wa.bottom);
    EXPECT_EQ(heightOf(asks), full);

    si.cbSize = 3;
    EXPECT_FALSE(SipGetInfo(&si));
    EXPECT_FALSE(SHSipPreference(asks, 9));
    EXPECT_FALSE(SHSipPreference(nullptr, SIP_UP));
}

// The shell's state belongs to the thread that started it: another thread may read whether the panel is up,
// but its calls that would change the chrome are refused and change nothing.
TEST_F(InputPanel, AnotherThreadReadsThePanelButChangesNoneOfTheShell) {
    HWND w = makeOwner();
    ASSERT_TRUE(SHSipPreference(w, SIP_UP));
    const int before = topLevelWindowCount();
    // The worker only records and the main thread checks after join(), which also makes these
    // plain fields readable without locking. The last error is kept per thread, so the worker has
    // to fetch it right after each call.
    struct Seen {
        BOOL info, sip, done, bar;
        DWORD sipError, doneError, barError;
        DWORD flags;
    } seen{};
    std::thread worker([&] {
        SIPINFO si{};
        si.cbSize = sizeof(si);
        seen.info = SipGetInfo(&si);
        seen.flags = si.fdwFlags;
        seen.sip = SHSipPreference(w, SIP_DOWN);
        seen.sipError = GetLastError();
        seen.done = SHDoneButton(w, SHDB_SHOW);
        seen.doneError = GetLastError();
        SHMENUBARINFO mbi{};
        mbi.cbSize = sizeof(mbi);
        mbi.hwndParent = w;
        mbi.nToolBarId = 59394;
        mbi.hInstRes = shellModule;
        seen.bar = SHCreateMenuBar(&mbi);
        seen.barError = GetLastError();
    });
    worker.join();
    EXPECT_TRUE(seen.info);
    EXPECT_TRUE(seen.flags & SIPF_ON);
    EXPECT_FALSE(seen.sip);
    EXPECT_EQ(seen.sipError, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(seen.done);
    EXPECT_EQ(seen.doneError, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(seen.bar);
    EXPECT_EQ(seen.barError, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(port::shell::sipIsUp());
    EXPECT_EQ(topLevelWindowCount(), before);
    ASSERT_TRUE(SHSipPreference(w, SIP_DOWN));
}

// The same SHACTIVATEINFO must go to both calls: WA_INACTIVE stores the panel's state in it and
// WA_ACTIVE restores that state. Each round flips the panel in between, first up to down, then
// down to up, so a restore that did nothing would show.
TEST_F(InputPanel, ActivationPutsBackThePanelAsTheWindowLeftIt) {
    HWND w = makeOwner();
    SHACTIVATEINFO sai{};
    sai.cbSize = sizeof(sai);
    SHSipPreference(w, SIP_UP);
    SHHandleWMActivate(w, WA_INACTIVE, 0, &sai, 0);
    SHSipPreference(w, SIP_DOWN);
    SHHandleWMActivate(w, WA_ACTIVE, 0, &sai, 0);
    EXPECT_TRUE(port::shell::sipIsUp());
    EXPECT_TRUE(sai.fSipUp);
    SHSipPreference(w, SIP_DOWN);
    SHHandleWMActivate(w, WA_INACTIVE, 0, &sai, 0);
    SHSipPreference(w, SIP_UP);
    SHHandleWMActivate(w, WA_ACTIVE, 0, &sai, 0);
    EXPECT_FALSE(port::shell::sipIsUp());
}

} // namespace
