// Message maps: order and first match, declining handlers, chaining to a member and to the base class,
// command ids, codes and ranges, notifications by id and code, reflection to the child, cracked parameters,
// and default processing (DefWindowProcW, a subclassed window's own procedure, a superclass).
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "ui/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui;

// Handlers append here in the order they run, which is how the tests see who was asked. It is
// shared by all tests in the file, so each one that reads it has to clear it first.
std::vector<std::string> g_log;

// WM_COMMAND carries the id in the low word and the code in the high word, so id 1 with code 5
// arrives as 0x50001. A null control stands for a command that comes from no child window, such as
// a menu's.
LRESULT sendCommand(HWND h, WORD id, WORD code = 0, HWND control = nullptr) {
    return SendMessageW(h, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

LRESULT sendNotify(HWND h, UINT_PTR id, UINT code, HWND from = nullptr) {
    // The header can live on the stack because SendMessageW returns only after the message has
    // been processed.
    NMHDR hdr{from, id, code};
    return SendMessageW(h, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr));
}

// A member object with a map of its own, as a list wrapper that sees its dialog's messages.
struct Helper : CMessageMap {
    // When false, the handler still runs and logs but declines, and its result 7 is dropped.
    bool take = true;
    LRESULT OnUser(UINT, WPARAM, LPARAM, bool& handled) {
        g_log.push_back("member");
        handled = take;
        return 7;
    }
    using Map = MessageMap<Helper, OnMessage<WM_USER + 1, &Helper::OnUser>>;
    // Runs the message through this object's own table. The return value says whether it was
    // handled, and r receives the result.
    bool ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r) override {
        return processMap(*this, h, m, w, l, r);
    }
};

// T is passed on to CWindowImpl, so the window is still built on the most derived class while this
// layer adds a table of its own for ChainBase to reach.
template <class T> struct BaseWindow : CWindowImpl<T> {
    LRESULT OnUser2(UINT, WPARAM, LPARAM, bool&) {
        g_log.push_back("base");
        return 22;
    }
    LRESULT OnBaseCommand(WORD, WORD id, HWND, bool&) {
        g_log.push_back("base command " + std::to_string(id));
        return 0;
    }
    using Map = MessageMap<BaseWindow, OnMessage<WM_USER + 2, &BaseWindow::OnUser2>,
                           OnCommand<300, &BaseWindow::OnBaseCommand>>;
};

// The table is searched from top to bottom, so its order matters: the narrow entry for id 1 with
// code 5 stands before the one for any code, the notification by id before the one by code alone,
// and the member and the base come last.
struct TestWindow : BaseWindow<TestWindow> {
    using Base = BaseWindow<TestWindow>;
    static constexpr WORD IDOK_ = 1;
    Helper helper;
    bool declineFirst = false;
    SIZE size{};
    // 99 is no WM_SIZE type. SIZE_RESTORED is 0, so starting from zero would let the check pass
    // even if OnSize never ran.
    UINT sizeType = 99;

    LRESULT first(UINT, WPARAM, LPARAM, bool& handled) {
        g_log.push_back("first");
        handled = !declineFirst;
        return 1;
    }
    LRESULT second(UINT, WPARAM, LPARAM, bool&) {
        g_log.push_back("second");
        return 2;
    }
    // Receives the type and the size already unpacked from the raw message parameters.
    void OnSize(UINT type, SIZE s) {
        sizeType = type;
        size = s;
    }
    LRESULT OnOk(WORD code, WORD, HWND, bool&) {
        g_log.push_back("ok " + std::to_string(code));
        return 0;
    }
    // Reached only with code 5. Listed after OnOk it would never run, since OnOk accepts every
    // code.
    LRESULT OnOkCode5(WORD, WORD, HWND, bool&) {
        g_log.push_back("ok code 5");
        return 0;
    }
    void OnRange(UINT, int id, HWND) { g_log.push_back("range " + std::to_string(id)); }
    LRESULT OnClick(int id, LPNMHDR h, bool&) {
        // The code is unsigned, so 0u - 2u is 0xFFFFFFFE; the cast makes the log read -2.
        g_log.push_back("click " + std::to_string(id) + " code " + std::to_string(static_cast<int>(h->code)));
        return 55;
    }
    // This signature has no handled parameter, so declining goes through SetMsgHandled. The 99 is
    // then discarded and the sender gets the default result 0.
    LRESULT OnAnyClick(LPNMHDR) {
        SetMsgHandled(false); // declines: the message goes on to default processing
        g_log.push_back("any click");
        return 99;
    }
    // 300 lies outside the range 100 to 110, so this is the first entry to match it. Declining
    // lets the search go on to the base's table.
    LRESULT OnBaseCommand300(WORD, WORD, HWND, bool& handled) {
        handled = false;
        g_log.push_back("derived sees 300");
        return 0;
    }

