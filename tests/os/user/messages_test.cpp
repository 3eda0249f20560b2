// Message delivery: creation and destruction sequences, send versus post, re-entrancy, queues across threads,
// timers on the virtual clock, quitting, translation of keys.
#include "os/kernel/clock.h"
#include "os/kernel/kernel.h"
#include "os/user/input.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

namespace {

using namespace tess::test;

// The values rise in this order, and PeekFiltersAndRemoval depends on it: its range from WM_PONG
// to WM_LATER must leave WM_PING out.
constexpr UINT WM_PING = WM_APP + 1;
constexpr UINT WM_PONG = WM_APP + 2;
constexpr UINT WM_NESTED = WM_APP + 3;
constexpr UINT WM_LATER = WM_APP + 4;

struct Messages : ::testing::Test {
    MessageRecorder rec;
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> onMessage;
    std::u16string cls;

    void SetUp() override {
        // The window procedure asks onMessage on each call, so a test can install, replace or
        // clear its behaviour while windows exist.
        cls = rec.registerClass([this](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
            if (onMessage)
                return onMessage(h, m, w, l);
            return std::nullopt;
        });
    }
    // Empties the thread's queue, so messages a test left behind do not turn up in the next one.
    void TearDown() override { pump(); }

    // Hidden unless the caller adds WS_VISIBLE, which keeps showing, activation and painting out
    // of most of the recorded sequences.
    HWND popup(DWORD style = WS_POPUP, HWND owner = nullptr) {
        return CreateWindowExW(0, cls.c_str(), u"popup", style, 0, 30, 100, 100, owner, nullptr, nullptr,
                               nullptr);
    }
    // The rectangle is given by its edges and turned into a size here. For a child window the menu
    // argument carries its identifier, hence the cast.
    HWND child(HWND parent, int id, RECT r, DWORD style = WS_CHILD | WS_VISIBLE) {
        return CreateWindowExW(0, cls.c_str(), u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               parent, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr,
                               nullptr);
    }
};

TEST_F(Messages, SentMessagesRunAtOnceAndReentrantlyPostedOnesInOrderLater) {
    HWND w = popup();
    onMessage = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_PING) {
            PostMessageW(h, WM_LATER, 0, 0);
            // A send from inside a handler runs before the handler goes on.
            LRESULT inner = SendMessageW(h, WM_NESTED, 0, 0);
            // The nested send has already answered 6 at this point, so the outer send returns 7.
            // That value proves the inner handler ran to its end first.
            return inner + 1;
        }
        if (m == WM_NESTED)
            return 6;
        return std::nullopt;
    };
    rec.clear();
    // Posted before the send, yet it is handled after it: the first check finds only the two sent
    // messages, and this one waits for the pump. It then comes before WM_LATER because it was
    // queued earlier.
    PostMessageW(w, WM_PONG, 1, 0);
    EXPECT_EQ(SendMessageW(w, WM_PING, 0, 0), 7);
    EXPECT_TRUE(rec.check({sent(WM_PING, w), sent(WM_NESTED, w)}));
    pump();
    EXPECT_TRUE(rec.check({withW(posted(WM_PONG, w), 1), posted(WM_LATER, w)}));
}

TEST_F(Messages, AChangedStyleIsAnnouncedWithBothValues) {
    HWND w = popup();
    STYLESTRUCT seen{};
    onMessage = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        // Copied during the message, since the structure is the sender's and the pointer is not
        // kept beyond the call.
        if (m == WM_STYLECHANGED)
            seen = *reinterpret_cast<const STYLESTRUCT*>(l);
        return std::nullopt;
    };
    rec.clear();
    SetWindowLongW(w, GWL_STYLE, WS_POPUP | WS_BORDER);
    // GWL_STYLE is negative, so it is widened as a signed value before it becomes a WPARAM.
    // Converted otherwise, it might not match the recorded one.
    EXPECT_TRUE(
        rec.check({withW(sent(WM_STYLECHANGED, w), static_cast<WPARAM>(static_cast<LONG_PTR>(GWL_STYLE)))}));
    EXPECT_EQ(seen.styleOld, WS_POPUP);
    EXPECT_EQ(seen.styleNew, WS_POPUP | WS_BORDER);
    // Writing the same style again, or another window value, announces nothing.
    SetWindowLongW(w, GWL_STYLE, WS_POPUP | WS_BORDER);
    // The check above emptied the record, so the count that follows covers just these two writes.
    SetWindowLongW(w, GWL_ID, 5);
    EXPECT_EQ(rec.count(WM_STYLECHANGED), 0u);
}

