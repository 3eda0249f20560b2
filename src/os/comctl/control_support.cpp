// Shared pieces of the standard controls: parent notifications, colour answers, fonts and line heights.
#include "os/comctl/control_support.h"

namespace port::comctl {

void notifyParent(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    const WORD id = static_cast<WORD>(GetDlgCtrlID(hwnd));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

HBRUSH controlColours(HWND hwnd, HDC hdc, UINT message, int textIndex, int backIndex) {
    SetTextColor(hdc, GetSysColor(textIndex));
    SetBkColor(hdc, GetSysColor(backIndex));
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(hwnd))
        brush = reinterpret_cast<HBRUSH>(
            SendMessageW(parent, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
    return brush ? brush : GetSysColorBrush(backIndex);
}

HFONT defaultControlFont() {
    return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

int lineHeightOf(HWND hwnd, HFONT font) {
    HDC dc = GetDC(hwnd);
    if (!dc)
        return 16;
    HGDIOBJ old = SelectObject(dc, font ? font : defaultControlFont());
    TEXTMETRICW tm{};
    const BOOL ok = GetTextMetricsW(dc, &tm);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return ok && tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 16;
}

} // namespace port::comctl
