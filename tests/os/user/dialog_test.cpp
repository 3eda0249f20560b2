// Dialogs from templates: creation in template order, dialog units, WM_INITDIALOG's focus rule, default
// processing, the keyboard interface, the modal loop and its owner, and bad handles.
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/res/res.h"
#include "os/user/dialog.h"
#include "os/user/input.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tess::test;
using port::res::DialogItemTemplate;
using port::res::DialogTemplate;

// Builds dialogs from in-memory templates and checks what the window system makes of them. Each
// dialog runs testProc, which logs command identifiers in g_commands and then asks g_proc, the
// behaviour a test plugs in. The controls share one recording class whose answer to WM_GETDLGCODE
// is set per window, so a test can make a plain control act as a button, a label or an edit field.
// Keys are injected at the input layer and pumped through IsDialogMessageW. Modal tests instead
// register a template under this module handle and let DialogBoxParamW run its own loop.
const HINSTANCE testModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0xD1A0));

// The dialog procedure of the test at hand; unset means "not handled".
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> g_proc;
// Low words of the WM_COMMAND parameters, in order of arrival.
std::vector<UINT> g_commands;

// The command is logged before g_proc is asked, so it is recorded even when the test's procedure
// handles it or none is set.
INT_PTR testProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND)
        g_commands.push_back(LOWORD(w));
    return g_proc ? g_proc(h, m, w, l) : FALSE;
}

// The state of one test: the recorder behind the control class, that class's name, and the windows
// TearDown has to destroy.
struct Dialogs : ::testing::Test {
    MessageRecorder controls;
    std::u16string cls;
    std::vector<HWND> made;

    void SetUp() override {
        g_proc = nullptr;
        g_commands.clear();
        // A control that answers WM_GETDLGCODE with what its user data holds.
        cls = controls.registerClass([](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_GETDLGCODE)
                return GetWindowLongPtrW(h, GWLP_USERDATA);
            return std::nullopt;
        });
    }
    void TearDown() override {
        // The test's procedure may capture its locals, which are gone by now.
        g_proc = nullptr;
        // A handle here may be null, from a creation that was meant to fail, or already destroyed
        // by the test, hence the check.
        for (HWND h : made)
            if (IsWindow(h))
                DestroyWindow(h);
        pump();
        (void)port::res::unregisterModule(testModule);
    }

    // Positions and sizes are dialog units, not pixels. WS_VISIBLE is always added, so a test that
    // needs a hidden control clears the bit in the finished template.
    DialogItemTemplate item(int id, DWORD style, short y = 0, std::u16string text = u"") {
        DialogItemTemplate i;
        i.className = cls;
        i.text = std::move(text);
        i.id = id;
        i.style = WS_VISIBLE | style;
        i.x = 4;
        i.y = y;
        i.cx = 40;
        i.cy = 10;
        return i;
    }
    DialogTemplate popup(std::vector<DialogItemTemplate> items, DWORD style = WS_POPUP | WS_VISIBLE) {
        DialogTemplate t;
        t.style = style;
        t.x = 10;
        t.y = 10;
        t.cx = 100;
        t.cy = 80;
        t.title = u"Dialog";
        t.pointSize = 8;
        t.faceName = u"MS Shell Dlg";
        t.items = std::move(items);
        return t;
    }
    // The module stays registered until TearDown, so one registration serves several dialogs of
    // the same test.
    void registerTemplate(WORD id, DialogTemplate t) {
        port::res::ResourceTable table;
        table.dialogs.push_back({id, std::move(t)});
        ASSERT_TRUE(port::res::registerModule(testModule, table));
    }
    // Goes straight from the template in memory, without a registered module. The result is noted
    // even when it is null.
    HWND create(const DialogTemplate& t, HWND parent = nullptr, LPARAM param = 0) {
        HWND d = CreateDialogIndirectParamW(testModule, &t, parent, testProc, param);
        made.push_back(d);
        return d;
    }
    // Runs the queue through the dialog's keyboard interface, as a view's message filter does.
    static void pumpDialog(HWND dialog) {
        // The null window filter takes messages for every window of the thread. One that the
        // dialog has consumed must not be dispatched as well, or the control would get a key that
        // had already moved the focus.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageW(dialog, &m)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
    }
    // The queue is pumped while the key, and Shift if asked for, is still down, because the
    // direction of Tab depends on the Shift state at that moment. The releases are pumped
    // separately and go to whatever has the focus by then.
    static void press(HWND dialog, UINT vk, bool shift = false) {
        if (shift)
            port::input::keyDown(VK_SHIFT);
        port::input::keyDown(vk);
        pumpDialog(dialog);
        port::input::keyUp(vk);
        if (shift)
            port::input::keyUp(VK_SHIFT);
        pumpDialog(dialog);
    }
};