TEST_F(Messages, CreationSequenceOfVisibleTopLevelWindowAndChild) {
    rec.ignore({WM_PAINT, WM_ERASEBKGND, WM_NCPAINT});
    // The default place leaves 26 pixels at the top and, as 26 + 268 is 294, another 26 at the
    // bottom of the 320-pixel-high screen.
    HWND top = CreateWindowExW(0, cls.c_str(), u"Top", WS_POPUP | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    // The default place of a top-level window is the work area between the shell's bars (240x320 screen).
    EXPECT_TRUE(rec.check({
        sent(WM_NCCREATE),
        sent(WM_CREATE),
        withL(withW(sent(WM_SIZE, top), SIZE_RESTORED), MAKELPARAM(240, 268)),
        withL(sent(WM_MOVE, top), MAKELPARAM(0, 26)),
        withW(sent(WM_SHOWWINDOW, top), TRUE),
        withL(withW(sent(WM_ACTIVATE, top), WA_ACTIVE), 0),
        withW(sent(WM_SETFOCUS, top), 0),
    }));
    {
        WCHAR text[8];
        EXPECT_EQ(GetWindowTextW(top, text, 8), 3);
        EXPECT_EQ(std::u16string(text), u"Top");
    }
    rec.clear();
    // The edges 5, 6, 25, 16 give a child of 20 by 10 at (5, 6), the numbers that WM_SIZE and
    // WM_MOVE carry below.
    HWND c = child(top, 7, RECT{5, 6, 25, 16});
    EXPECT_TRUE(rec.check({
        sent(WM_NCCREATE, c),
        sent(WM_CREATE, c),
        withL(sent(WM_SIZE, c), MAKELPARAM(20, 10)),
        withL(sent(WM_MOVE, c), MAKELPARAM(5, 6)),
        withW(sent(WM_SHOWWINDOW, c), TRUE),
    }));
    EXPECT_EQ(GetDlgCtrlID(c), 7);
    // Showing a child neither activates it nor moves the focus; the sequence above has no such
    // message either.
    EXPECT_EQ(GetFocus(), top);
}

TEST_F(Messages, CreationRefusedByTheWindowFailsCleanly) {
    struct Case {
        UINT refusing;
        LRESULT answer;
        std::vector<Expected> sequence;
    };
    // The stage of the refusal decides the clean-up. After a refused WM_NCCREATE just WM_NCDESTROY
    // follows, while a refused WM_CREATE brings WM_DESTROY as well.
    const Case cases[] = {
        {WM_NCCREATE, FALSE, {sent(WM_NCCREATE), sent(WM_NCDESTROY)}},
        {WM_CREATE, -1, {sent(WM_NCCREATE), sent(WM_CREATE), sent(WM_DESTROY), sent(WM_NCDESTROY)}},
    };
    for (const Case& c : cases) {
        HWND seen = nullptr;
        onMessage = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            // Creation returns null, so the handler is the only place where the test can learn the
            // handle and later check that it is dead.
            seen = h;
            if (m == c.refusing)
                return c.answer;
            return std::nullopt;
        };
        rec.clear();
        EXPECT_EQ(popup(WS_POPUP | WS_VISIBLE), nullptr);
        EXPECT_TRUE(rec.check(c.sequence)) << messageName(c.refusing);
        EXPECT_FALSE(IsWindow(seen));
    }
    // The class has no windows left, so it can go.
    onMessage = nullptr;
}

