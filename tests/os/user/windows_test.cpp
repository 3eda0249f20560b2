// Classes, window values and texts, the tree, geometry, placing and showing windows.
#include "os/kernel/kernel.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

namespace {

using namespace tess::test;

// Exercises window classes, per-window values, sibling order, geometry and visibility, both
// through return values and through the messages a window receives. Tests using the Windows
// fixture get a recorded class from SetUp, create windows of it with top and child, and compare
// the message log with rec.check; they call rec.clear first so that creation messages do not
// count. Successive checks list only what was sent since the previous one. plainProc serves
// classes whose messages no test looks at, and TearDown pumps the queue after each fixture test.
LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcW(h, m, w, l);
}

struct Windows : ::testing::Test {
    MessageRecorder rec;
    std::u16string cls;
    void SetUp() override { cls = rec.registerClass(); }
    void TearDown() override { pump(); }

    // The rectangle holds edges, not a size: the default becomes a 100 by 100 window at (10, 40)
    // on the screen. It stays hidden unless the style includes WS_VISIBLE.
    HWND top(DWORD style = WS_POPUP, RECT r = RECT{10, 40, 110, 140}, DWORD exStyle = 0) {
        return CreateWindowExW(exStyle, cls.c_str(), u"top", style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    }
    // For a child window the menu parameter carries its control id, which GetDlgItem looks up
    // later. The rectangle is relative to the parent's client area.
    HWND child(HWND parent, int id, RECT r, DWORD style = WS_CHILD | WS_VISIBLE, DWORD exStyle = 0) {
        return CreateWindowExW(exStyle, cls.c_str(), u"", style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent,
                               reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
    }
};

TEST(WindowClasses, RegisterFindAndUnregister) {
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = plainProc;
    wc.cbWndExtra = 8;
    wc.lpszClassName = u"PluginView";
    ATOM atom = RegisterClassW(&wc);
    ASSERT_NE(atom, 0);
    // Names compare without case, also when registering.
    wc.lpszClassName = u"PLUGINVIEW";
    // Reset before the call, so that the code read afterwards can only come from this
    // registration.
    SetLastError(0);
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    WNDCLASSW info{};
    ASSERT_TRUE(GetClassInfoW(nullptr, u"pluginview", &info));
    EXPECT_EQ(info.style, CS_DBLCLKS);
    EXPECT_EQ(info.cbWndExtra, 8);
    // The failed second registration left the first spelling in place, and a lookup in a third
    // spelling still reports it.
    EXPECT_EQ(std::u16string(info.lpszClassName), u"PluginView");

    // The atom stands in for the class name, so creation by atom is covered as well as by text.
    HWND w = CreateWindowExW(0, MAKEINTRESOURCEW(atom), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(w, nullptr);
    WCHAR name[32];
    EXPECT_EQ(GetClassNameW(w, name, 32), 10);
    EXPECT_EQ(std::u16string(name), u"PluginView");
    // The size counts the terminator: room for 5 gives 4 characters, and the return value is the
    // number copied.
    EXPECT_EQ(GetClassNameW(w, name, 5), 4);
    EXPECT_EQ(std::u16string(name), u"Plug");
    SetLastError(0);
    // A class cannot go while a window of it exists, so DestroyWindow has to come before the
    // unregistration that succeeds.
    EXPECT_FALSE(UnregisterClassW(u"PluginView", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassW(u"PluginView", nullptr));
    EXPECT_FALSE(GetClassInfoW(nullptr, u"PluginView", &info));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
    SetLastError(0);
    EXPECT_EQ(
        CreateWindowExW(0, u"PluginView", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(Windows, WindowLongsAndExtraBytes) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = plainProc;
    // The DWLP_ slots used below live in these extra bytes; without them the same indexes would be
    // out of range.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = u"withextra";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND parent = top();
    HWND w = CreateWindowExW(WS_EX_CLIENTEDGE, u"withextra", u"", WS_CHILD | WS_TABSTOP, 0, 0, 10, 10, parent,
                             reinterpret_cast<HMENU>(1000), nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWindowLongW(w, GWL_ID), 1000);
    // The setter returns the previous id. 59648 is above 32767, so an id cut to a signed 16-bit
    // value would come back as -5888.
    EXPECT_EQ(SetWindowLongW(w, GWL_ID, 59648), 1000);
    EXPECT_EQ(GetDlgCtrlID(w), 59648);
    EXPECT_EQ(GetDlgItem(parent, 59648), w);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), WS_CHILD | WS_TABSTOP);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)), WS_EX_CLIENTEDGE);

    // A pointer survives the pointer-sized calls whole.
    int object = 0;
    auto ptr = reinterpret_cast<LONG_PTR>(&object);
    EXPECT_EQ(SetWindowLongPtrW(w, GWLP_USERDATA, ptr), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), ptr);
    EXPECT_EQ(SetWindowLongPtrW(w, DWLP_USER, ptr), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, DWLP_USER), ptr);
    SetWindowLongPtrW(w, DWLP_MSGRESULT, 7);
    EXPECT_EQ(GetWindowLongPtrW(w, DWLP_MSGRESULT), 7);
    // The 32-bit and the pointer-sized call reach the same slot, and 7 fits in either width.
    EXPECT_EQ(GetWindowLongW(w, DWL_MSGRESULT), 7);

    struct Bad {
        int index;
        bool pointerSized;
    };
    // With N extra bytes, a 4-byte read at N starts past the end and one at N - 2 runs over by two
    // bytes. At N - 4 only four bytes are left, too few for an 8-byte pointer. -100 names no
    // value, and the window procedure is refused by the 32-bit read although the pointer-sized one
    // returns it.
    for (Bad b : {Bad{DLGWINDOWEXTRA, false}, Bad{DLGWINDOWEXTRA - 2, false}, Bad{DLGWINDOWEXTRA - 4, true},
                  Bad{-100, false}, Bad{GWL_WNDPROC, false}}) {
        // Zero is also a valid stored value, so only the last error tells a failure. It is cleared
        // for each index, or the code left by the previous one would satisfy the check.
        SetLastError(0);
        if (b.pointerSized)
            EXPECT_EQ(GetWindowLongPtrW(w, b.index), 0) << b.index;
        else
            EXPECT_EQ(GetWindowLongW(w, b.index), 0) << b.index;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << b.index;
    }
    DestroyWindow(w);
    UnregisterClassW(u"withextra", nullptr);
}

