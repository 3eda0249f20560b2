// MainFrame: the program's only top-level window. Its whole client area is lent to the active plug-in view's
// window (the client pane); it is the first receiver of every command, keeps Exit, New, Full screen and About
// for itself and posts every other command, unchanged, to the active view's window; and it is the message
// loop's only filter: the accelerators first, then Escape as the title bar's X, then the active view.
#pragma once

#include "os/kernel/types.h"
#include "os/shell/shell_dialog.h"
#include "plugins/plugin_frame.h"
#include "plugins/plugin_manager.h"
#include "resources/resource_ids.h"
#include "ui/frame_window.h"
#include "ui/message_loop.h"
#include "ui/message_map.h"

namespace app {

namespace detail {
constexpr WORD cmd(UINT id) {
    return static_cast<WORD>(id);
}
} // namespace detail

// The settings key under HKEY_CURRENT_USER and the value read from it at start.
inline constexpr const WCHAR* kSettingsKey = u"Software\\WTL\\Tessarine";
inline constexpr const WCHAR* kFullScreenValue = u"Full";

class MainFrame : public ui::CFrameWindowImpl<MainFrame>,
                  public ui::CIdleHandler,
                  public plugins::IPluginFrame {
public:
    // The frame binds `manager` at creation; null binds the process's manager (PluginManager::Instance(),
    // whose first use constructs the views).
    explicit MainFrame(plugins::PluginManager* manager = nullptr) : manager_(manager) {}
    ~MainFrame() override;

    // The class is named by string 128, which the single-instance search looks for.
    static ui::WindowClassInfo GetWndClassInfo();

    // Creates the window with its class, title and style, then loads accelerator table 128; null on failure.
    HWND CreateFrame();

    // The accelerators first, then Escape (the title bar's X in every view, unless the control with the focus
    // wants the key), then the active view's own look at the message.
    BOOL PreTranslateMessage(MSG* msg) override;
    // Nothing to do when the loop idles.
    BOOL OnIdle() override;

    // What the plug-in manager switches.
    HWND GetFrameWindow() const override { return m_hWnd; }
    HWND& ClientWindow() override { return m_hWndClient; }
    plugins::IPluginView*& ActiveView() override { return activeView_; }
    HWND& MenuBar() override { return menuBar_; }
    void UpdateLayout() override { CFrameWindowImpl<MainFrame>::UpdateLayout(); }
    // Exit, New, Full screen and About.
    bool KeepsCommand(UINT id) const override;

    LRESULT OnCreate(LPCREATESTRUCTW create);
    LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnActivate(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnSettingChange(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnHibernate(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnCopyData(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnExit(WORD code, WORD id, HWND control, bool& handled);
    LRESULT OnKeptCommand(WORD code, WORD id, HWND control, bool& handled);
    LRESULT OnAbout(WORD code, WORD id, HWND control, bool& handled);
    LRESULT OnForwardCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

    using Map =
        ui::MessageMap<MainFrame, ui::OnMessage<WM_CREATE, &MainFrame::OnCreate>,
                       ui::OnMessage<WM_DESTROY, &MainFrame::OnDestroy>,
                       ui::OnMessage<WM_ACTIVATE, &MainFrame::OnActivate>,
                       ui::OnMessage<WM_SETTINGCHANGE, &MainFrame::OnSettingChange>,
                       ui::OnMessage<WM_HIBERNATE, &MainFrame::OnHibernate>,
                       ui::OnMessage<WM_COPYDATA, &MainFrame::OnCopyData>,
                       ui::OnCommand<detail::cmd(resources::ID_APP_EXIT), &MainFrame::OnExit>,
                       ui::OnCommand<detail::cmd(resources::ID_FILE_NEW), &MainFrame::OnKeptCommand>,
                       ui::OnCommand<detail::cmd(resources::ID_VIEW_FULLSCREEN), &MainFrame::OnKeptCommand>,
                       ui::OnCommand<detail::cmd(resources::ID_APP_ABOUT), &MainFrame::OnAbout>,
                       ui::OnMessage<WM_COMMAND, &MainFrame::OnForwardCommand>,
                       ui::ChainBase<ui::CFrameWindowImpl<MainFrame>>>;

private:
    // Fits the frame's bottom edge to the top of its menu bar (or the bar's bottom while the bar is hidden).
    void fitToMenuBar();
    // Escape pressed in the active view, which no control there wants for itself.
    bool isCancelKey(const MSG* msg) const;
    void leaveMessageLoop();

    plugins::PluginManager* manager_ = nullptr;
    HWND menuBar_ = nullptr;
    plugins::IPluginView* activeView_ = nullptr;
    SHACTIVATEINFO activateInfo_{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};
    ui::CMessageLoop* loop_ = nullptr;
};

} // namespace app