TEST_F(Messages, DestroyWindowSendsDestroyParentFirstAndNcDestroyChildrenFirst) {
    // The tree: owner has the children a and b, a has the child a1, and owned is a separate
    // top-level window that belongs to owner.
    HWND owner = popup();
    HWND owned = popup(WS_POPUP, owner);
    HWND a = child(owner, 1, RECT{0, 0, 10, 10});
    HWND a1 = child(a, 11, RECT{0, 0, 5, 5});
    HWND b = child(owner, 2, RECT{10, 0, 20, 10});
    for (auto [h, n] : {std::pair{owner, "owner"}, {owned, "owned"}, {a, "a"}, {a1, "a1"}, {b, "b"}})
        rec.name(h, n);
    bool childrenAliveDuringDestroy = false;
    onMessage = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Asked while the owner handles WM_DESTROY: its children must still be usable there,
        // although they are destroyed in the same call.
        if (m == WM_DESTROY && h == owner)
            childrenAliveDuringDestroy = IsWindow(a) && IsWindow(a1) && IsWindow(b);
        return std::nullopt;
    };
    rec.clear();
    rec.ignore({WM_SHOWWINDOW, WM_KILLFOCUS, WM_SETFOCUS, WM_ACTIVATE, WM_PAINT, WM_ERASEBKGND});
    ASSERT_TRUE(DestroyWindow(owner));
    // The owned window is finished completely before the owner starts. Then WM_DESTROY goes down
    // the tree (owner, a, a1, b) and WM_NCDESTROY comes back up, each parent after its children.
    EXPECT_TRUE(rec.check({
        sent(WM_DESTROY, owned),
        sent(WM_NCDESTROY, owned),
        sent(WM_DESTROY, owner),
        sent(WM_DESTROY, a),
        sent(WM_DESTROY, a1),
        sent(WM_DESTROY, b),
        sent(WM_NCDESTROY, a1),
        sent(WM_NCDESTROY, a),
        sent(WM_NCDESTROY, b),
        sent(WM_NCDESTROY, owner),
    }));
    EXPECT_TRUE(childrenAliveDuringDestroy);
    for (HWND h : {owner, owned, a, a1, b})
        EXPECT_FALSE(IsWindow(h));
}

TEST_F(Messages, StaleWindowHandleFailsWithTheLastError) {
    HWND w = popup();
    // A timer and a posted message are left pending on purpose, so that destroying the window has
    // something to take away.
    SetTimer(w, 1, 10, nullptr);
    PostMessageW(w, WM_PING, 0, 0);
    ASSERT_TRUE(DestroyWindow(w));
    rec.clear();
    pump();
    // Twice the timer's period, so a timer that had survived would have fired.
    advance(20);
    // Posted messages and timers of the window went with it.
    EXPECT_EQ(rec.records().size(), 0u);

    // Each entry turns its call's own way of failing, be it FALSE, 0 or null, into true, so one
    // loop can check them all.
    struct Call {
        const char* name;
        std::function<bool()> fails;
    };
    RECT r;
    WCHAR text[4];
    const Call calls[] = {
        {"GetWindowLongW", [&] { return GetWindowLongW(w, GWL_STYLE) == 0; }},
        {"SetWindowLongPtrW", [&] { return SetWindowLongPtrW(w, GWL_USERDATA, 5) == 0; }},
        {"SendMessageW", [&] { return SendMessageW(w, WM_PING, 0, 0) == 0; }},
        {"PostMessageW", [&] { return !PostMessageW(w, WM_PING, 0, 0); }},
        {"GetClientRect", [&] { return !GetClientRect(w, &r); }},
        {"ShowWindow", [&] { return !ShowWindow(w, SW_SHOW); }},
        {"SetWindowTextW", [&] { return !SetWindowTextW(w, u"x"); }},
        {"GetWindowTextW", [&] { return GetWindowTextW(w, text, 4) == 0; }},
        {"DestroyWindow", [&] { return !DestroyWindow(w); }},
        {"SetTimer", [&] { return SetTimer(w, 1, 10, nullptr) == 0; }},
        {"InvalidateRect", [&] { return !InvalidateRect(w, nullptr, TRUE); }},
        {"SetFocus", [&] { return SetFocus(w) == nullptr; }},
        {"GetParent", [&] { return GetParent(w) == nullptr; }},
    };
    for (const Call& c : calls) {
        // Zero or null can also be an ordinary answer, such as a previous value of 0 or a window
        // without a parent. The last error is what proves the failure, so it must not come from an
        // earlier call.
        SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE) << c.name;
    }
    // The slot is reused by a new window, whose handle differs from the stale one.
    HWND again = popup();
    EXPECT_NE(again, w);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Messages, PeekFiltersAndRemoval) {
    HWND a = popup();
    HWND b = popup();
    PostMessageW(a, WM_PING, 1, 0);
    PostMessageW(b, WM_PONG, 2, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_LATER, 3, 0);
    MSG m;
    // Left in the queue, WM_PING stays the oldest message, and the filtered calls below have to
    // reach past it.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_PING);
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_PONG);
    // This filter takes only messages posted to the thread itself, which carry no window.
    ASSERT_TRUE(PeekMessageW(&m, HWND_THREADMSG, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_LATER);
    EXPECT_EQ(m.hwnd, nullptr);
    // What remains is WM_PING, one below the range, so nothing matches and it stays in the queue.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PONG, WM_LATER, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_PING, WM_PING, PM_REMOVE));
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, QuitComesAfterThePostedMessages) {
    HWND w = popup();
    PostMessageW(w, WM_PING, 0, 0);
    // Asked for between two posts but delivered after both: quitting is a pending state that shows
    // once no posted message is left, not an entry with a place in the queue.
    PostQuitMessage(3);
    PostMessageW(w, WM_PONG, 0, 0);
    MSG m;
    ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_PING);
    ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_PONG);
    // The return value 0 is what ends an ordinary message loop. The message itself is still filled
    // in, with the exit code as its wParam.
    ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(Messages, GetMessageWithNothingThatCanEverArriveFailsInsteadOfHanging) {
    MSG m;
    SetLastError(0);
    // No timer is set and no other thread is at work, so the virtual clock has nothing to move on
    // to and the wait gives up. The answer is -1, not 0, so a loop that merely tests for non-zero
    // would carry on.
    EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
}