TEST_F(Dialogs, ControlsInTemplateOrderWithIdsStylesTextsAndDialogUnits) {
    auto t = popup({item(101, WS_TABSTOP | WS_GROUP, 4, u"first"), item(102, WS_BORDER, 20, u"second")});
    t.items.push_back(item(-1, 0, 36));
    t.items.back().text = port::res::ResourceName(128); // an icon named by identifier
    HWND d = create(t);
    ASSERT_NE(d, nullptr);
    WCHAR name[16];
    GetClassNameW(d, name, 16);
    EXPECT_EQ(std::u16string(name), u"#32770");
    EXPECT_EQ(GetWindowLongW(d, GWL_STYLE) & WS_CHILD, 0);

    // The third control has the identifier -1, so the test walks the siblings instead; their order
    // must be the template's.
    HWND c1 = GetWindow(d, GW_CHILD);
    HWND c2 = GetWindow(c1, GW_HWNDNEXT);
    HWND c3 = GetWindow(c2, GW_HWNDNEXT);
    ASSERT_NE(c3, nullptr);
    EXPECT_EQ(GetDlgItem(d, 101), c1);
    EXPECT_EQ(GetDlgCtrlID(c2), 102);
    // The template never asked for WS_CHILD; creating the control adds it.
    EXPECT_EQ(GetWindowLongW(c1, GWL_STYLE) & (WS_CHILD | WS_TABSTOP | WS_GROUP | WS_VISIBLE),
              static_cast<LONG>(WS_CHILD | WS_TABSTOP | WS_GROUP | WS_VISIBLE));
    EXPECT_TRUE(GetWindowLongW(c2, GWL_STYLE) & WS_BORDER);
    WCHAR text[16];
    EXPECT_EQ(GetDlgItemTextW(d, 102, text, 16), 6u);
    EXPECT_EQ(std::u16string(text), u"second");
    // An identifier in place of a text is stored as two characters, the marker 0xFFFF and the
    // number 128, so the length is 2.
    EXPECT_EQ(GetWindowTextW(c3, text, 16), 2);
    EXPECT_EQ(text[0], char16_t(0xFFFF));
    EXPECT_EQ(text[1], char16_t(128));

    // Base units come from the template font as the platform measures them: the average width of the 52
    // letters, rounded, and the cell height.
    LOGFONTW lf{};
    HDC screen = GetDC(nullptr);
    // Eight points at 96 dpi give (768 + 36) / 72 = 11 pixels, where 36 rounds to nearest. The
    // minus sign asks for character height rather than cell height.
    lf.lfHeight = -((8 * GetDeviceCaps(screen, LOGPIXELSY) + 36) / 72);
    std::u16string(u"MS Shell Dlg").copy(lf.lfFaceName, 12);
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(screen, f);
    SIZE sz{};
    TEXTMETRICW tm{};
    GetTextExtentPoint32W(screen, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &sz);
    GetTextMetricsW(screen, &tm);
    // A font must not be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(screen, old);
    DeleteObject(f);
    ReleaseDC(nullptr, screen);
    // Dividing by 26 gives twice the average letter width, and adding 1 before halving rounds it.
    // A width of 338 gives 13, then 14 / 2 = 7.
    const int bx = (sz.cx / 26 + 1) / 2, by = tm.tmHeight;
    // The template rectangle of control 102 as edges: x 4, y 20, width 40, height 10. Horizontal
    // units are quarters of bx and vertical ones eighths of by, rounded to nearest. With bx = 6
    // and by = 13 the result would be 6, 33, 66, 49.
    RECT r{4, 20, 44, 30};
    ASSERT_TRUE(MapDialogRect(d, &r));
    EXPECT_EQ(r.left, (4 * bx + 2) / 4);
    EXPECT_EQ(r.top, (20 * by + 4) / 8);
    EXPECT_EQ(r.right, (44 * bx + 2) / 4);
    EXPECT_EQ(r.bottom, (30 * by + 4) / 8);
    // The control sits where its template rectangle maps to, and the client area has the template's size.
    RECT placed;
    GetWindowRect(c2, &placed);
    // GetWindowRect answers in screen coordinates, so the client origin is subtracted to compare
    // with the mapped rectangle.
    POINT origin{0, 0};
    ClientToScreen(d, &origin);
    EXPECT_EQ(placed.left - origin.x, r.left);
    EXPECT_EQ(placed.top - origin.y, r.top);
    EXPECT_EQ(placed.right - origin.x, r.right);
    RECT client;
    GetClientRect(d, &client);
    EXPECT_EQ(client.right, (100 * bx + 2) / 4);
    EXPECT_EQ(client.bottom, (80 * by + 4) / 8);
    // The dialog hands its font to every control and answers WM_GETFONT with it.
    EXPECT_NE(SendMessageW(d, WM_GETFONT, 0, 0), 0);
    EXPECT_EQ(controls.count(WM_SETFONT, c1), 1u);
}

