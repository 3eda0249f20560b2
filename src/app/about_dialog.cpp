/*
 * Sets up the About box in one handler and paints its title band in another. Initialisation takes
 * the link's address from the control's own text, then shifts the template's controls down before
 * asking the shell for the full-screen layout. Painting fills the strip that this shift leaves
 * free. Both get the strip's height from the same function, so the controls and the band cannot
 * disagree.
 */
#include "app/about_dialog.h"

#include "os/backend/screen.h"
#include "os/gdi/gdi.h"
#include "os/shell/menubar.h"
#include "os/shell/shell_dialog.h"
#include "os/user/user.h"
#include "ui/app_module.h"
#include "ui/dc.h"

#include <vector>

namespace app {

namespace {

constexpr int kBandHeight96 = 24;
constexpr int kCaptionIndent96 = 8;
constexpr int kCaptionMax = 47;
// Counts the terminator, so at most 1023 characters of the address are read; the caption limit
// above leaves its terminator out.
constexpr int kLinkTextMax = 1024;
constexpr int kBaseDpi = 96;

} // namespace

int AboutDialog::BandHeight() {
    return port::dpY(kBandHeight96);
}

LRESULT AboutDialog::OnInitDialog(HWND, LPARAM) {
    HWND linkWindow = ::GetDlgItem(m_hWnd, resources::IDC_WEB_LINK);
    WCHAR address[kLinkTextMax] = {};
    if (linkWindow) {
        ::GetWindowTextW(linkWindow, address, kLinkTextMax);
        (void)link.SubclassWindow(linkWindow);
    }

    SHMENUBARINFO bar{};
    bar.cbSize = sizeof(bar);
    bar.hwndParent = m_hWnd;
    bar.dwFlags = SHCMBF_EMPTYBAR;
    bar.hInstRes = ui::resourceInstance();
    if (SHCreateMenuBar(&bar))
        menuBar = bar.hwndMB;

    link.SetHyperLink(address);

    // The band is painted over the top of the client area, so everything the template places moves below it.
    std::vector<HWND> children;
    // The handles are gathered first, so the walk along the siblings is over before any window
    // moves.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    const int band = BandHeight();
    for (HWND child : children) {
        // The rectangle arrives in screen coordinates, but a child is positioned in its parent's
        // client coordinates. With a 24-pixel band, a control at client top 10 moves to 34.
        RECT rect{};
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&rect), 2);
        ::SetWindowPos(child, nullptr, rect.left, rect.top + band, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    SHINITDLGINFO fullScreen{};
    fullScreen.dwMask = SHIDIM_FLAGS;
    fullScreen.hDlg = m_hWnd;
    fullScreen.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    (void)SHInitDialog(&fullScreen);

    // Marked as not handled so that the dialog's default initialisation still runs.
    SetMsgHandled(false);
    return 0;
}

LRESULT AboutDialog::OnPaint(HDC) {
    ui::CPaintDC dc(m_hWnd);
    if (dc.m_hDC)
        paintBand(dc.m_hDC);
    return 0;
}

void AboutDialog::paintBand(HDC dc) {
    const int band = BandHeight();
    RECT rect{0, 0, GetSystemMetrics(SM_CXSCREEN), band};
    HBRUSH fill = CreateSolidBrush(GetSysColor(COLOR_3DHIGHLIGHT));
    FillRect(dc, &rect, fill);
    DeleteObject(fill);

    // Made at the first paint and kept for later ones. If creation fails, the caption is drawn in
    // the font already in the device context, and the next paint tries again.
    if (!bandFont.m_hObject) {
        LOGFONTW font{};
        if (GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(font), &font)) {
            font.lfWeight = FW_BOLD;
            bandFont.CreateFontIndirect(&font);
        }
    }
    WCHAR caption[kCaptionMax + 1] = {};
    ::GetWindowTextW(m_hWnd, caption, kCaptionMax + 1);
    HGDIOBJ previousFont = bandFont.m_hObject ? SelectObject(dc, bandFont.m_hObject) : nullptr;
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    RECT text = rect;
    text.left = port::dpX(kCaptionIndent96);
    DrawTextW(dc, caption, -1, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (previousFont)
        SelectObject(dc, previousFont);

    // The line lies inside the band's bottom edge: one pixel thick below 192 dpi, two from there
    // on.
    const int thickness = port::Screen::get().dpiY() >= 2 * kBaseDpi ? 2 : 1;
    RECT line{0, band - thickness, rect.right, band};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &line, black);
    DeleteObject(black);
}

LRESULT AboutDialog::OnDone(UINT, int, HWND) {
    EndDialog(IDOK);
    return 0;
}

LRESULT AboutDialog::OnCancel(UINT, int, HWND) {
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT AboutDialog::OnSettingChange(UINT, WPARAM wParam, LPARAM lParam, bool& handled) {
    // A change of the input panel resizes the dialog to the part of the screen left visible.
    (void)SHHandleWMSettingChange(m_hWnd, wParam, lParam, nullptr);
    handled = false;
    return 0;
}

} // namespace app