// Finds the procedure it replaced in the window's user data and passes every message on to it.
// Adding 100 to the WM_APP result shows that the call went through here.
LRESULT subclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (m == WM_APP)
        return 100 + CallWindowProcW(old, h, m, w, l);
    return CallWindowProcW(old, h, m, w, l);
}

TEST_F(Windows, SubclassingThroughTheWindowProcedure) {
    HWND w = top();
    rec.clear();
    auto old = SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&subclassProc));
    ASSERT_NE(old, 0);
    // subclassProc calls whatever is stored here, so the old procedure must be in place before the
    // next message reaches the window.
    SetWindowLongPtrW(w, GWLP_USERDATA, old);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&subclassProc));
    // The replaced procedure answers 0, and the subclass adds its 100.
    EXPECT_EQ(SendMessageW(w, WM_APP, 0, 0), 100);
    // The original procedure still sees the message.
    EXPECT_TRUE(rec.check({sent(WM_APP, w)}));
    // Puts the recorder's procedure back, so that later messages no longer depend on the user
    // data.
    SetWindowLongPtrW(w, GWLP_WNDPROC, old);
}

TEST_F(Windows, TextGoesThroughTheTextMessages) {
    HWND w = top();
    rec.clear();
    ASSERT_TRUE(SetWindowTextW(w, u"OMA Provisioning"));
    EXPECT_EQ(GetWindowTextLengthW(w), 16);
    WCHAR buf[8] = {};
    // A short buffer keeps what fits and the terminator.
    EXPECT_EQ(GetWindowTextW(w, buf, 8), 7);
    EXPECT_EQ(std::u16string(buf), u"OMA Pro");
    // A buffer of no characters returns 0 without asking the window: the log below holds a single
    // WM_GETTEXT, the one with size 8.
    EXPECT_EQ(GetWindowTextW(w, buf, 0), 0);
    EXPECT_TRUE(rec.check({sent(WM_SETTEXT, w), sent(WM_GETTEXTLENGTH, w), withW(sent(WM_GETTEXT, w), 8)}));
    // A null text empties the title instead of leaving the old one.
    SetWindowTextW(w, nullptr);
    EXPECT_EQ(GetWindowTextLengthW(w), 0);
}

