// The dialog manager's record of each dialog window, shared by the dialog sources of this folder: the font
// and base units, the default button, the saved focus and the modal loop's end state.
#pragma once

#include "os/kernel/types.h"
#include "os/user/dialog.h"

#include <optional>

namespace port::user::dialogs {

struct DialogInfo {
    HFONT font = nullptr; // the template's font, owned by the dialog
    int baseX = 0;        // base units of the dialog font
    int baseY = 0;
    int defId = 0; // 0: found by asking the controls
    HWND savedFocus = nullptr;
    bool modal = false;
    bool ownerDisabled = false; // the modal loop disabled the owner and must enable it again
    bool ended = false;
    INT_PTR result = 0;
};

// A copy of the dialog's record, or nothing for a window that is not a dialog.
std::optional<DialogInfo> info(HWND dialog);
// Changes the record in place; false for a window that is not a dialog.
template <class Fn> bool update(HWND dialog, Fn&& fn);
bool updateWith(HWND dialog, void (*fn)(DialogInfo&, void*), void* context);

template <class Fn> bool update(HWND dialog, Fn&& fn) {
    return updateWith(
        dialog, [](DialogInfo& d, void* c) { (*static_cast<Fn*>(c))(d); }, &fn);
}

// Moves the focus to a control as the dialog manager does: an edit-like control (DLGC_HASSETSEL) gets its
// whole text selected.
void focusControl(HWND control);

// Creates the dialog; with `modal` the owner is disabled before the controls exist.
HWND create(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent, DLGPROC proc, LPARAM param,
            bool modal);

// The top-level window that owns what `hwnd` belongs to (itself when it is top-level).
HWND topLevel(HWND hwnd);

} // namespace port::user::dialogs
