/*
 * Ties C++ dialog objects to the windows that the dialog manager makes for them. createDialog and
 * runDialog put the object in a per-thread slot while the system call runs; the first message to
 * reach dialogProc for an unbound window takes it from there and binds it. Later messages find the
 * object through its window, until WM_NCDESTROY ends the binding.
 */
#include "ui/dialog_impl.h"

#include "ui/binding.h"

#include "os/kernel/kernel.h"

namespace ui {
namespace {

thread_local CWindowImplRoot* t_creatingDialog = nullptr;

bool returnsDirectly(UINT msg) {
    return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC);
}

INT_PTR dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWindowImplRoot* object = detail::boundObject(hwnd);
    if (!object && t_creatingDialog) {
        object = t_creatingDialog;
        // Emptied at once, so that no other unbound dialog on this thread can claim the same
        // object.
        t_creatingDialog = nullptr;
        Binder::bind(*object, hwnd, nullptr, true);
    }
    if (!object)
        return FALSE;
    LRESULT result = 0;
    bool handled = object->ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
    if (msg == WM_NCDESTROY) {
        // The dialog manager's own clean-up still has to run.
        Binder::finish(*object, hwnd);
        return FALSE;
    }
    if (!handled)
        return FALSE;
    if (returnsDirectly(msg))
        return static_cast<INT_PTR>(result);
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

struct Creating {
    CWindowImplRoot* outer;
    explicit Creating(CWindowImplRoot* object) : outer(t_creatingDialog) { t_creatingDialog = object; }
    ~Creating() { t_creatingDialog = outer; }
};

} // namespace

namespace detail {

HWND createDialog(CWindowImplRoot* object, UINT templateId, HWND parent, LPARAM param) {
    if (object->m_hWnd) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return nullptr;
    }
    Creating scope(object);
    HWND hwnd =
        CreateDialogParamW(resourceInstance(), MAKEINTRESOURCEW(templateId), parent, dialogProc, param);
    if (!hwnd)
        object->m_hWnd = nullptr;
    return hwnd;
}

INT_PTR runDialog(CWindowImplRoot* object, UINT templateId, HWND owner, LPARAM param) {
    if (object->m_hWnd) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return -1;
    }
    Creating scope(object);
    INT_PTR result =
        DialogBoxParamW(resourceInstance(), MAKEINTRESOURCEW(templateId), owner, dialogProc, param);
    // DialogBoxParamW returns once the dialog is gone or could not be made; clearing the handle
    // lets the same object run again.
    object->m_hWnd = nullptr;
    return result;
}

} // namespace detail
} // namespace ui
