// Shared pieces of the standard controls: parent notifications, colour answers, fonts and line heights.
#include "os/comctl/control_support.h"

#include <algorithm>

namespace port::comctl {

// Stateless helpers that work on the window handle, text or device context passed in. Messages to
// the parent are sent, not posted, so the parent has handled them before the helper returns.
// Without a parent, notifications are skipped and colours fall back to the system's. Text copies
// are cut to fit and terminated.
DWORD styleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

// The parent gets the address of the caller's own header, so a larger record starting with it can
// carry answers back.
LRESULT notify(HWND hwnd, NMHDR& hdr, UINT code) {
    hdr.hwndFrom = hwnd;
    hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    hdr.code = code;
    HWND parent = GetParent(hwnd);
    if (!parent)
        return 0;
    return SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

int textWidth(HDC dc, const std::u16string& text) {
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

void copyText(const std::u16string& text, LPWSTR out, int capacity) {
    if (!out || capacity <= 0)
        return;
    // One unit is kept for the terminator: capacity 4 turns "abcdef" into "abc". The guard above
    // stops a capacity of 0 from becoming a huge unsigned count.
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(text.data(), n, out);
    out[n] = u'\0';
}

void notifyParent(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    const WORD id = static_cast<WORD>(GetDlgCtrlID(hwnd));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

// Default colours go into the device context before the parent is asked, so its handler can
// override them; a null answer selects the system brush.
HBRUSH controlColours(HWND hwnd, HDC hdc, UINT message, int textIndex, int backIndex) {
    SetTextColor(hdc, GetSysColor(textIndex));
    SetBkColor(hdc, GetSysColor(backIndex));
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(hwnd))
        brush = reinterpret_cast<HBRUSH>(
            SendMessageW(parent, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
    return brush ? brush : GetSysColorBrush(backIndex);
}

bool registerControlClass(const WCHAR* name, WNDPROC proc, port::user::DumpContent dump, UINT classStyle) {
    WNDCLASSW existing{};
    // An existing class counts as success, and the dump passed with it is then dropped.
    if (GetClassInfoW(nullptr, name, &existing))
        return true;
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS | classStyle;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = kStateBytes;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    if (!RegisterClassW(&wc))
        return false;
    port::user::registerDumpContent(name, std::move(dump));
    return true;
}

LRESULT copyForGetText(std::u16string_view text, WPARAM size, LPARAM buffer) {
    auto* out = reinterpret_cast<WCHAR*>(buffer);
    if (!out || size == 0)
        return 0;
    // Size counts the terminator but the result does not: size 4 with "abcdef" returns 3.
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return static_cast<LRESULT>(n);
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
    // The font must be deselected before the device context is released.
    if (old)
        SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return ok && tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 16;
}

} // namespace port::comctl