    using Map = MessageMap<
        TestWindow, OnMessage<WM_USER, &TestWindow::first>, OnMessage<WM_USER, &TestWindow::second>,
        OnMessage<WM_SIZE, &TestWindow::OnSize>, OnCommand<IDOK_, &TestWindow::OnOkCode5, 5>,
        OnCommand<IDOK_, &TestWindow::OnOk>, OnCommandRange<100, 110, &TestWindow::OnRange>,
        OnNotify<7, 0u - 2u, &TestWindow::OnClick>, OnNotifyCode<0u - 2u, &TestWindow::OnAnyClick>,
        OnCommand<300, &TestWindow::OnBaseCommand300>, ChainMember<&TestWindow::helper>, ChainBase<Base>>;
};

struct MessageMaps : ::testing::Test {
    TestWindow w;
    void SetUp() override {
        g_log.clear();
        ASSERT_NE(w.Create(nullptr, RECT{0, 0, 50, 40}, u"t", WS_POPUP), nullptr);
        // Cleared a second time so that nothing logged while the window was being created reaches
        // the test's expectations.
        g_log.clear();
    }
    void TearDown() override {
        // The handle is null when creation failed or the window is already gone, and then there is
        // nothing to destroy.
        if (w.m_hWnd)
            w.DestroyWindow();
        tess::test::pump();
    }
};

TEST_F(MessageMaps, FirstMatchWinsAndADecliningHandlerLetsTheNextOneRun) {
    EXPECT_EQ(w.SendMessage(WM_USER), 1);
    w.declineFirst = true;
    EXPECT_EQ(w.SendMessage(WM_USER), 2);
    // The second send logs both names: the declining handler runs first, and its result 1 is
    // replaced by 2.
    EXPECT_EQ(g_log, (std::vector<std::string>{"first", "first", "second"}));
}

TEST_F(MessageMaps, ChainsToTheMemberAndTheBaseInTableOrder) {
    EXPECT_EQ(w.SendMessage(WM_USER + 1), 7);
    w.helper.take = false;
    // Declined by the member, nothing else matches: default processing gives 0.
    EXPECT_EQ(w.SendMessage(WM_USER + 1), 0);
    EXPECT_EQ(w.SendMessage(WM_USER + 2), 22);
    // The derived entry declines, so the base's entry for the same command still runs.
    sendCommand(w, 300);
    // The member appears twice because it is asked both times, once taking the message and once
    // declining it.
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"member", "member", "base", "derived sees 300", "base command 300"}));
}

TEST_F(MessageMaps, CommandsByIdCodeAndRange) {
    sendCommand(w, 1, 5);
    sendCommand(w, 1, 0);
    for (WORD id : {99, 100, 105, 110, 111})
        sendCommand(w, id);
    // The range includes both ends. 99 and 111 fall just outside it, match no entry and leave no
    // line.
    EXPECT_EQ(g_log, (std::vector<std::string>{"ok code 5", "ok 0", "range 100", "range 105", "range 110"}));
}

TEST_F(MessageMaps, NotificationsByIdAndCode) {
    EXPECT_EQ(sendNotify(w, 7, 0u - 2u), 55);
    // Another id, or another code, falls to the entry by code alone, which declines.
    EXPECT_EQ(sendNotify(w, 8, 0u - 2u), 0);
    // Code -3 matches neither notification entry, so nothing is logged and the 0 comes from
    // default processing. That is why "any click" appears only once below.
    EXPECT_EQ(sendNotify(w, 7, 0u - 3u), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"click 7 code -2", "any click"}));
}