TEST_F(Windows, TreeOrderParentsAndOwners) {
    HWND frame = top();
    HWND a = child(frame, 1, RECT{0, 0, 10, 10});
    HWND b = child(frame, 2, RECT{0, 0, 10, 10});
    HWND c = child(frame, 3, RECT{0, 0, 10, 10});
    // Passing a child here tests how the owner is chosen, since a pop-up does not become part of
    // the child's tree.
    HWND popup = CreateWindowExW(0, cls.c_str(), u"", WS_POPUP, 0, 0, 5, 5, a, nullptr, nullptr, nullptr);
    // Children keep their creation order from the top; a new top-level window goes on top.
    EXPECT_EQ(GetWindow(frame, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), popup);
    // A pop-up created with a child as parent is owned by that child's top-level window.
    EXPECT_EQ(GetWindow(popup, GW_OWNER), frame);
    EXPECT_EQ(GetParent(popup), frame);
    EXPECT_EQ(GetParent(a), frame);
    // A top-level window without an owner reports no parent, not the desktop.
    EXPECT_EQ(GetParent(frame), nullptr);
    EXPECT_TRUE(IsChild(frame, a));
    // IsChild follows parents only; being owned by the frame does not make the pop-up its child.
    EXPECT_FALSE(IsChild(frame, popup));
    EXPECT_FALSE(IsChild(a, frame));

    // The order goes from a, b, c to b, c, a. The zero position and size are ignored because of
    // the two flags.
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(frame, GW_CHILD), b);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), a);
    // Now c, b, a from the top.
    BringWindowToTop(c);
    EXPECT_EQ(GetWindow(frame, GW_CHILD), c);
    // The second argument is the window to be placed behind, so a sits directly below b and the
    // order is still c, b, a.
    SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);

    HWND other = top();
    // SetParent returns the former parent. The id moves along with the window, so the lookup of 2
    // now fails in the frame and succeeds in the new parent.
    EXPECT_EQ(SetParent(b, other), frame);
    EXPECT_EQ(GetParent(b), other);
    EXPECT_EQ(GetDlgItem(frame, 2), nullptr);
    EXPECT_EQ(GetDlgItem(other, 2), b);
    // A window cannot become a child of its own descendant.
    EXPECT_EQ(SetParent(other, b), nullptr);
    DestroyWindow(popup);
}

TEST_F(Windows, FindWindowByClassAndTitle) {
    HWND w = top();
    SetWindowTextW(w, u"tessarine");
    EXPECT_EQ(FindWindowW(cls.c_str(), nullptr), w);
    // Titles compare without case, and a null class name matches any class.
    EXPECT_EQ(FindWindowW(nullptr, u"TESSARINE"), w);
    // When both are given, both must match; the class alone is not enough here.
    EXPECT_EQ(FindWindowW(cls.c_str(), u"other"), nullptr);
    EXPECT_EQ(FindWindowW(u"no such class", nullptr), nullptr);
    // Children are not found.
    HWND c = child(w, 1, RECT{0, 0, 1, 1});
    SetWindowTextW(c, u"childonly");
    EXPECT_EQ(FindWindowW(nullptr, u"childonly"), nullptr);
    // Without a window here the cross-process seam is asked.
    port::user::setRemoteWindowFinder([&](LPCWSTR, LPCWSTR title) { return title ? c : nullptr; });
    EXPECT_EQ(FindWindowW(nullptr, u"elsewhere"), c);
    // The finder is shared state and its lambda holds a local by reference, so it must be removed
    // before the test returns.
    port::user::setRemoteWindowFinder(nullptr);
}

