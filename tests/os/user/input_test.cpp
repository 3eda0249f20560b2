// Focus, activation, capture, and how stylus and keys reach windows.
#include "os/kernel/clock.h"
#include "os/kernel/kernel.h"
#include "os/user/input.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

namespace {

using namespace tess::test;

WPARAM wp(HWND h) {
    return reinterpret_cast<WPARAM>(h);
}
LPARAM lp(HWND h) {
    return reinterpret_cast<LPARAM>(h);
}

struct Input : ::testing::Test {
    MessageRecorder rec;
    std::u16string cls;
    std::u16string dblClass;
    MessageRecorder dblRec;
    void SetUp() override {
        cls = rec.registerClass();
        dblClass = dblRec.registerClass(nullptr, CS_DBLCLKS);
    }
    void TearDown() override {
        ReleaseCapture();
        pump();
    }
    HWND top(RECT r, DWORD style = WS_POPUP | WS_VISIBLE) {
        return CreateWindowExW(0, cls.c_str(), u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               nullptr, nullptr, nullptr, nullptr);
    }
    HWND child(HWND parent, RECT r, DWORD style = WS_CHILD | WS_VISIBLE, const std::u16string* c = nullptr) {
        return CreateWindowExW(0, (c ? *c : cls).c_str(), u"", style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    }
    void settle() {
        pump();
        rec.clear();
        dblRec.clear();
    }
};

TEST_F(Input, FocusMessagesCarryTheOtherWindow) {
    HWND frame = top(RECT{0, 26, 240, 294});
    HWND a = child(frame, RECT{0, 0, 50, 50});
    HWND b = child(frame, RECT{60, 0, 110, 50});
    for (auto [h, n] : {std::pair{frame, "frame"}, {a, "a"}, {b, "b"}})
        rec.name(h, n);
    settle();
    ASSERT_EQ(GetFocus(), frame);
    EXPECT_EQ(SetFocus(a), frame);
    EXPECT_TRUE(rec.check({withW(sent(WM_KILLFOCUS, frame), wp(a)), withW(sent(WM_SETFOCUS, a), wp(frame))}));
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_TRUE(rec.check({withW(sent(WM_KILLFOCUS, a), wp(b)), withW(sent(WM_SETFOCUS, b), wp(a))}));
    // Setting the focus where it is sends nothing.
    EXPECT_EQ(SetFocus(b), b);
    EXPECT_TRUE(rec.check({}));
    EXPECT_EQ(GetFocus(), b);

    // Hiding the focus window gives the focus to its parent; disabling it takes the focus away.
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(GetFocus(), frame);
    SetFocus(a);
    rec.clear();
    rec.ignore({WM_PAINT, WM_ERASEBKGND});
    EnableWindow(a, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(rec.check({withW(sent(WM_KILLFOCUS, a), 0), withW(sent(WM_ENABLE, a), FALSE)}));
}

TEST_F(Input, ActivationPairsAndTheFocusThatFollows) {
    HWND one = top(RECT{0, 26, 120, 200});
    HWND two = top(RECT{120, 26, 240, 200});
    rec.name(one, "one");
    rec.name(two, "two");
    ASSERT_EQ(GetActiveWindow(), two);
    settle();
    EXPECT_EQ(SetActiveWindow(one), two);
    EXPECT_TRUE(rec.check({
        withL(withW(sent(WM_ACTIVATE, two), WA_INACTIVE), lp(one)),
        withL(withW(sent(WM_ACTIVATE, one), WA_ACTIVE), lp(two)),
        withW(sent(WM_KILLFOCUS, two), wp(one)),
        withW(sent(WM_SETFOCUS, one), wp(two)),
    }));
    EXPECT_EQ(GetForegroundWindow(), one);

    // The handle with its lowest bit set is accepted and brings the window to the front.
    HWND flagged = reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(two) | 1);
    EXPECT_TRUE(SetForegroundWindow(flagged));
    EXPECT_EQ(GetForegroundWindow(), two);
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), two);
    SetLastError(0);
    EXPECT_FALSE(SetForegroundWindow(reinterpret_cast<HWND>(0x1235)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    // Destroying the active window activates the next one.
    settle();
    DestroyWindow(two);
    EXPECT_EQ(GetActiveWindow(), one);
    EXPECT_EQ(GetFocus(), one);
}

TEST_F(Input, StylusGoesToTheDeepestEnabledWindowInClientCoordinates) {
    HWND frame = top(RECT{0, 26, 240, 294});
    HWND panel = child(frame, RECT{10, 10, 110, 110});
    HWND off = child(panel, RECT{50, 50, 90, 90}, WS_CHILD | WS_VISIBLE | WS_DISABLED);
    (void)off;
    settle();
    rec.ignore({WM_PAINT, WM_ERASEBKGND, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
    tap(30, 56);
    EXPECT_TRUE(rec.check({withL(withW(posted(WM_LBUTTONDOWN, panel), MK_LBUTTON), MAKELPARAM(20, 20)),
                           withL(withW(posted(WM_LBUTTONUP, panel), 0), MAKELPARAM(20, 20))}));
    // A disabled child gives the stylus to its parent.
    tap(70, 96);
    EXPECT_TRUE(rec.check({withL(posted(WM_LBUTTONDOWN, panel), MAKELPARAM(60, 60)),
                           withL(posted(WM_LBUTTONUP, panel), MAKELPARAM(60, 60))}));

    // Moves while the stylus is down carry MK_LBUTTON; queued moves to one window coalesce.
    port::input::stylusDown(200, 200);
    port::input::stylusMove(201, 201);
    port::input::stylusMove(205, 210);
    port::input::stylusUp(205, 210);
    pump();
    EXPECT_TRUE(rec.check({posted(WM_LBUTTONDOWN, frame),
                           withL(withW(posted(WM_MOUSEMOVE, frame), MK_LBUTTON), MAKELPARAM(205, 184)),
                           posted(WM_LBUTTONUP, frame)}));
    EXPECT_FALSE(port::input::stylusIsDown());
    EXPECT_EQ(port::input::stylusPosition().x, 205);
}

TEST_F(Input, AStrokeStaysWithTheWindowThatWasPressed) {
    HWND frame = top(RECT{0, 26, 240, 294});
    HWND list = child(frame, RECT{0, 0, 100, 100});
    HWND other = child(frame, RECT{120, 0, 220, 100});
    rec.name(list, "list");
    rec.name(other, "other");
    settle();
    rec.ignore({WM_PAINT, WM_ERASEBKGND, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
    // A flick that starts in the list and ends over another window, or off every window, stays the list's.
    port::input::stylusDown(50, 76);
    pump();
    port::input::stylusMove(150, 76);
    pump();
    port::input::stylusUp(230, 300);
    pump();
    EXPECT_TRUE(rec.check({withL(posted(WM_LBUTTONDOWN, list), MAKELPARAM(50, 50)),
                           withL(withW(posted(WM_MOUSEMOVE, list), MK_LBUTTON), MAKELPARAM(150, 50)),
                           withL(posted(WM_LBUTTONUP, list), MAKELPARAM(230, 274))}));
    // Once the stylus is up, the window under it gets the next press.
    rec.clear();
    tap(150, 76);
    EXPECT_EQ(rec.recordsOf(WM_LBUTTONDOWN).at(0).hwnd, other);
    // A stroke whose window goes away goes on to whatever is under the stylus.
    rec.clear();
    port::input::stylusDown(150, 76);
    pump();
    DestroyWindow(other);
    port::input::stylusUp(50, 76);
    pump();
    EXPECT_EQ(rec.recordsOf(WM_LBUTTONUP).at(0).hwnd, list);
}

TEST_F(Input, PressOnAnInactiveWindowActivatesItFirst) {
    HWND one = top(RECT{0, 26, 120, 200});
    HWND two = top(RECT{120, 26, 240, 200});
    ASSERT_EQ(GetActiveWindow(), two);
    settle();
    rec.ignore({WM_PAINT, WM_ERASEBKGND, WM_KILLFOCUS, WM_SETFOCUS});
    // The activation belongs to the program's loop: it happens when the press is taken from the queue.
    port::input::stylusDown(10, 40);
    EXPECT_EQ(GetActiveWindow(), two);
    pump();
    EXPECT_EQ(GetActiveWindow(), one);
    EXPECT_TRUE(rec.check({withW(sent(WM_ACTIVATE, two), WA_INACTIVE),
                           withW(sent(WM_ACTIVATE, one), WA_CLICKACTIVE), posted(WM_LBUTTONDOWN, one)}));
    release(10, 40);
    // A window that is already active is not activated again.
    rec.clear();
    tap(10, 40);
    EXPECT_EQ(rec.count(WM_ACTIVATE), 0u);
}

TEST_F(Input, CaptureTakesTheStylusEverywhereUntilReleased) {
    HWND frame = top(RECT{0, 26, 240, 294});
    HWND a = child(frame, RECT{100, 100, 140, 140});
    HWND b = child(frame, RECT{0, 0, 40, 40});
    rec.name(a, "a");
    rec.name(b, "b");
    settle();
    rec.ignore({WM_PAINT, WM_ERASEBKGND});
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(GetCapture(), a);
    tap(5, 31);
    // Coordinates outside the window are negative, packed as signed 16-bit values.
    auto downs = rec.recordsOf(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, a);
    EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), -95);
    EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), -95);
    rec.clear();
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_TRUE(rec.check({withL(sent(WM_CAPTURECHANGED, a), lp(b))}));
    ReleaseCapture();
    EXPECT_TRUE(rec.check({withL(sent(WM_CAPTURECHANGED, b), 0)}));
    EXPECT_EQ(GetCapture(), nullptr);
    tap(5, 31);
    EXPECT_EQ(rec.recordsOf(WM_LBUTTONDOWN).at(0).hwnd, b);
    // A destroyed window gives the capture up.
    SetCapture(a);
    DestroyWindow(a);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Input, DoubleClicksOnlyForClassesThatAskAndWithinTheTime) {
    HWND frame = top(RECT{0, 26, 240, 294});
    HWND plain = child(frame, RECT{0, 0, 100, 100});
    HWND dbl = child(frame, RECT{120, 0, 220, 100}, WS_CHILD | WS_VISIBLE, &dblClass);
    settle();
    tap(10, 36);
    advance(100);
    tap(10, 36);
    EXPECT_EQ(rec.count(WM_LBUTTONDOWN, plain), 2u);
    EXPECT_EQ(rec.count(WM_LBUTTONDBLCLK), 0u);
    tap(130, 36);
    advance(100);
    tap(131, 36);
    advance(100);
    tap(131, 36);
    EXPECT_EQ(dblRec.count(WM_LBUTTONDOWN, dbl), 2u);
    EXPECT_EQ(dblRec.count(WM_LBUTTONDBLCLK, dbl), 1u);
    dblRec.clear();
    advance(600);
    tap(131, 36);
    advance(GetDoubleClickTime() + 1);
    tap(131, 36);
    EXPECT_EQ(dblRec.count(WM_LBUTTONDOWN, dbl), 2u);
    EXPECT_EQ(dblRec.count(WM_LBUTTONDBLCLK), 0u);
}

TEST_F(Input, KeysGoToTheFocusWindowAndTheKeyStateFollows) {
    HWND frame = top(RECT{0, 26, 240, 294});
    HWND a = child(frame, RECT{0, 0, 50, 50});
    SetFocus(a);
    settle();
    rec.ignore({WM_PAINT, WM_ERASEBKGND, WM_CHAR});
    key(VK_DOWN);
    EXPECT_TRUE(rec.check({withW(posted(WM_KEYDOWN, a), VK_DOWN), withW(posted(WM_KEYUP, a), VK_DOWN)}));
    EXPECT_FALSE(GetKeyState(VK_SHIFT) < 0);
    port::input::keyDown(VK_SHIFT);
    EXPECT_TRUE(GetKeyState(VK_SHIFT) < 0);
    EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) < 0);
    port::input::keyUp(VK_SHIFT);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) < 0);
    // The left and right keys move the generic one.
    port::input::keyDown(VK_LCONTROL);
    EXPECT_TRUE(GetKeyState(VK_CONTROL) < 0);
    port::input::keyUp(VK_LCONTROL);
    EXPECT_FALSE(GetKeyState(VK_CONTROL) < 0);
    pump();
    rec.clear();
    // Without a focus window, keys go to the active window.
    SetFocus(nullptr);
    rec.clear();
    key(VK_RETURN);
    EXPECT_TRUE(rec.check({posted(WM_KEYDOWN, frame), posted(WM_KEYUP, frame)}));
}

} // namespace

