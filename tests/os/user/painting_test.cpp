// Painting as state: update regions, the order of WM_PAINT, erasing, clipping of children and siblings, what
// showing, hiding and moving repaint, and the idle hand-over to the backend.
#include "os/backend/screen.h"
#include "os/kernel/clock.h"
#include "os/kernel/kernel.h"
#include "os/user/user.h"
#include "os/user/window_system.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

namespace {

using namespace tess::test;

std::vector<LONG> edges(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

struct Paint {
    HWND hwnd;
    RECT rect;
    BOOL erase;
};

struct Painting : ::testing::Test {
    MessageRecorder rec;
    std::u16string cls;
    std::vector<Paint> paints;
    void SetUp() override {
        cls = rec.registerClass([this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m != WM_PAINT)
                return std::nullopt;
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            paints.push_back(Paint{h, ps.rcPaint, ps.fErase});
            EndPaint(h, &ps);
            return 0;
        });
        rec.ignore({WM_NCPAINT, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_SHOWWINDOW});
    }
    void TearDown() override { pump(); }

    HWND top(RECT r = RECT{0, 26, 240, 294}, DWORD style = WS_POPUP | WS_VISIBLE) {
        return CreateWindowExW(0, cls.c_str(), u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               nullptr, nullptr, nullptr, nullptr);
    }
    HWND child(HWND parent, RECT r, DWORD style = WS_CHILD | WS_VISIBLE) {
        return CreateWindowExW(0, cls.c_str(), u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               parent, nullptr, nullptr, nullptr);
    }
    void settle() {
        pump();
        paints.clear();
        rec.clear();
    }
};

TEST_F(Painting, OnlyTheInvalidatedRectangleIsRepainted) {
    HWND w = top();
    settle();
    RECT a{10, 10, 20, 20};
    InvalidateRect(w, &a, FALSE);
    RECT u;
    EXPECT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(edges(u), edges(a));
    pump();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(edges(paints[0].rect), edges(a));
    EXPECT_FALSE(paints[0].erase);
    EXPECT_EQ(rec.count(WM_ERASEBKGND), 0u);
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));

    // Two invalidations before the paint are one paint of their bounds; one of them asks for erasing.
    settle();
    RECT b{30, 40, 50, 60};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, TRUE);
    pump();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(edges(paints[0].rect), (std::vector<LONG>{10, 10, 50, 60}));
    EXPECT_TRUE(rec.check({posted(WM_PAINT, w), sent(WM_ERASEBKGND, w)}));
    // The class has no brush, so nothing was erased and the painter is told to.
    EXPECT_TRUE(paints[0].erase);

    // Validated parts are not painted; a rectangle outside the client area is nothing.
    settle();
    InvalidateRect(w, &a, FALSE);
    ValidateRect(w, &a);
    RECT outside{500, 500, 600, 600};
    InvalidateRect(w, &outside, TRUE);
    pump();
    EXPECT_TRUE(paints.empty());
}

TEST_F(Painting, ParentsPaintBeforeChildrenAndChildrenAreNotInvalidatedWithTheirParent) {
    HWND first = top(RECT{0, 26, 120, 200});
    HWND second = top(RECT{120, 26, 240, 200});
    HWND c1 = child(first, RECT{0, 0, 50, 50});
    HWND c2 = child(first, RECT{60, 0, 110, 50});
    for (auto [h, n] : {std::pair{first, "first"}, {second, "second"}, {c1, "c1"}, {c2, "c2"}})
        rec.name(h, n);
    settle();
    InvalidateRect(c2, nullptr, FALSE);
    InvalidateRect(c1, nullptr, FALSE);
    InvalidateRect(first, nullptr, FALSE);
    InvalidateRect(second, nullptr, FALSE);
    pump();
    EXPECT_TRUE(rec.check(
        {posted(WM_PAINT, second), posted(WM_PAINT, first), posted(WM_PAINT, c1), posted(WM_PAINT, c2)}));
    settle();
    // Every window clips its children, so the parent's invalidation leaves them valid.
    InvalidateRect(first, nullptr, TRUE);
    pump();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].hwnd, first);
}

TEST_F(Painting, HiddenWindowsAreNotPaintedAndShowingPaintsThemWhole) {
    HWND w = top();
    HWND c = child(w, RECT{10, 10, 60, 40}, WS_CHILD);
    settle();
    InvalidateRect(c, nullptr, TRUE);
    pump();
    EXPECT_TRUE(paints.empty());
    ShowWindow(c, SW_SHOW);
    pump();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].hwnd, c);
    EXPECT_EQ(edges(paints[0].rect), (std::vector<LONG>{0, 0, 50, 30}));
}

TEST_F(Painting, UpdateWindowPaintsAtOnceWithASentPaint) {
    HWND w = top();
    HWND c = child(w, RECT{10, 10, 60, 40});
    settle();
    InvalidateRect(w, nullptr, FALSE);
    InvalidateRect(c, nullptr, FALSE);
    UpdateWindow(w);
    EXPECT_TRUE(rec.check({sent(WM_PAINT, w), sent(WM_PAINT, c)}));
    // Nothing is left for the queue; a valid window is not painted again.
    pump();
    UpdateWindow(w);
    EXPECT_TRUE(rec.check({}));
}