TEST_F(Dialogs, ChildTemplateMakesAChildAndAnUnknownClassFailsTheWholeDialog) {
    HWND parent = CreateWindowExW(0, cls.c_str(), u"p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    made.push_back(parent);
    HWND child = create(popup({item(1, WS_TABSTOP)}, WS_CHILD | WS_VISIBLE), parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_TRUE(IsWindowVisible(child));

    // The dialog window already exists when its second control fails, so it has to be torn down
    // again; the count shows that this happens exactly once.
    int destroyed = 0;
    g_proc = [&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        destroyed += m == WM_DESTROY;
        return FALSE;
    };
    auto t = popup({item(1, WS_TABSTOP), item(2, 0)});
    t.items[1].className = std::u16string(u"NoSuchControlClass");
    // Cleared so that the error checked below can only come from this creation.
    SetLastError(0);
    EXPECT_EQ(create(t), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(Dialogs, InitDialogTrueFocusesTheFirstUsableTabStopFalseLeavesTheFocus) {
    // Controls 1 to 3 are each unusable for a different reason: no tab stop, disabled, hidden. The
    // focus has to land on 4.
    auto t = popup({item(1, 0), item(2, WS_TABSTOP | WS_DISABLED), item(3, WS_TABSTOP), item(4, WS_TABSTOP)});
    t.items[2].style &= ~WS_VISIBLE; // hidden: skipped too
    HWND seenW = nullptr;
    LPARAM seenL = 0;
    g_proc = [&](HWND, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
        if (m != WM_INITDIALOG)
            return FALSE;
        seenW = reinterpret_cast<HWND>(w);
        seenL = l;
        return TRUE;
    };
    HWND d = create(t, nullptr, 77);
    ASSERT_NE(d, nullptr);
    // The dialog passes the control it is about to focus as wParam, and the creation parameter as
    // lParam.
    EXPECT_EQ(seenW, GetDlgItem(d, 4));
    EXPECT_EQ(seenL, 77);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 4));

    // The first dialog is still alive and shares g_proc, so from here on this procedure answers
    // for it too.
    g_proc = [&](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG)
            SetFocus(GetDlgItem(h, 1)); // a control without a tab stop
        return FALSE;
    };
    HWND d2 = create(t);
    ASSERT_NE(d2, nullptr);
    pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(d2, 1));
}