namespace {

// The plug-in manager's switch between two views of the main frame: the old view is hidden (the focus falls
// back to the frame, which hands it to its client, still the old view), the new one takes the focus before it
// is shown, and it is painted at once.
TEST_F(Input, SwitchingTheFramesViewMovesFocusBeforeShowingAndPaintsAtOnce) {
    HWND client = nullptr;
    MessageRecorder frameRec;
    auto frameClass = frameRec.registerClass([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_SETFOCUS && client)
            SetFocus(client);
        return std::nullopt;
    });
    HWND frame =
        CreateWindowExW(0, frameClass.c_str(), u"tessarine", WS_CLIPCHILDREN | WS_CLIPSIBLINGS, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    HWND home = child(frame, RECT{0, 0, 240, 268});
    HWND info = child(frame, RECT{0, 0, 0, 0}, WS_CHILD);
    ShowWindow(frame, SW_SHOW);
    client = home;
    SetFocus(home);
    pump();
    for (auto [h, n] : {std::pair{frame, "frame"}, {home, "home"}, {info, "info"}}) {
        rec.name(h, n);
        frameRec.name(h, n);
    }
    rec.clear();
    frameRec.clear();

    ShowWindow(home, SW_HIDE);
    SetWindowLongW(home, GWL_ID, 0);
    client = info;
    SetWindowLongW(info, GWL_ID, 59648);
    SetFocus(info);
    RECT r;
    GetClientRect(frame, &r);
    MoveWindow(info, 0, 0, r.right, r.bottom, TRUE);
    ShowWindow(info, SW_SHOW);
    InvalidateRect(info, nullptr, FALSE);
    UpdateWindow(info);

    EXPECT_TRUE(rec.check({
        withW(sent(WM_SHOWWINDOW, home), FALSE),
        withW(sent(WM_KILLFOCUS, home), wp(frame)),
        withW(sent(WM_SETFOCUS, home), wp(frame)),
        withW(sent(WM_KILLFOCUS, home), wp(info)),
        withW(sent(WM_SETFOCUS, info), wp(home)),
        withL(sent(WM_SIZE, info), MAKELPARAM(240, 268)),
        withW(sent(WM_SHOWWINDOW, info), TRUE),
        sent(WM_PAINT, info),
        sent(WM_ERASEBKGND, info),
    }));
    // The frame itself only passed the focus on.
    EXPECT_TRUE(frameRec.check(
        {withW(sent(WM_SETFOCUS, frame), wp(home)), withW(sent(WM_KILLFOCUS, frame), wp(home))}));
    EXPECT_EQ(GetFocus(), info);
    EXPECT_EQ(GetDlgItem(frame, 59648), info);
    pump();
    EXPECT_EQ(rec.count(WM_PAINT), 0u);
    DestroyWindow(frame);
}

} // namespace