TEST_F(Messages, MessagesWithPointersCanOnlyBeSent) {
    HWND w = popup();
    std::u16string received;
    onMessage = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_COPYDATA) {
            auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
            // The size is in bytes and includes the terminator. Seven characters make (7 + 1) * 2
            // = 16 bytes, and 16 / 2 - 1 gives the seven back.
            received.assign(static_cast<const char16_t*>(cds->lpData), cds->cbData / 2 - 1);
            return 0;
        }
        return std::nullopt;
    };
    std::u16string line = u"-open x";
    COPYDATASTRUCT cds{0, static_cast<DWORD>((line.size() + 1) * 2), line.data()};
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    EXPECT_EQ(GetLastError(), 1159u);
    EXPECT_FALSE(PostMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")));
    // Sending works with a pointer to a local, because the call does not return before the handler
    // has finished with it. The text received can come only from here, as the post was refused.
    SendMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    EXPECT_EQ(received, u"-open x");
}

// ---- timers

TEST_F(Messages, TimerFiresWhenDueOnTheVirtualClockNeverBeforeAndCoalesces) {
    HWND w = popup();
    rec.ignore({WM_PAINT});
    ASSERT_EQ(SetTimer(w, 5, 100, nullptr), 5u);
    rec.clear();
    advance(99);
    EXPECT_EQ(rec.count(WM_TIMER), 0u);
    advance(1);
    EXPECT_TRUE(rec.check({withW(posted(WM_TIMER, w), 5)}));
    // The timer fired at 100, so in the time up to 350 it is due at 200 and at 300. The helper
    // dispatches as the time passes, so both are seen.
    advance(250);
    EXPECT_EQ(rec.count(WM_TIMER), 2u);
    rec.clear();
    // However late the queue looks, a due timer yields one WM_TIMER.
    port::clock::advance(1000);
    // The clock was moved directly, without dispatching, so some ten periods went by before this
    // pump. They merge into one message.
    pump();
    EXPECT_EQ(rec.count(WM_TIMER), 1u);
    // Replacing the timer restarts it with the new period.
    SetTimer(w, 5, 30, nullptr);
    rec.clear();
    // The new period counts from the replacement: silent at 29, and due at 30.
    advance(29);
    EXPECT_EQ(rec.count(WM_TIMER), 0u);
    advance(1);
    EXPECT_EQ(rec.count(WM_TIMER), 1u);
    EXPECT_TRUE(KillTimer(w, 5));
    // The second call finds no timer, so the result tells whether there was one to stop.
    EXPECT_FALSE(KillTimer(w, 5));
    rec.clear();
    advance(100);
    EXPECT_EQ(rec.count(WM_TIMER), 0u);
}

TEST_F(Messages, AWindowTimerWithIdentifierZeroIsKnownByTheIdentifierReturned) {
    HWND w = popup();
    rec.ignore({WM_PAINT});
    // With identifier 0 the system chooses one. The returned value is the only key for recognising
    // the WM_TIMER and for stopping the timer.
    const UINT_PTR id = SetTimer(w, 0, 10, nullptr);
    ASSERT_NE(id, 0u);
    rec.clear();
    advance(10);
    EXPECT_TRUE(rec.check({withW(posted(WM_TIMER, w), id)}));
    EXPECT_TRUE(KillTimer(w, id));
    rec.clear();
    advance(50);
    EXPECT_EQ(rec.count(WM_TIMER), 0u);
}

