/*
 * Draws a window as an underlined link and opens its target on a tap. A press takes the capture,
 * and a release inside the client area goes to Navigate, which calls the opener shared by the
 * whole process and marks the link visited on success. Painting gathers the font and colours on
 * demand: the underlined font is kept until WM_SETFONT arrives, the colours once the registry key
 * has been opened.
 */
#include "ui/hyperlink.h"

#include "os/services/registry.h"

#include <mutex>
#include <optional>

namespace ui {
namespace {

// Allocated on first use and never destroyed, as is the opener, so both outlive static objects
// that may still use them at exit.
std::mutex& openerMutex() {
    static auto* m = new std::mutex;
    return *m;
}

LinkOpener& opener() {
    static auto* o = new LinkOpener;
    return *o;
}

// "R,G,B" with each part 0-255 and blanks around the parts.
std::optional<COLORREF> parseColour(const std::u16string& text) {
    int parts[3];
    std::size_t i = 0;
    for (int p = 0; p < 3; ++p) {
        while (i < text.size() && text[i] == u' ')
            ++i;
        if (i >= text.size() || text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
        int v = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            v = v * 10 + (text[i] - u'0');
            // Tested after each digit, so v never passes 2559 (255 * 10 + 9) and a long run of
            // digits cannot overflow.
            if (v > 255)
                return std::nullopt;
        }
        while (i < text.size() && text[i] == u' ')
            ++i;
        if (p < 2) {
            if (i >= text.size() || text[i] != u',')
                return std::nullopt;
            ++i;
        }
        parts[p] = v;
    }
    // Refuses anything after the third part: "0, 128 ,255" passes, "1,2,3,4" fails here, and
    // "0,128" has already failed for want of its second comma.
    if (i != text.size())
        return std::nullopt;
    return RGB(static_cast<BYTE>(parts[0]), static_cast<BYTE>(parts[1]), static_cast<BYTE>(parts[2]));
}

std::optional<COLORREF> readColour(HKEY key, LPCWSTR name) {
    WCHAR buffer[64];
    // Offers 126 of the 128 bytes; a longer value makes the query fail and so counts as
    // unreadable.
    DWORD type = 0, size = sizeof buffer - sizeof(WCHAR);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    std::u16string text(buffer, size / sizeof(WCHAR));
    // The size may include the terminating null, which parseColour would refuse as trailing text.
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return parseColour(text);
}

} // namespace

void setLinkOpener(LinkOpener o) {
    std::lock_guard lock(openerMutex());
    opener() = std::move(o);
}

void CHyperLink::SetLabel(std::u16string label) {
    label_ = std::move(label);
    if (m_hWnd)
        Invalidate();
}

void CHyperLink::readColours() {
    if (coloursRead_)
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Internet Explorer\\Settings", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return; // not yet: the defaults hold until the registry can be read
    link_ = readColour(key, u"Anchor Color").value_or(defaultLinkColour);
    visitedColour_ = readColour(key, u"Anchor Color Visited").value_or(defaultVisitedLinkColour);
    RegCloseKey(key);
    // Set even when a value was missing or malformed, so a default chosen here stays for the life
    // of the object.
    coloursRead_ = true;
}

COLORREF CHyperLink::CurrentColour() {
    readColours();
    return visited_ ? visitedColour_ : link_;
}

bool CHyperLink::Navigate() {
    if (target_.empty())
        return false;
    // The opener is copied under the lock and called outside it, so it may take its time or call
    // setLinkOpener itself without a deadlock.
    LinkOpener o;
    {
        std::lock_guard lock(openerMutex());
        o = opener();
    }
    if (!o || !o(target_))
        return false;
    if (!visited_) {
        visited_ = true;
        if (m_hWnd)
            Invalidate();
    }
    return true;
}

// The base is the font from WM_SETFONT, else the parent's, else the system font. If no underlined
// copy can be made, the base itself is returned.
HFONT CHyperLink::linkFont() {
    HFONT base = baseFont_;
    if (!base)
        base = reinterpret_cast<HFONT>(::SendMessageW(GetParent(), WM_GETFONT, 0, 0));
    if (!base)
        base = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    LOGFONTW lf{};
    if (!underlined_.IsNull())
        return underlined_;
    if (GetObjectW(base, sizeof lf, &lf) != static_cast<int>(sizeof lf))
        return base;
    lf.lfUnderline = TRUE;
    underlined_.CreateFontIndirect(&lf);
    return underlined_.IsNull() ? base : static_cast<HFONT>(underlined_);
}

LRESULT CHyperLink::OnSetFont(UINT, WPARAM wParam, LPARAM, bool& handled) {
    baseFont_ = reinterpret_cast<HFONT>(wParam);
    underlined_.DeleteObject();
    handled = false; // the control underneath keeps its font too
    return 0;
}

LRESULT CHyperLink::OnPaint(UINT, WPARAM, LPARAM, bool&) {
    CPaintDC dc(m_hWnd);
    RECT r;
    GetClientRect(&r);
    auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(GetParent(), WM_CTLCOLORSTATIC,
                                                         reinterpret_cast<WPARAM>(dc.m_hDC),
                                                         reinterpret_cast<LPARAM>(m_hWnd)));
    dc.FillRect(r, brush ? brush : GetSysColorBrush(COLOR_STATIC));
    std::u16string text = label_.empty() ? GetWindowText() : label_;
    CSelectGuard font(dc, linkFont());
    // Mode and colour are set after WM_CTLCOLORSTATIC, because the parent's handler may change
    // both on this same DC.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(CurrentColour());
    dc.DrawText(text.c_str(), static_cast<int>(text.size()), &r,
                DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return 0;
}

LRESULT CHyperLink::OnLButtonDown(UINT, WPARAM, LPARAM, bool&) {
    pressed_ = true;
    ::SetCapture(m_hWnd);
    return 0;
}

LRESULT CHyperLink::OnLButtonUp(UINT, WPARAM, LPARAM lParam, bool&) {
    if (!pressed_)
        return 0;
    pressed_ = false;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    RECT r;
    GetClientRect(&r);
    // Under capture the release may lie left of or above the window, so the coordinates must be
    // read as signed; such a point opens nothing.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (PtInRect(&r, p))
        Navigate();
    return 0;
}

} // namespace ui
