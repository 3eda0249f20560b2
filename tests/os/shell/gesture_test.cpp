// Tap-and-hold on the virtual clock against a quick tap and a moving stylus.
#include "shell_fixture.h"

#include "os/kernel/kernel.h"
#include "os/shell/gesture.h"
#include "os/user/input.h"

using namespace tess::test;

namespace {

// The handler calls SHRecognizeGesture inside WM_LBUTTONDOWN, so the call does its waiting while
// the test pumps. A result still at 0xFFFF means the handler did not run, because the tests expect
// either 0 or GN_CONTEXTMENU.
struct Gestures : ShellTest {
    HWND target = nullptr;
    DWORD result = 0xFFFF;
    DWORD heldFor = 0;

    void SetUp() override {
        ShellTest::SetUp();
        target = makeOwner();
        rec.watch(target, [this](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
            if (m != WM_LBUTTONDOWN)
                return std::nullopt;
            SHRGINFO info{sizeof(SHRGINFO), h, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}, SHRG_RETURNCMD};
            // The ticks come from the virtual clock, which is why a test can ask for exactly
            // kHoldTimeMs and not a range.
            const DWORD start = GetTickCount();
            result = SHRecognizeGesture(&info);
            heldFor = GetTickCount() - start;
            return 0;
        });
        pump();
        rec.clear();
    }
};

TEST_F(Gestures, HoldingStillIsAContextMenuGesture) {
    press(100, 100);
    EXPECT_EQ(result, GN_CONTEXTMENU);
    EXPECT_EQ(heldFor, port::shell::kHoldTimeMs);
    // The gesture ends while the stylus is still down, so the later release must reach the window
    // as a normal button-up.
    release(100, 100);
    EXPECT_EQ(rec.count(WM_LBUTTONUP, target), 1u);
}

TEST_F(Gestures, AQuickTapOrAMovingStylusIsAnOrdinaryTap) {
    struct Case {
        const char* name;
        int moveToX; // 0: no move
        bool releaseEarly;
        DWORD expected;
    };
    const Case cases[] = {
        {"quick tap", 0, true, 0},
        {"moved away", 120, false, 0},
        {"a small tremble", 102, false, GN_CONTEXTMENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        result = 0xFFFF;
        rec.clear();
        // The input is queued before pump runs the handler, so the event that ends the wait is
        // already there. Starting from x = 100, a move to 120 cancels the hold, while a move to
        // 102 does not.
        port::input::stylusDown(100, 100);
        if (c.moveToX)
            port::input::stylusMove(c.moveToX, 100);
        if (c.releaseEarly)
            port::input::stylusUp(100, 100);
        pump();
        EXPECT_EQ(result, c.expected);
        if (c.expected == 0) {
            EXPECT_LT(heldFor, port::shell::kHoldTimeMs);
            // What ended the wait is still delivered: the tap goes on.
            EXPECT_EQ(rec.count(c.releaseEarly ? WM_LBUTTONUP : WM_MOUSEMOVE, target), 1u);
        }
        // Lift the stylus before the next case starts; the quick tap has already done so.
        if (!c.releaseEarly)
            release(c.moveToX, 100);
    }
}

TEST_F(Gestures, BadRequestsAreRefused) {
    EXPECT_EQ(SHRecognizeGesture(nullptr), 0u);
    SHRGINFO info{sizeof(SHRGINFO), nullptr, POINT{0, 0}, SHRG_RETURNCMD};
    EXPECT_EQ(SHRecognizeGesture(&info), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