TEST_F(Messages, TimersComeAfterPostedMessagesAndPainting) {
    HWND w = popup(WS_POPUP | WS_VISIBLE);
    // The first paint of the new window is dealt with here, so that the only WM_PAINT recorded
    // later is the one asked for below.
    pump();
    SetTimer(w, 1, 10, nullptr);
    // Moves the clock without dispatching, so the timer is already due before the post and the
    // invalidation. It still comes last, which shows that the order follows the kind of message
    // and not the time.
    port::clock::advance(10);
    PostMessageW(w, WM_PING, 0, 0);
    InvalidateRect(w, nullptr, FALSE);
    rec.clear();
    pump();
    EXPECT_TRUE(rec.check({posted(WM_PING, w), posted(WM_PAINT, w), posted(WM_TIMER, w)}));
    KillTimer(w, 1);
}

// A timer procedure gets no pointer to test data, so what it saw is kept in globals. The test that
// uses them resets the count first.
std::atomic<int> g_timerProcCalls{0};
DWORD g_timerProcTick = 0;
void countingTimerProc(HWND, UINT msg, UINT_PTR, DWORD tick) {
    if (msg == WM_TIMER) {
        ++g_timerProcCalls;
        g_timerProcTick = tick;
    }
}

TEST_F(Messages, ThreadTimerWithProcedureDrivesABlockingGetMessage) {
    g_timerProcCalls = 0;
    const DWORD start = GetTickCount();
    // Without a window the identifier passed in does not count, and the returned one has to be
    // used for matching and stopping.
    UINT_PTR id = SetTimer(nullptr, 0, 50, countingTimerProc);
    ASSERT_NE(id, 0u);
    // Nothing else can arrive: the blocking wait moves the virtual clock to the timer, not past it.
    MSG m;
    ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.wParam, id);
    // Exactly the timer's 50, read before dispatching: the wait itself advanced the clock, with no
    // sleeping and no overshoot.
    EXPECT_EQ(GetTickCount() - start, 50u);
    // There is no window to deliver to, so dispatching calls the procedure instead, which receives
    // the current tick, start + 50.
    DispatchMessageW(&m);
    EXPECT_EQ(g_timerProcCalls, 1);
    EXPECT_EQ(g_timerProcTick, start + 50);
    EXPECT_TRUE(KillTimer(nullptr, id));
    // A WM_TIMER that names a procedure no timer has registered is not a way to call code.
    HWND w = popup();
    // The address is that of a real procedure, but its timer has been stopped, so dispatching must
    // not call it and the count stays at 1.
    PostMessageW(w, WM_TIMER, 9, reinterpret_cast<LPARAM>(&countingTimerProc));
    pump();
    EXPECT_EQ(g_timerProcCalls, 1);
}

TEST_F(Messages, FilteredGetMessageWaitsForItsOwnWindowsTimer) {
    HWND a = popup();
    HWND b = popup();
    SetTimer(b, 1, 10, nullptr);
    SetTimer(a, 2, 50, nullptr);
    const DWORD start = GetTickCount();
    port::clock::advance(10);
    // B's timer is due, but the filter only takes A's: the wait goes on to A's due time.
    MSG m;
    ASSERT_EQ(GetMessageW(&m, a, 0, 0), 1);
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(m.message, WM_TIMER);
    // Both timers were set at the start: B's is due at 10, where the clock was put by hand, and
    // A's at 50. An answer at 10 would mean that B's timer had ended the wait.
    EXPECT_EQ(GetTickCount() - start, 50u);
    KillTimer(a, 2);
    KillTimer(b, 1);
}

// ---- threads

struct CrossThread {
    // Shared by both threads without a lock. The order of events protects it: the worker fills in
    // its fields before it sends, and the main thread reads them inside that send or after the
    // worker has ended.
    HWND mainWindow = nullptr;
    HWND workerWindow = nullptr;
    DWORD workerThread = 0;
    DWORD handlerThread = 0;
    std::u16string cls;
};

// Takes the lParam of WM_PONG for a CrossThread pointer without checking it, so a sender has to
// pass a live one. The thread is recorded to show where the handler ran.
LRESULT workerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PONG) {
        auto* ct = reinterpret_cast<CrossThread*>(l);
        ct->handlerThread = GetCurrentThreadId();
        return 40;
    }
    return DefWindowProcW(h, m, w, l);
}

