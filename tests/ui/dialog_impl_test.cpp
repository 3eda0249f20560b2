// Dialog bases: a modeless child dialog from a template id with its map (results through DWLP_MSGRESULT, an
// unhandled WM_INITDIALOG keeping the handler's focus, the keyboard interface through IsDialogMessage), and
// a modal one whose loop ends with EndDialog while its owner is disabled.
#include "os/res/res.h"
#include "os/user/dialog.h"
#include "os/user/input.h"
#include "support/input_helpers.h"
#include "ui/app_module.h"
#include "ui/dialog_impl.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;

const HINSTANCE testModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x0D1A));

port::res::DialogItemTemplate control(int id, short y) {
    port::res::DialogItemTemplate i;
    i.className = std::u16string(u"UiDialogTestControl");
    i.id = id;
    i.style = WS_VISIBLE | WS_TABSTOP;
    i.x = 4;
    i.y = y;
    i.cx = 40;
    i.cy = 10;
    return i;
}

struct DialogBases : ::testing::Test {
    CAppModule module;
    void SetUp() override {
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = u"UiDialogTestControl";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        port::res::DialogTemplate view;
        view.style = WS_CHILD | WS_VISIBLE;
        view.cx = 156;
        view.cy = 129;
        view.pointSize = 8;
        view.faceName = u"MS Shell Dlg";
        view.items = {control(1, 4), control(2, 20), control(3, 36)};
        port::res::DialogTemplate box = view;
        box.style = WS_POPUP | WS_VISIBLE | DS_CENTER;
        box.title = u"About";
        port::res::ResourceTable table;
        table.dialogs.push_back({130, view});
        table.dialogs.push_back({100, box});
        ASSERT_TRUE(port::res::registerModule(testModule, table));
        ASSERT_TRUE(module.Init(testModule));
    }
    void TearDown() override {
        tess::test::pump();
        module.Term();
        (void)port::res::unregisterModule(testModule);
    }
};

struct View : CDialogImpl<View> {
    static constexpr UINT IDD = 130;
    int cancels = 0;
    LRESULT OnInit(HWND, LPARAM) {
        ::SetFocus(::GetDlgItem(m_hWnd, 2));
        SetMsgHandled(false); // the dialog's default initialisation follows, and leaves the focus
        return 0;
    }
    LRESULT OnQuery(UINT, WPARAM, LPARAM, bool&) { return 1234; }
    void OnCancel(UINT, int, HWND) { ++cancels; }
    using Map = MessageMap<View, OnMessage<WM_INITDIALOG, &View::OnInit>, OnMessage<WM_USER, &View::OnQuery>,
                           OnCommand<IDCANCEL, &View::OnCancel>>;
};

TEST_F(DialogBases, ModelessChildDialogFromItsTemplateId) {
    HWND frame = CreateWindowExW(0, u"UiDialogTestControl", u"frame", WS_POPUP | WS_VISIBLE, 0, 0, 240, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    View view;
    HWND d = view.Create(frame);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(view.m_hWnd, d);
    EXPECT_EQ(GetParent(d), frame);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 2));
    // Handled messages return their result through DWLP_MSGRESULT; unhandled ones the dialog's default.
    EXPECT_EQ(view.SendMessage(WM_USER), 1234);
    EXPECT_EQ(view.SendMessage(WM_USER + 10), 0);
    // The keyboard interface, as a view's PreTranslateMessage runs it: Tab moves on, Escape is Cancel.
    port::input::keyDown(VK_TAB);
    port::input::keyUp(VK_TAB);
    port::input::keyDown(VK_ESCAPE);
    port::input::keyUp(VK_ESCAPE);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        if (!view.IsDialogMessage(&m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 3));
    EXPECT_EQ(view.cancels, 1);
    // A second Create on a live dialog is refused.
    EXPECT_EQ(view.Create(frame), nullptr);
    DestroyWindow(frame);
    EXPECT_EQ(view.m_hWnd, nullptr);
}

struct Box : CDialogImpl<Box> {
    static constexpr UINT IDD = 100;
    HWND owner = nullptr;
    bool ownerEnabled = true;
    LRESULT OnInit(HWND, LPARAM) {
        SetTimer(1, 100);
        return TRUE;
    }
    void OnTimer(UINT_PTR) {
        KillTimer(1);
        ownerEnabled = ::IsWindowEnabled(owner);
        EndDialog(5);
    }
    using Map = MessageMap<Box, OnMessage<WM_INITDIALOG, &Box::OnInit>, OnMessage<WM_TIMER, &Box::OnTimer>>;
};

struct Missing : CDialogImpl<Missing> {
    static constexpr UINT IDD = 999;
    using Map = MessageMap<Missing>;
};

TEST_F(DialogBases, ModalDialogRunsUntilEndDialog) {
    HWND owner = CreateWindowExW(0, u"UiDialogTestControl", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 240, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(owner);
    Box box;
    box.owner = owner;
    EXPECT_EQ(box.DoModal(), 5); // owned by the active window
    EXPECT_FALSE(box.ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(box.m_hWnd, nullptr);

    Missing missing;
    EXPECT_EQ(missing.DoModal(owner), -1);
    EXPECT_EQ(missing.Create(owner), nullptr);
    DestroyWindow(owner);
}

} // namespace
