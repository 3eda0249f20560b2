// MainFrame's creation, routing and filtering. Implemented: the class and window from string 128 and icon
// 128; WM_CREATE (settings key, menu bar 59394, the plug-in manager bound and the home view activated, the
// Cancel button, the loop's filter and idle handler); WM_COMMAND kept or posted on; WM_ACTIVATE,
// WM_SETTINGCHANGE, WM_HIBERNATE, WM_COPYDATA; WM_SIZE, WM_ERASEBKGND, WM_SETFOCUS and WM_DESTROY through the
// frame base.
#include "app/main_frame.h"

#include "app/about_dialog.h"
#include "os/gdi/gdi.h"
#include "os/services/registry.h"
#include "os/shell/chrome.h"
#include "os/shell/menubar.h"
#include "os/user/resources.h"
#include "os/user/user.h"
#include "platform/cvo_registry.h"
#include "ui/app_module.h"

namespace app {

namespace {

// The program's name, at most 255 characters of it.
std::u16string programName() {
    WCHAR buffer[256] = {};
    int n = LoadStringW(ui::resourceInstance(), resources::IDR_MAINFRAME, buffer, 256);
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

} // namespace

MainFrame::~MainFrame() {
    leaveMessageLoop();
}

ui::WindowClassInfo MainFrame::GetWndClassInfo() {
    ui::WindowClassInfo info;
    info.name = programName();
    info.style = 0;
    info.background = GetSysColorBrush(COLOR_WINDOW);
    info.cursor = LoadCursorW(nullptr, IDC_ARROW);
    // The shared icon: the class is registered once, and every later look-up must not leave a copy behind.
    info.icon = static_cast<HICON>(LoadImageW(
        ui::resourceInstance(), MAKEINTRESOURCEW(resources::IDR_MAINFRAME), IMAGE_ICON, 32, 32, LR_SHARED));
    return info;
}

HWND MainFrame::CreateFrame() {
    if (m_hWnd)
        return nullptr;
    RECT rect{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    std::u16string title = programName();
    return CreateEx(nullptr, rect, title.c_str(), WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                    resources::IDR_MAINFRAME);
}

BOOL MainFrame::PreTranslateMessage(MSG* msg) {
    if (CFrameWindowImpl<MainFrame>::PreTranslateMessage(msg))
        return TRUE;
    if (isCancelKey(msg)) {
        // What the title bar's X sends: the view goes back to the home screen, the home view ends the
        // program.
        PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return TRUE;
    }
    return activeView_ && activeView_->PreTranslateMessage(msg) ? TRUE : FALSE;
}

bool MainFrame::isCancelKey(const MSG* msg) const {
    if (!msg || msg->message != WM_KEYDOWN || msg->wParam != VK_ESCAPE || !m_hWndClient)
        return false;
    if (msg->hwnd != m_hWndClient && !::IsChild(m_hWndClient, msg->hwnd))
        return false;
    // A control that takes every key (an edit box in place, an open drop-down list) has Escape for itself.
    const LRESULT code = ::SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    return !(code & (DLGC_WANTMESSAGE | DLGC_WANTALLKEYS));
}

bool MainFrame::KeepsCommand(UINT id) const {
    return id == resources::ID_APP_EXIT || id == resources::ID_FILE_NEW ||
           id == resources::ID_VIEW_FULLSCREEN || id == resources::ID_APP_ABOUT;
}

BOOL MainFrame::OnIdle() {
    return FALSE;
}

LRESULT MainFrame::OnCreate(LPCREATESTRUCTW) {
    // The key is made on the first start even though nothing writes to it; a key that cannot be opened
    // reads as an absent value.
    CVORegistry settings(HKEY_CURRENT_USER, kSettingsKey, true);
    BYTE full = 0;
    DWORD size = sizeof full;
    if (!settings.ReadBinary(kFullScreenValue, &full, &size))
        full = 0;
    if (full)
        PostMessage(WM_COMMAND, MAKEWPARAM(resources::ID_VIEW_FULLSCREEN, 0), 0);

    SHMENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    bar.hwndParent = m_hWnd;
    bar.dwFlags = 0;
    bar.nToolBarId = resources::IDR_MENUBAR;
    bar.hInstRes = ui::resourceInstance();
    if (SHCreateMenuBar(&bar))
        menuBar_ = bar.hwndMB;
    fitToMenuBar();

    plugins::PluginManager& manager = manager_ ? *manager_ : plugins::PluginManager::Instance();
    manager_ = &manager;
    manager.Init(this);
    manager.ActivatePlugin(plugins::kHomeViewName);

    SHDoneButton(m_hWnd, SHDB_SHOWCANCEL);

    if (ui::CAppModule* module = ui::currentModule()) {
        loop_ = module->GetMessageLoop();
        if (loop_) {
            loop_->AddMessageFilter(this);
            loop_->AddIdleHandler(this);
        }
    }
    settings.Close();
    return 0;
}

void MainFrame::fitToMenuBar() {
    if (!menuBar_)
        return;
    RECT frame{};
    RECT bar{};
    if (!GetWindowRect(&frame) || !::GetWindowRect(menuBar_, &bar))
        return;
    int bottom = ::IsWindowVisible(menuBar_) ? bar.top : bar.bottom;
    SetWindowPos(nullptr, 0, 0, frame.right - frame.left, bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
}

void MainFrame::leaveMessageLoop() {
    if (!loop_)
        return;
    loop_->RemoveMessageFilter(this);
    loop_->RemoveIdleHandler(this);
    loop_ = nullptr;
}

LRESULT MainFrame::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
    // The loop must not call a frame whose window is gone; the base then posts the quit message.
    leaveMessageLoop();
    handled = false;
    return 0;
}

LRESULT MainFrame::OnActivate(UINT, WPARAM wParam, LPARAM lParam, bool& handled) {
    SHHandleWMActivate(m_hWnd, wParam, lParam, &activateInfo_, 0);
    handled = false;
    return 0;
}

LRESULT MainFrame::OnSettingChange(UINT, WPARAM wParam, LPARAM lParam, bool&) {
    SHHandleWMSettingChange(m_hWnd, wParam, lParam, &activateInfo_);
    return 0;
}

LRESULT MainFrame::OnHibernate(UINT, WPARAM, LPARAM, bool&) {
    return 0;
}

// A second copy's command line: the program takes no arguments while it runs, so the data is not read.
LRESULT MainFrame::OnCopyData(UINT, WPARAM, LPARAM, bool&) {
    return 0;
}

LRESULT MainFrame::OnExit(WORD, WORD, HWND, bool&) {
    PostMessage(WM_CLOSE);
    return 0;
}

// New and Full screen are accepted so that they never reach a view, and have no effect.
LRESULT MainFrame::OnKeptCommand(WORD, WORD, HWND, bool&) {
    return 0;
}

LRESULT MainFrame::OnAbout(WORD, WORD, HWND, bool&) {
    AboutDialog about;
    about.DoModal(::GetActiveWindow());
    return 0;
}

// Posted, not sent: the frame's handling returns before the view acts, so a view that changes the active
// view or closes the frame never does it inside the frame's own dispatch.
LRESULT MainFrame::OnForwardCommand(UINT, WPARAM wParam, LPARAM lParam, bool&) {
    HWND view = activeView_ ? activeView_->GetViewWindow() : nullptr;
    if (view)
        ::PostMessageW(view, WM_COMMAND, wParam, lParam);
    return 0;
}

} // namespace app
