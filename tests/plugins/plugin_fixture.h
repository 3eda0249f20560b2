// Views, a frame and resources for the plug-in framework's tests: a plain-window view and a dialog view that
// log what reaches their windows, and a frame that implements what the manager needs of the main frame.
#pragma once

#include "os/res/res.h"
#include "os/user/user.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "support/input_helpers.h"
#include "support/pane_frame.h"
#include "ui/app_module.h"
#include "ui/dialog_impl.h"
#include "ui/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plugins_test {

inline const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x91A6));
constexpr UINT kDialogTemplate = 4130;
constexpr UINT kMissingTemplate = 4999;
constexpr UINT kMenuBar = 4394;
constexpr UINT kMissingMenuBar = 4395;

// Two commands that the test frame keeps for itself: the views act on the second one themselves.
constexpr WORD kFrameCommand = 57665;
constexpr WORD kViewsOwnFrameCommand = 57664;

// What the view windows saw, in order: "create:NAME", "focus:NAME id=N visible=B", "show:NAME", "hide:NAME",
// and "layout" from the frame.
inline std::vector<std::string>& eventLog() {
    static std::vector<std::string> log;
    return log;
}

inline std::string narrow(LPCWSTR text) {
    std::string s;
    for (; text && *text; ++text)
        s.push_back(static_cast<char>(*text));
    return s;
}

// The message handling that both kinds of view share: every view logs the same events.
template <class T> struct ViewLogging {
    LRESULT OnCreateMsg(UINT, WPARAM, LPARAM, bool& handled) {
        eventLog().push_back("create:" + label());
        handled = false;
        return 0;
    }
    LRESULT OnFocusMsg(UINT, WPARAM, LPARAM, bool& handled) {
        HWND w = self().m_hWnd;
        eventLog().push_back("focus:" + label() + " id=" + std::to_string(GetWindowLongW(w, GWL_ID)) +
                             " visible=" + std::to_string(IsWindowVisible(w) ? 1 : 0));
        handled = false;
        return 0;
    }
    LRESULT OnShowMsg(UINT, WPARAM wParam, LPARAM, bool& handled) {
        eventLog().push_back((wParam ? "show:" : "hide:") + label());
        handled = false;
        return 0;
    }
    LRESULT OnOwnCommand(WORD, WORD id, HWND, bool&) {
        eventLog().push_back("command:" + label() + " " + std::to_string(id));
        return 0;
    }
    T& self() { return static_cast<T&>(*this); }
    std::string label() { return narrow(self().GetName()); }
};

template <class T>
using LoggingMap =
    ui::MessageMap<T, ui::OnMessage<WM_CREATE, &T::OnCreateMsg>,
                   ui::OnMessage<WM_INITDIALOG, &T::OnCreateMsg>, ui::OnMessage<WM_SETFOCUS, &T::OnFocusMsg>,
                   ui::OnMessage<WM_SHOWWINDOW, &T::OnShowMsg>,
                   ui::OnCommand<kViewsOwnFrameCommand, &T::OnOwnCommand>>;

class PlainView : public ui::CWindowImpl<PlainView>,
                  public plugins::PluginViewBase<PlainView>,
                  public ViewLogging<PlainView> {
public:
    static ui::WindowClassInfo GetWndClassInfo() {
        ui::WindowClassInfo info;
        info.name = u"PluginsTestPlain";
        return info;
    }
    PlainView(LPCWSTR name, LPCWSTR displayName = nullptr, bool withIcon = false) {
        SetName(name);
        SetDisplayName(displayName);
        if (withIcon)
            icon = CreateBitmap(32, 32, 1, 32, nullptr);
    }
    using Map = LoggingMap<PlainView>;
};

template <UINT Template>
class DialogViewT : public ui::CDialogImpl<DialogViewT<Template>>,
                    public plugins::PluginViewBase<DialogViewT<Template>>,
                    public ViewLogging<DialogViewT<Template>> {
public:
    static constexpr UINT IDD = Template;
    explicit DialogViewT(LPCWSTR name) { this->SetName(name); }
    using Map = LoggingMap<DialogViewT>;
};
using DialogView = DialogViewT<kDialogTemplate>;
using BrokenView = DialogViewT<kMissingTemplate>;

class TestFrame : public tess::test::PaneFrame<TestFrame> {
public:
    static ui::WindowClassInfo GetWndClassInfo() {
        ui::WindowClassInfo info;
        info.name = u"PluginsTestFrame";
        return info;
    }
    int layouts = 0;

    void UpdateLayout() override {
        ++layouts;
        eventLog().push_back("layout");
        PaneFrame::UpdateLayout();
    }
    bool KeepsCommand(UINT id) const override { return id == kFrameCommand || id == kViewsOwnFrameCommand; }
    LRESULT OnCommandMsg(UINT, WPARAM wParam, LPARAM, bool&) {
        eventLog().push_back("frame command " + std::to_string(LOWORD(wParam)));
        return 0;
    }
    using Map = ui::MessageMap<TestFrame, ui::OnMessage<WM_COMMAND, &TestFrame::OnCommandMsg>>;
};

// The module's resources, a shown frame, and the log cleared; windows go before the module.
struct PluginFramework : ::testing::Test {
    ui::CAppModule module;
    TestFrame frame;

    void SetUp() override;
    void TearDown() override;
};

} // namespace plugins_test