TEST_F(Windows, GeometryOfFramesClientsAndPoints) {
    HWND frame = top(WS_POPUP, RECT{10, 40, 110, 140});
    HWND bordered = child(frame, 1, RECT{5, 5, 45, 35}, WS_CHILD | WS_VISIBLE | WS_BORDER);
    HWND sunken = child(frame, 2, RECT{50, 5, 90, 35}, WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE);
    RECT r;
    ASSERT_TRUE(GetWindowRect(bordered, &r));
    // The frame starts at (10, 40) and the child at (5, 5) inside it, which gives (15, 45); its
    // size of 40 by 30 puts the far corner at (55, 75).
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{15, 45, 55, 75}));
    ASSERT_TRUE(GetClientRect(bordered, &r));
    // A plain border takes one pixel on each side, so 40 by 30 leaves 38 by 28, and the client
    // rectangle starts at zero.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 38, 28}));
    ASSERT_TRUE(GetClientRect(sunken, &r));
    // The sunken edge takes two pixels on each side: 40 - 4 and 30 - 4.
    EXPECT_EQ((std::vector<LONG>{r.right, r.bottom}), (std::vector<LONG>{36, 26}));

    // The client origin lies inside the border: 15 + 1 and 45 + 1.
    POINT p{0, 0};
    ClientToScreen(bordered, &p);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 46);
    // The sunken child's client origin on the screen is 10 + 50 + 2 = 62 and 40 + 5 + 2 = 47.
    // Points left of or above it come out negative.
    ScreenToClient(sunken, &p);
    EXPECT_EQ(p.x, 16 - 62);
    EXPECT_EQ(p.y, 46 - 47);
    POINT pts[2] = {{0, 0}, {1, 2}};
    // The client origins differ by 16 - 10 and 46 - 40, so (1, 2) maps to (7, 8). The same shift
    // is returned packed, x in the low word and y in the high word, each signed.
    int offset = MapWindowPoints(bordered, frame, pts, 2);
    EXPECT_EQ(pts[1].x, 7);
    EXPECT_EQ(pts[1].y, 8);
    EXPECT_EQ(static_cast<SHORT>(LOWORD(offset)), 6);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(offset)), 6);

    // Children given CW_USEDEFAULT get nothing; top-level windows get the work area.
    HWND def = CreateWindowExW(0, cls.c_str(), u"", WS_CHILD, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, frame, nullptr, nullptr, nullptr);
    GetWindowRect(def, &r);
    EXPECT_EQ(r.right - r.left, 0);
    // WS_CHILD without a parent is refused with an error of its own.
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, cls.c_str(), u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
}

TEST_F(Windows, PlacingSendsMoveAndSizeWithTheClientValues) {
    HWND frame = top();
    HWND c = child(frame, 1, RECT{0, 0, 50, 50}, WS_CHILD | WS_VISIBLE | WS_BORDER);
    rec.clear();
    // The child is visible, so placing it can also cause painting; those messages are left out of
    // the comparison.
    rec.ignore({WM_PAINT, WM_ERASEBKGND, WM_NCPAINT});
    ASSERT_TRUE(MoveWindow(c, 10, 20, 60, 40, TRUE));
    // Both messages describe the client area inside the border: the position is 10 + 1 and 20 + 1,
    // the size 60 - 2 and 40 - 2. The move comes before the size.
    EXPECT_TRUE(rec.check(
        {withL(sent(WM_MOVE, c), MAKELPARAM(11, 21)), withL(sent(WM_SIZE, c), MAKELPARAM(58, 38))}));
    // SWP_NOSIZE makes the zero size meaningless, so only a move is reported, to 30 + 1 on both
    // axes.
    SetWindowPos(c, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(rec.check({withL(sent(WM_MOVE, c), MAKELPARAM(31, 31))}));
    SetWindowPos(c, nullptr, 0, 0, 20, 20, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(rec.check({withL(sent(WM_SIZE, c), MAKELPARAM(18, 18))}));
    // Nothing changes, nothing is sent.
    SetWindowPos(c, nullptr, 30, 30, 20, 20, SWP_NOZORDER);
    EXPECT_TRUE(rec.check({}));
    // A negative position travels as signed 16-bit values.
    MoveWindow(c, -5, -7, 20, 20, TRUE);
    // The size is still 20 by 20, so only the move is new. The border shifts -5 and -7 to -4 and
    // -6, and an unsigned read of the words would give large positive numbers.
    auto moves = rec.recordsOf(WM_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), -4);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), -6);
}