TEST_F(Dialogs, TabAndShiftTabWrapOverUsableTabStops) {
    auto t = popup({item(1, WS_TABSTOP), item(2, 0), item(3, WS_TABSTOP | WS_DISABLED), item(4, WS_TABSTOP),
                    item(5, WS_TABSTOP)});
    // Index 4 is control 5, which leaves 1 and 4 as the usable stops.
    t.items[4].style &= ~WS_VISIBLE;
    g_proc = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; };
    HWND d = create(t);
    ASSERT_EQ(GetFocus(), GetDlgItem(d, 1));
    press(d, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 4));
    press(d, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 1)); // wrapped past the hidden last one
    press(d, VK_TAB, true);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 4));
    press(d, VK_TAB, true);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 1));

    // With no starting control the search begins at the first usable stop going forward and at the
    // last one going backward. Control 2 is no stop itself but still works as a starting point:
    // the search passes the disabled 3 and finds 4.
    EXPECT_EQ(GetNextDlgTabItem(d, nullptr, FALSE), GetDlgItem(d, 1));
    EXPECT_EQ(GetNextDlgTabItem(d, nullptr, TRUE), GetDlgItem(d, 4));
    EXPECT_EQ(GetNextDlgTabItem(d, GetDlgItem(d, 2), FALSE), GetDlgItem(d, 4));
}

TEST_F(Dialogs, ControlsThatAskForKeysKeepThem) {
    auto t = popup({item(1, WS_TABSTOP), item(2, WS_TABSTOP), item(3, WS_TABSTOP)});
    g_proc = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; };
    HWND d = create(t);
    HWND c1 = GetDlgItem(d, 1);
    // code is the control's answer to WM_GETDLGCODE, and keeps tells whether the key then reaches
    // the control or is used up by the dialog.
    struct Case {
        LRESULT code;
        UINT vk;
        bool keeps;
    };
    // A flag covers just its own keys: DLGC_WANTTAB does not keep an arrow, nor DLGC_WANTARROWS a
    // Tab. DLGC_WANTALLKEYS keeps all the keys tried here, while DLGC_WANTCHARS alone leaves Enter
    // to the dialog.
    const Case cases[] = {
        {DLGC_WANTTAB, VK_TAB, true},        {DLGC_WANTARROWS, VK_TAB, false},
        {DLGC_WANTARROWS, VK_DOWN, true},    {DLGC_WANTTAB, VK_DOWN, false},
        {DLGC_WANTALLKEYS, VK_RETURN, true}, {DLGC_WANTALLKEYS, VK_ESCAPE, true},
        {DLGC_WANTALLKEYS, VK_TAB, true},    {DLGC_WANTCHARS, VK_RETURN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " key " << c.vk);
        SetWindowLongPtrW(c1, GWLP_USERDATA, c.code);
        // The previous case may have moved the focus away. It is set before the records are
        // cleared, so only the key press is counted.
        SetFocus(c1);
        controls.clear();
        g_commands.clear();
        press(d, c.vk);
        EXPECT_EQ(controls.count(WM_KEYDOWN, c1), c.keeps ? 1u : 0u);
        if (c.keeps) {
            EXPECT_TRUE(g_commands.empty());
        }
        // Only Tab and Down can move the focus here, so the other keys are judged by the messages
        // and commands alone.
        if (c.vk == VK_TAB || c.vk == VK_DOWN) {
            EXPECT_EQ(GetFocus() == c1, c.keeps);
        }
    }
}