TEST_F(Messages, SendToAnotherThreadIsDeliveredWhenItPumpsAndTheSenderHandlesSendsMeanwhile) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = workerProc;
    wc.lpszClassName = u"workerclass";
    ASSERT_NE(RegisterClassW(&wc), 0);
    CrossThread ct;
    ct.mainWindow = popup();
    bool inSendSeen = false;
    onMessage = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_PING) {
            // True only while handling a message sent from another thread. After the loop the same
            // question is answered with FALSE.
            inSendSeen = InSendMessage() != FALSE;
            // Sending back to the waiting sender's window is handled by the sender inside its own wait.
            auto* c = reinterpret_cast<CrossThread*>(l);
            return SendMessageW(c->workerWindow, WM_PONG, 0, l) + 2;
        }
        return std::nullopt;
    };
    // The worker gets a pointer to a local of this test, which stays valid because the loop below
    // does not end before the worker does.
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* c = static_cast<CrossThread*>(p);
            c->workerThread = GetCurrentThreadId();
            c->workerWindow = CreateWindowExW(0, u"workerclass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                              nullptr, nullptr);
            // The answer is built up across both threads: the worker's own window returns 40, the
            // main window adds 2, and 42 leaves the worker as its exit code.
            LRESULT r = SendMessageW(c->mainWindow, WM_PING, 0, reinterpret_cast<LPARAM>(c));
            // Destroyed by the thread that created it, and before that thread ends. The class can
            // then be unregistered at the end of the test.
            DestroyWindow(c->workerWindow);
            return static_cast<DWORD>(r);
        },
        &ct, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // The waiting loop of the provisioning view: wait for the worker, dispatching whatever comes meanwhile.
    DWORD r;
    for (;;) {
        // With one handle, WAIT_OBJECT_0 means that the worker has ended and WAIT_OBJECT_0 + 1
        // that the queue needs attention. A different result, such as a failure, leaves the loop
        // too and is caught by the check after it.
        r = MsgWaitForMultipleObjectsEx(1, &worker, INFINITE, 0x7F, MWMO_INPUTAVAILABLE);
        if (r != WAIT_OBJECT_0 + 1)
            break;
        MSG m;
        // Emptied completely before waiting again. The worker's send is also delivered from within
        // these calls, on the thread that owns the window.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            dispatchRecorded(m);
        }
    }
    EXPECT_EQ(r, WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(worker, &code);
    CloseHandle(worker);
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(inSendSeen);
    EXPECT_FALSE(InSendMessage());
    EXPECT_EQ(ct.handlerThread, ct.workerThread);
    EXPECT_NE(ct.workerThread, GetCurrentThreadId());
    EXPECT_TRUE(UnregisterClassW(u"workerclass", nullptr));
}

struct Handshake {
    HWND target;
    // Who signals differs between the tests: in one the window's handler does, after each message,
    // and in the other the worker, once its send has returned.
    HANDLE dispatched;
};

TEST_F(Messages, WorkerEndingWakesMsgWaitWhilePostedMessagesAreDispatched) {
    // An auto-reset event: each wait uses up one signal. If it stayed signalled, the worker's
    // second and third waits would pass at once and no longer prove a dispatch.
    Handshake hs{popup(), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    int pings = 0;
    onMessage = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_PING) {
            // A plain int is enough, since the handler runs only on the thread that owns the
            // window, the same one that reads the count.
            ++pings;
            SetEvent(hs.dispatched);
        }
        return std::nullopt;
    };
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* h = static_cast<Handshake*>(p);
            // Each post must be dispatched by the waiting thread before the next one goes out.
            for (int i = 0; i < 3; ++i) {
                PostMessageW(h->target, WM_PING, static_cast<WPARAM>(i), 0);
                // Waits without limit, so if the main thread stopped dispatching while it waits,
                // the test would hang here instead of failing.
                WaitForSingleObject(h->dispatched, INFINITE);
            }
            return 1;
        },
        &hs, 0, nullptr);
    DWORD last;
    for (;;) {
        last = MsgWaitForMultipleObjectsEx(1, &worker, INFINITE, 0x7F, MWMO_INPUTAVAILABLE);
        if (last != WAIT_OBJECT_0 + 1)
            break;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            dispatchRecorded(m);
    }
    EXPECT_EQ(last, WAIT_OBJECT_0);
    // The worker could only end because every post was dispatched during the wait.
    EXPECT_EQ(pings, 3);
    CloseHandle(worker);
    CloseHandle(hs.dispatched);
}

