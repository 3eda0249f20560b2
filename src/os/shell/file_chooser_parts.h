// What the open-file and save-file choosers share: the look of their buttons, their modal run over a
// disabled owner, and the copy of the chosen path into the caller's OPENFILENAMEEX.
#pragma once

#include "os/shell/filedialog.h"
#include "os/user/messages.h"

#include <functional>
#include <string>

namespace port::shell {

void drawChooserButton(HDC dc, const RECT& r, const WCHAR* text);

// The calling thread's last chooser failure, which CommDlgExtendedError reports for both choosers.
DWORD& chooserLastError();

// Runs the chooser window `hwnd`, the focus on `focus` (the window itself when null), until `ended()` holds:
// an empty menu bar of its own in front and the owner disabled meanwhile, so that the owner's soft keys do
// not reach it. `takeAnswer` is asked before each message (a script's pending answer ends the chooser);
// `intercept` may take a message before it is dispatched (true: handled). A WM_QUIT ends the chooser through
// `cancel` and is posted again for the caller's loop. The window is destroyed at the end and the owner
// brought forward.
void runChooser(HWND hwnd, HWND focus, HWND owner, const std::function<bool()>& ended,
                const std::function<bool()>& takeAnswer, const std::function<void()>& cancel,
                const std::function<bool(const MSG&)>& intercept);

// Copies a chosen device path into the caller's buffers with the platform's rules: FNERR_BUFFERTOOSMALL
// (the length needed in the first unit of lpstrFile) when it does not fit, the title cut to nMaxFileTitle - 1
// units. Returns TRUE, or FALSE with the failure in `error`.
BOOL deliverChosenPath(LPOPENFILENAMEEX ofn, const std::u16string& path, std::size_t filter, DWORD& error);

} // namespace port::shell
