#include "provisioning/provisioning_view.h"

#include "os/backend/screen.h"
#include "os/shell/menubar.h"
#include "os/user/menu.h"
#include "os/user/user.h"
#include "platform/image_loader.h"

namespace provisioning {

namespace {

// The margin of the label and the query box, in pixels of a 96-dpi screen.
constexpr int kMargin = 7;

// The menu of the bar's first button, "Options"; null when the bar has none.
HMENU optionsMenu(HWND bar) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_LPARAM | TBIF_BYINDEX;
    if (SendMessageW(bar, TB_GETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&info)) < 0)
        return nullptr;
    return reinterpret_cast<HMENU>(info.lParam);
}

// The child's rectangle in its parent's client coordinates.
RECT childRect(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&r), 2);
    return r;
}

} // namespace

ProvisioningView::ProvisioningView() {
    SetName(u"OmaProvisioning");
    SetDisplayName(u"OMA Provisioning");
    icon = ImageLoader::Instance().Load(MAKEINTRESOURCEW(resources::IDR_PNG_PROVISIONING));
}

LRESULT ProvisioningView::OnSetFocus(HWND) {
    buildViewMenu();
    // Handled: the dialog's own focus handling would move the focus to its first control.
    return 0;
}

// Every focus brings a bar fresh from its resource, so the "Options" menu holds only the template's
// "Option 1" and the entries below never pile up.
void ProvisioningView::buildViewMenu() {
    frameMenuBar = manager().SetFrameMenuBar(resources::IDR_MENUBAR);
    if (!frameMenuBar)
        return;
    HMENU options = optionsMenu(frameMenuBar);
    if (!IsMenu(options))
        return;

    // The platform has no replace: the template's first item goes and the new one takes its place.
    DeleteMenu(options, 0, MF_BYPOSITION);
    InsertMenuW(options, 0, MF_BYPOSITION | MF_STRING, resources::ID_MAP_NETWORKS, u"Map networks");

    HMENU modes = CreatePopupMenu();
    if (modes) {
        for (const ViewModeItem& item : kViewModeItems)
            AppendMenuW(modes, MF_STRING | (item.mode == viewMode ? MF_CHECKED : MF_UNCHECKED), item.command,
                        item.text);
        // A submenu that did not go in is nobody's: it is destroyed here.
        if (!InsertMenuW(options, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(modes),
                         u"View mode"))
            DestroyMenu(modes);
    }

    InsertMenuW(options, 2, MF_BYPOSITION | MF_STRING, resources::ID_EXPORT, u"Export");
}

LRESULT ProvisioningView::OnSize(UINT, SIZE size) {
    layout(size.cx, size.cy);
    SetMsgHandled(false);
    return 0;
}

void ProvisioningView::layout(int width, int height) {
    // The answer's controls fill the view below the query box; their tops stay where the template put them.
    for (int id : {resources::IDC_RESULT_TREE, resources::IDC_RESULT_TEXT}) {
        HWND control = ::GetDlgItem(m_hWnd, id);
        if (!control)
            continue;
        RECT r = childRect(m_hWnd, control);
        ::MoveWindow(control, 0, r.top, width, height - r.top, TRUE);
    }
    // The label and the box keep their tops and heights and stretch between the margins.
    const int margin = port::dpX(kMargin);
    for (int id : {resources::IDC_QUERY_LABEL, resources::IDC_QUERY_BOX}) {
        HWND control = ::GetDlgItem(m_hWnd, id);
        if (!control)
            continue;
        RECT r = childRect(m_hWnd, control);
        ::MoveWindow(control, margin, r.top, width - 2 * margin, r.bottom - r.top, TRUE);
    }
}

LRESULT ProvisioningView::OnCancel(UINT, int, HWND) {
    goHome();
    return 0;
}

} // namespace provisioning