// Runs the provisioning view's waiting loop until the thread ends; returns the thread's exit code.
DWORD waitDispatching(HANDLE thread) {
    // A result other than "message waiting" ends the loop, so a failed wait does not repeat for
    // ever.
    while (MsgWaitForMultipleObjectsEx(1, &thread, INFINITE, 0x7F, MWMO_INPUTAVAILABLE) ==
           WAIT_OBJECT_0 + 1) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            dispatchRecorded(m);
    }
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    // The handle is used up here, and the caller must not close it or wait on it again.
    CloseHandle(thread);
    return code;
}

TEST_F(Messages, ReplyMessageReleasesTheSenderBeforeTheHandlerEnds) {
    // A manual-reset event this time: it is signalled once and never has to be cleared.
    Handshake hs{popup(), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool senderWentOn = false;
    onMessage = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PING)
            return std::nullopt;
        // The first reply settles the sender's result as 5. The second is refused, and the 9
        // returned at the end reaches nobody. If the reply did not release the sender, handler and
        // sender would wait for each other for ever.
        EXPECT_TRUE(ReplyMessage(5));
        EXPECT_FALSE(ReplyMessage(6));
        // The sender signals only once its SendMessageW has returned.
        senderWentOn = WaitForSingleObject(hs.dispatched, INFINITE) == WAIT_OBJECT_0;
        return 9;
    };
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* h = static_cast<Handshake*>(p);
            LRESULT r = SendMessageW(h->target, WM_PING, 0, 0);
            SetEvent(h->dispatched);
            return static_cast<DWORD>(r);
        },
        &hs, 0, nullptr);
    EXPECT_EQ(waitDispatching(worker), 5u);
    EXPECT_TRUE(senderWentOn);
    // Outside a sent message there is nobody to reply to.
    EXPECT_FALSE(ReplyMessage(1));
    CloseHandle(hs.dispatched);
}

TEST_F(Messages, WindowsOfAnEndedThreadAreGoneAndSendingToThemDoesNotHang) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = workerProc;
    wc.lpszClassName = u"leftbehind";
    ASSERT_NE(RegisterClassW(&wc), 0);
    // Static because the thread's procedure must be a lambda without captures to convert to a
    // function pointer, so it cannot refer to a local variable.
    static HWND left = nullptr;
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            // Not destroyed by the worker on purpose: the end of the thread has to do that.
            left = CreateWindowExW(0, u"leftbehind", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                   nullptr, nullptr, nullptr);
            return left ? 1 : 0;
        },
        nullptr, 0, nullptr);
    // The exit code 1 says that the window did exist, so the dead handle checked next is not
    // merely a failed creation.
    EXPECT_EQ(waitDispatching(worker), 1u);
    EXPECT_FALSE(IsWindow(left));
    EXPECT_EQ(SendMessageW(left, WM_PONG, 0, 0), 0);
    EXPECT_TRUE(UnregisterClassW(u"leftbehind", nullptr));
}