TEST_F(Painting, VisibleRegionsClipChildrenSiblingsAndTheParent) {
    using port::user::find;
    using port::user::lockTree;
    using port::user::visibleRegion;
    HWND w = top(RECT{0, 26, 240, 294});
    HWND lower = child(w, RECT{10, 10, 110, 110});
    HWND upper = child(w, RECT{60, 60, 160, 160});
    SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND inner = child(lower, RECT{-20, -20, 30, 30});
    HWND hiddenChild = child(w, RECT{200, 200, 230, 230}, WS_CHILD);
    auto lock = lockTree();
    auto area = [](const port::user::Region& r) {
        long long a = 0;
        for (const RECT& x : r.rects())
            a += static_cast<long long>(x.right - x.left) * (x.bottom - x.top);
        return a;
    };
    // The parent draws around both children (a hidden child takes nothing away).
    port::user::Region parent = visibleRegion(find(w), true);
    EXPECT_EQ(area(parent), 240LL * 268 - 100 * 100 * 2 + 50 * 50);
    EXPECT_FALSE(parent.intersects(RECT{15, 41, 16, 42}));
    EXPECT_TRUE(parent.intersects(RECT{205, 231, 206, 232}));
    // The lower sibling loses the corner that the upper one covers and the part of its own child.
    port::user::Region l = visibleRegion(find(lower), true);
    EXPECT_EQ(area(l), 100LL * 100 - 50 * 50 - 30 * 30);
    EXPECT_FALSE(l.intersects(RECT{70, 96, 71, 97}));
    // A child sticking out of its parent is cut to the parent's client area.
    port::user::Region i = visibleRegion(find(inner), true);
    EXPECT_EQ(edges(i.bounds()), (std::vector<LONG>{10, 36, 40, 66}));
    (void)hiddenChild;
}

TEST_F(Painting, HidingOrMovingAWindowRepaintsWhatItUncovered) {
    HWND w = top();
    HWND lower = child(w, RECT{10, 10, 110, 110});
    HWND upper = child(w, RECT{60, 60, 160, 160});
    BringWindowToTop(upper);
    for (auto [h, n] : {std::pair{w, "w"}, {lower, "lower"}, {upper, "upper"}})
        rec.name(h, n);
    settle();
    ShowWindow(upper, SW_HIDE);
    pump();
    // The parent repaints the part of it that the hidden window covered, the lower sibling its covered
    // corner; both are erased first.
    ASSERT_EQ(paints.size(), 2u);
    EXPECT_EQ(paints[0].hwnd, w);
    EXPECT_EQ(edges(paints[0].rect), (std::vector<LONG>{60, 60, 160, 160}));
    EXPECT_EQ(paints[1].hwnd, lower);
    EXPECT_EQ(edges(paints[1].rect), (std::vector<LONG>{50, 50, 100, 100}));
    EXPECT_EQ(rec.count(WM_ERASEBKGND), 2u);

    settle();
    MoveWindow(lower, 120, 10, 100, 100, TRUE);
    pump();
    ASSERT_EQ(paints.size(), 2u);
    EXPECT_EQ(paints[0].hwnd, w);
    EXPECT_EQ(edges(paints[0].rect), (std::vector<LONG>{10, 10, 110, 110}));
    EXPECT_EQ(paints[1].hwnd, lower);
    EXPECT_EQ(edges(paints[1].rect), (std::vector<LONG>{0, 0, 100, 100}));
}

// A backend that records what the window system asks of it (into a log that outlives it).
struct BackendLog {
    std::vector<RECT> presented;
    std::vector<DWORD> waits;
    std::function<void()> onWait;
};

struct RecordingBackend : port::Backend {
    explicit RecordingBackend(BackendLog& l) : log(l) {}
    BackendLog& log;
    void present(const RECT& damage) override { log.presented.push_back(damage); }
    void waitForInput(DWORD timeoutMs) override {
        log.waits.push_back(timeoutMs);
        if (log.onWait)
            log.onWait();
    }
    void wake() override {}
    bool realClock() const override { return false; }
};

TEST_F(Painting, IdleInputThreadPresentsDamageThenWaitsForInputUntilTheNextTimer) {
    HWND w = top();
    settle();
    BackendLog log;
    BackendLog* backend = &log;
    port::Screen::get().setBackend(std::make_unique<RecordingBackend>(log));
    RECT a{5, 5, 25, 15};
    InvalidateRect(w, &a, FALSE);
    SetTimer(w, 1, 40, nullptr);
    int waitsSeen = 0;
    backend->onWait = [&] {
        // The damage reached the backend before it was asked to wait.
        if (++waitsSeen == 1) {
            EXPECT_EQ(backend->presented.size(), 1u);
            port::clock::advance(40);
        } else {
            PostQuitMessage(0);
        }
    };
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        dispatchRecorded(m);
        if (m.message == WM_TIMER)
            KillTimer(w, 1);
    }
    port::Screen::get().setBackend(nullptr);
    ASSERT_EQ(backend->waits.size(), 2u);
    EXPECT_EQ(backend->waits[0], 40u);
    EXPECT_EQ(backend->waits[1], INFINITE);
    ASSERT_FALSE(backend->presented.empty());
    // The painted rectangle, on the screen (the window's client area starts at y = 26).
    EXPECT_EQ(edges(backend->presented[0]), (std::vector<LONG>{5, 31, 25, 41}));
    EXPECT_EQ(rec.count(WM_TIMER), 1u);
}

} // namespace