TEST_F(Dialogs, ArrowsMoveWithinTheGroupAndWrapThere) {
    // A group runs from one WS_GROUP control up to the next, here 1 to 4. Arrows do not need
    // WS_TABSTOP, which 2 and 4 lack.
    auto t = popup({item(1, WS_TABSTOP | WS_GROUP), item(2, 0), item(3, WS_DISABLED), item(4, 0),
                    item(5, WS_GROUP | WS_TABSTOP)});
    g_proc = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; };
    HWND d = create(t);
    ASSERT_EQ(GetFocus(), GetDlgItem(d, 1));
    press(d, VK_DOWN);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 2));
    press(d, VK_RIGHT);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 4)); // the disabled one is skipped
    press(d, VK_DOWN);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 1)); // wrapped inside the group, not into control 5
    press(d, VK_UP);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 4));
    EXPECT_EQ(GetNextDlgGroupItem(d, GetDlgItem(d, 5), FALSE), GetDlgItem(d, 5)); // a group of one
}

TEST_F(Dialogs, EnterAndEscapeAndCloseBecomeCommands) {
    auto t = popup({item(1, WS_TABSTOP), item(9, WS_TABSTOP)});
    g_proc = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; };
    HWND d = create(t);
    press(d, VK_RETURN);
    press(d, VK_ESCAPE);
    PostMessageW(d, WM_CLOSE, 0, 0);
    pumpDialog(d);
    // With no default button Enter falls back to IDOK, while Escape and WM_CLOSE both turn into
    // IDCANCEL.
    EXPECT_EQ(g_commands, (std::vector<UINT>{IDOK, IDCANCEL, IDCANCEL}));
    EXPECT_TRUE(IsWindow(d)); // WM_CLOSE of a dialog does not destroy it

    // A default button takes Enter; a focused control that is a default push button takes it first.
    g_commands.clear();
    EXPECT_EQ(SendMessageW(d, DM_GETDEFID, 0, 0), 0);
    SendMessageW(d, DM_SETDEFID, 9, 0);
    // The low word is the identifier, and DC_HASDEFID in the high word tells a real default from
    // the plain 0 above.
    EXPECT_EQ(SendMessageW(d, DM_GETDEFID, 0, 0), static_cast<LRESULT>(MAKELONG(9, DC_HASDEFID)));
    press(d, VK_RETURN);
    SetWindowLongPtrW(GetDlgItem(d, 1), GWLP_USERDATA, DLGC_DEFPUSHBUTTON | DLGC_BUTTON);
    SetFocus(GetDlgItem(d, 1));
    press(d, VK_RETURN);
    // Control 1 has the focus both times. Enter yields 9 until the control reports itself as a
    // default push button, and then its own identifier.
    EXPECT_EQ(g_commands, (std::vector<UINT>{9, 1}));
}

TEST_F(Dialogs, MnemonicsOfControlsThatDoNotWantCharacters) {
    auto t = popup({item(1, 0, 0, u"&Name:"), item(2, WS_TABSTOP), item(3, WS_TABSTOP, 0, u"Fi&nd")});
    g_proc = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; };
    HWND d = create(t);
    SetWindowLongPtrW(GetDlgItem(d, 1), GWLP_USERDATA, DLGC_STATIC);
    // Control 3 has the same mnemonic, yet with the focus on it the search goes on and wraps round
    // to the label. A static control cannot take the focus, so the next control gets it.
    SetFocus(GetDlgItem(d, 3));
    port::input::character(u'n'); // the label's mnemonic: the focus goes to the control after it
    pumpDialog(d);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 2));
    SetWindowLongPtrW(GetDlgItem(d, 2), GWLP_USERDATA, DLGC_WANTCHARS);
    controls.clear();
    port::input::character(u'n'); // a control that wants characters gets them
    pumpDialog(d);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 2));
    EXPECT_EQ(controls.count(WM_CHAR, GetDlgItem(d, 2)), 1u);
}

