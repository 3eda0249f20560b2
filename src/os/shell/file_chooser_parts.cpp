#include "os/shell/file_chooser_parts.h"

#include "os/gdi/gdi.h"
#include "os/shell/menubar.h"
#include "os/user/user.h"

#include <algorithm>

namespace port::shell {

DWORD& chooserLastError() {
    thread_local DWORD error = 0;
    return error;
}

void drawChooserButton(HDC dc, const RECT& r, const WCHAR* text) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    RECT t = r;
    DrawTextW(dc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void runChooser(HWND hwnd, HWND focus, HWND owner, const std::function<bool()>& ended,
                const std::function<bool()>& takeAnswer, const std::function<void()>& cancel,
                const std::function<bool(const MSG&)>& intercept) {
    // An empty bar of its own, so that the disabled owner's bar is not in front and its soft keys do not
    // reach the owner while the chooser is up. It goes with the chooser's window.
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof(bar);
    bar.hwndParent = hwnd;
    bar.dwFlags = SHCMBF_EMPTYBAR;
    (void)SHCreateMenuBar(&bar);
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled)
        EnableWindow(owner, FALSE);
    SetForegroundWindow(hwnd);
    SetFocus(focus ? focus : hwnd);
    MSG msg{};
    while (!ended() && !takeAnswer()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The quit belongs to the caller's loop: it goes back in the queue for that loop to see.
            PostQuitMessage(static_cast<int>(msg.wParam));
            cancel();
            break;
        }
        if (got < 0) {
            cancel();
            break;
        }
        if (intercept && intercept(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (ownerEnabled)
        EnableWindow(owner, TRUE);
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    if (owner && IsWindow(owner))
        SetForegroundWindow(owner);
}

BOOL deliverChosenPath(LPOPENFILENAMEEX ofn, const std::u16string& path, std::size_t filter, DWORD& error) {
    const std::size_t need = path.size() + 1;
    if (need > ofn->nMaxFile || need > 0xFFFF) {
        ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<std::size_t>(need, 0xFFFF));
        error = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::copy(path.begin(), path.end(), ofn->lpstrFile);
    ofn->lpstrFile[path.size()] = u'\0';
    const std::size_t nameAt = path.find_last_of(u'\\') + 1;
    const std::size_t dot = path.find_last_of(u'.');
    ofn->nFileOffset = static_cast<WORD>(nameAt);
    ofn->nFileExtension =
        static_cast<WORD>(dot != std::u16string::npos && dot >= nameAt ? dot + 1 : path.size());
    ofn->nFilterIndex = static_cast<DWORD>(filter + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        const std::size_t n = std::min<std::size_t>(path.size() - nameAt, ofn->nMaxFileTitle - 1);
        std::copy_n(path.begin() + static_cast<std::ptrdiff_t>(nameAt), n, ofn->lpstrFileTitle);
        ofn->lpstrFileTitle[n] = u'\0';
    }
    error = 0;
    return TRUE;
}

} // namespace port::shell