TEST_F(Messages, MsgWaitReportsTheQueueAfterTheHandlesAndTimesOut) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A timeout of 0 only asks. Neither the event nor the queue has anything yet.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_TIMEOUT);
    HWND w = popup();
    PostMessageW(w, WM_PING, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
    // Without MWMO_INPUTAVAILABLE a message that was already seen does not count again.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, QS_ALLINPUT, 0), WAIT_TIMEOUT);
    // A wake mask without posted messages ignores them.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, QS_KEY, MWMO_INPUTAVAILABLE), WAIT_TIMEOUT);
    SetEvent(e);
    // The posted message is still in the queue, so both could end the wait. The handle is reported
    // first.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
    CloseHandle(e);
    SetLastError(0);
    // The handle has just been closed, so the wait fails at once, even with a message in the
    // queue.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, QS_ALLINPUT, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Posting rewrites the queue's status under its mutex while invalidating sets the paint bit from any thread
// without it: however the two interleave, a window left invalid is still announced by QS_PAINT.
TEST_F(Messages, ManyThreadsPostingAndInvalidatingNeverLoseAPaintRequest) {
    WNDCLASSW wc{};
    // The default procedure is used directly, so the test's recorder is not involved, and the
    // drain below can paint the window and make it valid again.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"stressclass";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND w = CreateWindowExW(0, u"stressclass", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    constexpr int kPosters = 4, kInvalidators = 1, kRounds = 2000, kPostsPerRound = 40;
    auto drain = [] {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    };
    // Six take part: four posters, one invalidator and the main thread. Each must arrive twice per
    // round for the same number of rounds, or the others wait for ever.
    std::barrier sync(kPosters + kInvalidators + 1);
    std::vector<std::thread> workers;
    for (int i = 0; i < kPosters; ++i)
        workers.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                sync.arrive_and_wait();
                // Four posters with 40 messages each put 160 into the queue per round, while the
                // one invalidation happens among them.
                for (int k = 0; k < kPostsPerRound; ++k)
                    PostMessageW(w, WM_PING, 0, 0);
                sync.arrive_and_wait();
            }
        });
    for (int i = 0; i < kInvalidators; ++i)
        workers.emplace_back([&, i] {
            // The delay before the request is 0 in round 0, 37 in round 1 and 1998 in round 54,
            // then wraps to 35 in round 55. The fence keeps the compiler from removing the empty
            // loop.
            for (int r = 0; r < kRounds; ++r) {
                sync.arrive_and_wait();
                // One request per round, at a moment that moves through the posters' burst: a lost one
                // is not made good by a later one.
                for (int spin = (r * 37 + i * 101) % 2000; spin > 0; --spin)
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                RECT cell{i * 10, 0, i * 10 + 5, 5};
                InvalidateRect(w, &cell, FALSE);
                sync.arrive_and_wait();
            }
        });
    int lost = 0;
    for (int r = 0; r < kRounds; ++r) {
        drain();
        // The round has to start with a valid window, otherwise a paint request from an earlier
        // round could hide the loss of this one.
        ASSERT_FALSE(GetUpdateRect(w, nullptr, FALSE));
        // The first arrival lets the workers go, and the second returns when all of them have
        // finished. Between the two the main thread leaves window and queue alone.
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        // A round is lost when the window has an invalid area but the queue's status does not say
        // so.
        if (GetUpdateRect(w, nullptr, FALSE) && !(LOWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT))
            ++lost;
    }
    for (auto& t : workers)
        t.join();
    // The last round's messages are still in the queue, since draining otherwise happens at the
    // start of a round.
    drain();
    EXPECT_EQ(lost, 0);
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassW(u"stressclass", nullptr));
}

TEST_F(Messages, PostThreadMessageNeedsAThreadWithAQueue) {
    SetLastError(0);
    // No thread has this identifier, so the post has no queue to go to and fails at once.
    EXPECT_FALSE(PostThreadMessageW(0x7FFFFFFF, WM_PING, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

// ---- translation

TEST_F(Messages, TranslateMessageMakesCharactersFromPrintableKeys) {
    HWND w = popup(WS_POPUP | WS_VISIBLE);
    // Key messages go to the window with the focus, so without it none of the cases would reach
    // the recorder's window.
    SetFocus(w);
    pump();
    struct Case {
        UINT vk;
        bool shift;
        bool control;
        WCHAR expected; // 0: no WM_CHAR
    };
    // Shift changes letters and also digits and punctuation, so 1 gives an exclamation mark.
    // Control with Q gives 0x11, or 17, the letter's place in the alphabet. Arrows and function
    // keys give no character.
    const Case cases[] = {
        {'A', false, false, u'a'},     {'A', true, false, u'A'},           {'7', false, false, u'7'},
        {'1', true, false, u'!'},      {VK_SPACE, false, false, u' '},     {VK_RETURN, false, false, u'\r'},
        {VK_TAB, false, false, u'\t'}, {VK_BACK, false, false, 0x08},      {VK_ESCAPE, false, false, 0x1B},
        {'Q', false, true, 0x11},      {VK_OEM_PERIOD, true, false, u'>'}, {VK_LEFT, false, false, 0},
        {VK_F1, false, false, 0},
    };
    for (const Case& c : cases) {
        rec.clear();
        key(c.vk, c.shift, c.control);
        auto chars = rec.recordsOf(WM_CHAR);
        if (c.expected) {
            // Stops the test when there is no character, because the next lines read the first
            // record.
            ASSERT_EQ(chars.size(), 1u) << c.vk;
            EXPECT_EQ(chars[0].wParam, c.expected) << c.vk;
            EXPECT_EQ(chars[0].hwnd, w);
        } else {
            EXPECT_TRUE(chars.empty()) << c.vk;
        }
    }
    // The character comes between the key's down and up.
    rec.clear();
    rec.ignore({WM_PAINT});
    // The key messages carry the virtual key, which is the capital B, while the character is the
    // small b, as Shift is not held.
    key('B');
    EXPECT_TRUE(rec.check({withW(posted(WM_KEYDOWN, w), 'B'), withW(posted(WM_CHAR, w), u'b'),
                           withW(posted(WM_KEYUP, w), 'B')}));
}

} // namespace