TEST_F(MessageMaps, CrackedParametersAndUnhandledMessagesReachDefaultProcessing) {
    // WM_SIZE reports the client area. This popup has no frame, so the client size equals the
    // window size of 70 by 30.
    w.SetWindowPos(nullptr, 0, 0, 70, 30, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(w.sizeType, SIZE_RESTORED);
    EXPECT_EQ(w.size.cx, 70);
    EXPECT_EQ(w.size.cy, 30);
    // WM_SETTEXT is not in the map: DefWindowProcW keeps the text.
    w.SetWindowText(u"new");
    EXPECT_EQ(w.GetWindowText(), u"new");
}

// The parent reflects its children's notifications; the child's own map answers them.
struct ReflectingParent : CWindowImpl<ReflectingParent> {
    LRESULT OnCommandSeen(WORD, WORD, HWND, bool&) {
        g_log.push_back("parent command");
        return 0;
    }
    using Map =
        MessageMap<ReflectingParent, ReflectNotifications, OnCommand<5, &ReflectingParent::OnCommandSeen>>;
};

struct ReflectedChild : CWindowImpl<ReflectedChild> {
    // The 31 travels back through the parent to whoever sent the original notification.
    LRESULT OnReflectedClick(LPNMHDR h) {
        g_log.push_back("child notify " + std::to_string(h->idFrom));
        return 31;
    }
    // The entry uses anyCode, so the handler gets the code as a parameter; the test sends 3.
    LRESULT OnReflectedCmd(WORD code, WORD, HWND, bool&) {
        g_log.push_back("child command " + std::to_string(code));
        return 0;
    }
    using Map = MessageMap<ReflectedChild, OnReflectedNotify<0u - 2u, &ReflectedChild::OnReflectedClick>,
                           OnReflectedCommand<anyCode, &ReflectedChild::OnReflectedCmd>>;
};

TEST(MessageMapReflection, ChildNotificationsComeBackToTheChildAsOcmMessages) {
    g_log.clear();
    // The reflected number is 0x2000 plus WM_NOTIFY, 0x004E.
    static_assert(OCM_NOTIFY == 0x204E);
    ReflectingParent parent;
    ReflectedChild child;
    ASSERT_NE(parent.Create(nullptr, RECT{0, 0, 60, 60}, u"p", WS_POPUP), nullptr);
    // For a child window the menu parameter holds its id, here 12.
    ASSERT_NE(child.Create(parent, RECT{0, 0, 10, 10}, u"c", WS_CHILD, 0,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(12))),
              nullptr);
    EXPECT_EQ(sendNotify(parent, 12, 0u - 2u, child), 31);
    // The parent has no entry for id 12. The command reaches the child only because the control's
    // handle is passed along.
    sendCommand(parent, 12, 3, child);
    // A command without a child (a menu's) is not reflected and reaches the parent's own entry.
    sendCommand(parent, 5);
    EXPECT_EQ(g_log, (std::vector<std::string>{"child notify 12", "child command 3", "parent command"}));
    // Destroying the parent destroys the child window too, which must clear the child object's
    // handle.
    parent.DestroyWindow();
    EXPECT_EQ(child.m_hWnd, nullptr); // unbound with its window
}

// 909 marks a message that got through to the window's original procedure, since DefWindowProcW
// answers 0 for it.
LRESULT originalProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 9)
        return 909;
    return DefWindowProcW(h, m, w, l);
}

struct Taker : CWindowImpl<Taker> {
    int finals = 0;
    LRESULT OnUser(UINT, WPARAM, LPARAM, bool&) { return 1; }
    void OnFinalMessage(HWND) override { ++finals; }
    using Map = MessageMap<Taker, OnMessage<WM_USER, &Taker::OnUser>>;
};

struct SuperEdit : CWindowImpl<SuperEdit> {
    // The last field names an existing class to build on. That class has to be registered before
    // Create is called, as the test below does.
    static WindowClassInfo GetWndClassInfo() {
        return {u"UiTestSuper", 0, nullptr, nullptr, nullptr, u"UiTestOriginal"};
    }
    LRESULT OnUser(UINT, WPARAM, LPARAM, bool&) { return 5; }
    using Map = MessageMap<SuperEdit, OnMessage<WM_USER, &SuperEdit::OnUser>>;
};

TEST(WindowImpl, SubclassedAndSuperclassedWindowsKeepTheirOwnProcedureForTheRest) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = originalProc;
    wc.lpszClassName = u"UiTestOriginal";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND plain =
        CreateWindowExW(0, u"UiTestOriginal", u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    {
        Taker t;
        ASSERT_TRUE(t.SubclassWindow(plain));
        // The temporary object is refused and destroyed at once, and the next line shows that the
        // first one still holds the window.
        EXPECT_FALSE(Taker().SubclassWindow(plain)); // already taken
        EXPECT_EQ(SendMessageW(plain, WM_USER, 0, 0), 1);
        EXPECT_EQ(SendMessageW(plain, WM_USER + 9, 0, 0), 909);
    }
    // The object is gone: the window has its own procedure back.
    EXPECT_EQ(SendMessageW(plain, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessageW(plain, WM_USER + 9, 0, 0), 909);
    // Once released, the window can be taken again. This time it is destroyed while still
    // attached, so the object gets exactly one final message and loses its handle.
    Taker t2;
    ASSERT_TRUE(t2.SubclassWindow(plain));
    DestroyWindow(plain);
    EXPECT_EQ(t2.finals, 1);
    EXPECT_EQ(t2.m_hWnd, nullptr);

    SuperEdit s;
    ASSERT_NE(s.Create(nullptr, RECT{0, 0, 5, 5}, u"", WS_POPUP), nullptr);
    EXPECT_EQ(s.SendMessage(WM_USER), 5);
    // The new class has no entry for this message, so it falls through to the procedure of the
    // class it was built on.
    EXPECT_EQ(s.SendMessage(WM_USER + 9), 909);
    s.DestroyWindow();
    tess::test::pump();
}

} // namespace