TEST_F(Dialogs, ProcedureResultsGoThroughMsgResult) {
    g_proc = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // For ordinary messages TRUE only means "handled"; the value SendMessageW returns is the
        // one stored under DWLP_MSGRESULT.
        if (m == WM_USER + 5) {
            SetWindowLongPtrW(h, DWLP_MSGRESULT, 1234);
            return TRUE;
        }
        if (m == WM_CTLCOLORDLG)
            return reinterpret_cast<INT_PTR>(GetStockObject(BLACK_BRUSH));
        return FALSE;
    };
    HWND d = create(popup({}));
    EXPECT_EQ(SendMessageW(d, WM_USER + 5, 0, 0), 1234);
    EXPECT_EQ(SendMessageW(d, WM_USER + 6, 0, 0), 0);
    // Colour messages return the procedure's answer itself, and erasing uses it.
    EXPECT_EQ(SendMessageW(d, WM_CTLCOLORDLG, 0, 0), reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH)));
    HDC dc = GetDC(d);
    // Painted white first, so that a black pixel afterwards proves the erase used the procedure's
    // brush.
    SetPixel(dc, 3, 3, RGB(255, 255, 255));
    EXPECT_EQ(SendMessageW(d, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 0, 0));
    ReleaseDC(d, dc);
}