TEST_F(Windows, ShowAndEnableReportThePreviousStateAndNotifyOnlyOnChange) {
    HWND frame = top(WS_POPUP | WS_VISIBLE);
    HWND c = child(frame, 1, RECT{0, 0, 10, 10}, WS_CHILD);
    pump();
    rec.clear();
    rec.ignore({WM_PAINT, WM_ERASEBKGND, WM_NCPAINT});
    // The return value tells whether the window was visible before, and the child was created
    // hidden.
    EXPECT_FALSE(ShowWindow(c, SW_SHOW));
    EXPECT_TRUE(ShowWindow(c, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(c));
    ShowWindow(frame, SW_HIDE);
    // Visible means visible with every ancestor.
    EXPECT_FALSE(IsWindowVisible(c));
    EXPECT_TRUE(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE);
    // The second SW_SHOW added no message. Activation and focus messages may or may not accompany
    // the hiding of the frame, so they are optional.
    EXPECT_TRUE(rec.check({withW(sent(WM_SHOWWINDOW, c), TRUE), withW(sent(WM_SHOWWINDOW, frame), FALSE),
                           maybe(sent(WM_ACTIVATE, frame)), maybe(sent(WM_KILLFOCUS, frame))}));

    // The return value tells whether the window was disabled before, hence FALSE at first and TRUE
    // for the repeat.
    EXPECT_FALSE(EnableWindow(c, FALSE));
    EXPECT_TRUE(EnableWindow(c, FALSE));
    EXPECT_FALSE(IsWindowEnabled(c));
    EXPECT_TRUE(EnableWindow(c, TRUE));
    // Three calls but two messages, because disabling it again changed nothing.
    EXPECT_TRUE(rec.check({withW(sent(WM_ENABLE, c), FALSE), withW(sent(WM_ENABLE, c), TRUE)}));
}

TEST_F(Windows, WindowFromPointFindsTheDeepestEnabledVisibleWindow) {
    HWND frame = top(WS_POPUP | WS_VISIBLE, RECT{0, 30, 200, 230});
    HWND panel = child(frame, 1, RECT{10, 10, 110, 110});
    HWND button = child(panel, 2, RECT{10, 10, 50, 50});
    HWND hidden = child(panel, 3, RECT{60, 10, 90, 40}, WS_CHILD);
    HWND disabled = child(panel, 4, RECT{60, 50, 90, 80}, WS_CHILD | WS_VISIBLE | WS_DISABLED);
    struct Case {
        POINT screen;
        HWND expected;
    };
    // On the screen the panel covers (10, 40) to (110, 140) and the button (20, 50) to (60, 90).
    // (75, 55) hits the hidden child and (75, 95) the disabled one, and both fall through to the
    // panel. The last two points are the frame's first and last pixels: right and bottom edges are
    // exclusive.
    const Case cases[] = {
        {{25, 55}, button},  {{15, 45}, panel},    {{75, 55}, panel}, {{75, 95}, panel},
        {{150, 150}, frame}, {{300, 10}, nullptr}, {{0, 30}, frame},  {{199, 229}, frame},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowFromPoint(c.screen), c.expected) << c.screen.x << "," << c.screen.y;
    // ChildWindowFromPoint looks one level down, hidden and disabled children included.
    EXPECT_EQ(ChildWindowFromPoint(panel, POINT{70, 20}), hidden);
    EXPECT_EQ(ChildWindowFromPoint(panel, POINT{70, 60}), disabled);
    // Inside the parent but on no child gives the parent itself; outside the parent gives null.
    EXPECT_EQ(ChildWindowFromPoint(panel, POINT{5, 5}), panel);
    EXPECT_EQ(ChildWindowFromPoint(panel, POINT{500, 5}), nullptr);
    // The button's corner is also at this point, but the search stops at the frame's direct child.
    EXPECT_EQ(ChildWindowFromPoint(frame, POINT{20, 20}), panel);
}

TEST(WindowMetrics, LengthsFollowTheScreen) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
    // These are the border and edge widths that the geometry checks above count on.
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
    EXPECT_EQ(GetSystemMetrics(9999), 0);
}

TEST(Cursors, ArrowAndWaitHaveNamesForTheDump) {
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_NE(arrow, wait);
    // Loading the same cursor again gives the same handle, so handles can be compared directly.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);
    // The current cursor outlives the test, so the previous one is kept and set again at the end.
    HCURSOR before = SetCursor(wait);
    EXPECT_EQ(port::user::cursorName(GetCursor()), "wait");
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(port::user::cursorName(GetCursor()), "arrow");
    EXPECT_EQ(port::user::cursorName(nullptr), "none");
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    SetCursor(before);
}

} // namespace
