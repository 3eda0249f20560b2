// Dialogs of the class library: CDialogImpl<T> makes T's dialog from the template T::IDD in the module's
// resources, modeless (Create, as a child or pop-up as the template says) or modal (DoModal), and routes its
// messages through T's map. A handled message returns TRUE from the dialog procedure with its result in
// DWLP_MSGRESULT (WM_INITDIALOG and the WM_CTLCOLOR... messages return the result itself); an unhandled one
// returns FALSE, which leaves it to the dialog manager's default processing (DefDlgProcW). So WM_INITDIALOG
// left unhandled, or handled with the result FALSE, keeps the focus where the handler put it.
#pragma once

#include "os/user/dialog.h"
#include "ui/app_module.h"
#include "ui/window.h"

namespace ui {

namespace detail {
// The dialog procedure that binds `object` on the dialog's first message.
HWND createDialog(CWindowImplRoot* object, UINT templateId, HWND parent, LPARAM param);
INT_PTR runDialog(CWindowImplRoot* object, UINT templateId, HWND owner, LPARAM param);
} // namespace detail

class CDialogImplRoot : public CWindowImplRoot {
public:
    BOOL EndDialog(INT_PTR result) { return ::EndDialog(m_hWnd, result); }
    BOOL IsDialogMessage(MSG* msg) { return ::IsDialogMessageW(m_hWnd, msg); }
    BOOL MapDialogRect(LPRECT rect) const { return ::MapDialogRect(m_hWnd, rect); }
};

template <class T> class CDialogImpl : public CDialogImplRoot {
public:
    // Modeless; null when the template is missing or the dialog cannot be made.
    HWND Create(HWND parent, LPARAM param = 0) { return detail::createDialog(this, T::IDD, parent, param); }
    // Modal, owned by `owner` (the active window when null); the EndDialog result, or -1 when the dialog
    // cannot be made.
    INT_PTR DoModal(HWND owner = nullptr, LPARAM param = 0) {
        return detail::runDialog(this, T::IDD, owner ? owner : GetActiveWindow(), param);
    }

    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        return processMap(static_cast<T&>(*this), hwnd, msg, wParam, lParam, result);
    }
};

} // namespace ui