TEST_F(Dialogs, ModalLoopDisablesTheOwnerUntilEndDialog) {
    registerTemplate(100, popup({item(1, WS_TABSTOP)}));
    HWND owner = CreateWindowExW(0, cls.c_str(), u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    made.push_back(owner);
    SetActiveWindow(owner);
    HWND ownerChild = CreateWindowExW(0, cls.c_str(), u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owner,
                                      nullptr, nullptr, nullptr);
    // Starts as true, so the false expected later proves that the timer ran while the owner was
    // disabled.
    bool ownerEnabledInside = true;
    HWND dialog = nullptr;
    g_proc = [&](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) {
            dialog = h;
            // The timer gives the modal loop something to wait for, and lets the test act from
            // inside that loop. It is killed on its first tick, so Escape is sent once.
            SetTimer(h, 1, 50, nullptr);
            return TRUE;
        }
        if (m == WM_TIMER) {
            KillTimer(h, 1);
            ownerEnabledInside = IsWindowEnabled(owner);
            // Escape goes through the loop's keyboard interface to IDCANCEL.
            port::input::keyDown(VK_ESCAPE);
            port::input::keyUp(VK_ESCAPE);
            return TRUE;
        }
        if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
            // The second argument becomes the result of DialogBoxParamW.
            EndDialog(h, 42);
            return TRUE;
        }
        return FALSE;
    };
    controls.clear();
    // A child owner stands for its top-level window.
    EXPECT_EQ(DialogBoxParamW(testModule, MAKEINTRESOURCEW(100), ownerChild, testProc, 0), 42);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_FALSE(IsWindow(dialog));
    // While the loop waits for the timer its queue is empty, and it tells the owner so.
    EXPECT_GE(controls.count(WM_ENTERIDLE, owner), 1u);

    // A quit message ends the loop and stays for the outer loop.
    g_proc = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG)
            PostQuitMessage(3);
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamW(testModule, MAKEINTRESOURCEW(100), owner, testProc, 0), 0);
    EXPECT_TRUE(IsWindowEnabled(owner));
    MSG m;
    // Takes the quit message out of the queue, so it does not outlive this check; 3 is the exit
    // code given to PostQuitMessage.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(Dialogs, AModalLoopThatNothingCanEverWakeEndsWithMinusOne) {
    // No timer, no other thread and no EndDialog: the device would wait for ever; the port gives up.
    registerTemplate(100, popup({item(1, WS_TABSTOP)}));
    HWND owner = CreateWindowExW(0, cls.c_str(), u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    made.push_back(owner);
    EXPECT_EQ(DialogBoxParamW(testModule, MAKEINTRESOURCEW(100), owner, testProc, 0), -1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The abandoned dialog has to be gone as well, not just the loop.
    EXPECT_EQ(FindWindowW(u"#32770", nullptr), nullptr);
}

TEST_F(Dialogs, BadHandlesAndMissingTemplatesFailAsThePlatform) {
    registerTemplate(100, popup({item(1, WS_TABSTOP)}));
    // Created and destroyed at once, to get a handle that was valid and no longer is.
    HWND stale =
        CreateWindowExW(0, cls.c_str(), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(stale);
    RECT r{1, 1, 1, 1};
    MSG msg{stale, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_EQ(GetDlgItem(stale, 1), nullptr);
    EXPECT_EQ(GetDlgCtrlID(stale), 0);
    EXPECT_FALSE(MapDialogRect(stale, &r));
    EXPECT_FALSE(EndDialog(stale, 1));
    EXPECT_FALSE(IsDialogMessageW(stale, &msg));
    EXPECT_EQ(GetNextDlgTabItem(stale, nullptr, FALSE), nullptr);
    EXPECT_EQ(SendDlgItemMessageW(stale, 1, WM_USER, 0, 0), 0);
    EXPECT_EQ(CreateDialogParamW(testModule, MAKEINTRESOURCEW(999), nullptr, testProc, 0), nullptr);
    // A missing template gives -1 from the modal call and null from the modeless one. Template 100
    // does exist, so the 0 on the next line is due to the dead owner.
    EXPECT_EQ(DialogBoxParamW(testModule, MAKEINTRESOURCEW(999), nullptr, testProc, 0), -1);
    EXPECT_EQ(DialogBoxParamW(testModule, MAKEINTRESOURCEW(100), stale, testProc, 0), 0);

    HWND d = create(popup({item(1, WS_TABSTOP)}));
    // Filled beforehand to show that a missing control empties the buffer rather than leaving it
    // alone.
    WCHAR text[8] = u"xx";
    EXPECT_EQ(GetDlgItemTextW(d, 55, text, 8), 0u);
    EXPECT_EQ(text[0], 0);
    // A plain window is not a dialog: no base units, and its messages are not the dialog's.
    EXPECT_FALSE(MapDialogRect(GetDlgItem(d, 1), &r));
    HWND other =
        CreateWindowExW(0, cls.c_str(), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    made.push_back(other);
    MSG foreign{other, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_FALSE(IsDialogMessageW(d, &foreign));
}

TEST_F(Dialogs, ItemNumbers) {
    HWND d = create(popup({item(1, 0)}));
    struct Case {
        const char16_t* text;
        BOOL isSigned;
        UINT value;
        BOOL ok;
    };
    // Surrounding blanks are accepted, but trailing letters and an empty text are not. 4294967295
    // is the largest unsigned value, so one more fails, and 2147483648 is one above the signed
    // maximum. A minus sign fails when the number is read as unsigned.
    const Case cases[] = {
        {u"42", FALSE, 42, TRUE},         {u"  -17 ", TRUE, static_cast<UINT>(-17), TRUE},
        {u"-17", FALSE, 0, FALSE},        {u"4294967295", FALSE, 4294967295u, TRUE},
        {u"4294967296", FALSE, 0, FALSE}, {u"2147483648", TRUE, 0, FALSE},
        {u"12abc", FALSE, 0, FALSE},      {u"", FALSE, 0, FALSE},
    };
    for (const Case& c : cases) {
        SetDlgItemTextW(d, 1, c.text);
        // 2 is neither TRUE nor FALSE, so the check also proves that the call wrote the flag.
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(d, 1, &ok, c.isSigned), c.value) << port::toUtf8(c.text);
        EXPECT_EQ(ok, c.ok) << port::toUtf8(c.text);
    }
    // The cast makes 4294967291 of -5; the signed flag makes the control show it as -5 again.
    ASSERT_TRUE(SetDlgItemInt(d, 1, static_cast<UINT>(-5), TRUE));
    WCHAR text[16];
    GetDlgItemTextW(d, 1, text, 16);
    EXPECT_EQ(std::u16string(text), u"-5");
    BOOL ok = TRUE;
    EXPECT_EQ(GetDlgItemInt(d, 77, &ok, FALSE), 0u);
    EXPECT_FALSE(ok);
}

} // namespace
