// Modal dialogs: DialogBoxParamW, DialogBoxIndirectParamW and their loop (WM_ENTERIDLE to the owner when the
// queue runs dry, IsDialogMessageW for every message, a quit message put back for the outer loop), and
// EndDialog (owner enabled again, the dialog hidden and the owner activated).
//
// A GetMessageW failure inside the loop (on the port: no timer and no other thread left that could ever
// wake the wait) ends the dialog with -1, where the device would hang.
#include "os/kernel/kernel.h"
#include "os/res/res.h"
#include "os/user/dialog.h"
#include "os/user/dialog_state.h"
#include "os/user/user.h"

using namespace port::user;

namespace {

INT_PTR runModal(HINSTANCE instance, LPCDLGTEMPLATEW t, HWND owner, DLGPROC proc, LPARAM param) {
    if (owner && !IsWindow(owner))
        return 0;
    owner = dialogs::topLevel(owner);
    HWND dialog = dialogs::create(instance, t, owner, proc, param, true);
    if (!dialog)
        return -1;
    auto ended = [&] {
        auto d = dialogs::info(dialog);
        return !d || d->ended;
    };
    if (!ended() && !IsWindowVisible(dialog))
        ShowWindow(dialog, SW_SHOWNORMAL);

    bool failed = false;
    MSG msg{};
    while (!ended()) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (owner && IsWindow(owner))
                SendMessageW(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
            if (ended())
                break;
            BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == -1) {
                failed = true;
                break;
            }
            if (got == 0) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
        } else if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!IsWindow(dialog))
            return 0;
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (!IsWindow(dialog))
        return 0;
    auto d = dialogs::info(dialog);
    INT_PTR result = failed ? -1 : (d && d->ended ? d->result : 0);
    if (d && !d->ended)
        EndDialog(dialog, result);
    DestroyWindow(dialog);
    return result;
}

} // namespace

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW t, HWND owner, DLGPROC proc,
                                LPARAM param) {
    return runModal(instance, t, owner, proc, param);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    auto t = port::res::findDialog(instance, name);
    if (!t)
        return -1;
    return runModal(instance, t.get(), owner, proc, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    bool enableOwner = false;
    if (!dialogs::update(dialog, [&](dialogs::DialogInfo& d) {
            d.result = result;
            d.ended = true;
            enableOwner = d.ownerDisabled;
            d.ownerDisabled = false;
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (enableOwner && owner)
        EnableWindow(owner, TRUE);
    const bool wasActive = GetActiveWindow() == dialog;
    ShowWindow(dialog, SW_HIDE);
    if (wasActive && owner && IsWindow(owner))
        SetActiveWindow(owner);
    // Wakes the modal loop if it is waiting.
    PostMessageW(dialog, WM_NULL, 0, 0);
    return TRUE;
}
