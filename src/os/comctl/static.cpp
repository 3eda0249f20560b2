// The static control: a text or an icon on the parent's background.
//
// Messages: WM_NCCREATE (state; an SS_ICON control loads the icon that its text names: "#128", an ordinal in
// the template form 0xFFFF n, or a resource name), WM_NCDESTROY, WM_PAINT, WM_ERASEBKGND, WM_SETTEXT
// (redraws), WM_SETFONT, WM_GETFONT, WM_ENABLE, WM_LBUTTONDOWN and WM_LBUTTONUP (STN_CLICKED with
// SS_NOTIFY), STM_SETICON, STM_GETICON, STM_SETIMAGE, STM_GETIMAGE. Styles: SS_LEFT, SS_CENTER, SS_RIGHT,
// SS_LEFTNOWORDWRAP, SS_NOPREFIX, SS_ICON, SS_CENTERIMAGE, SS_NOTIFY.
#include "os/comctl/static.h"
#include "os/comctl/control_support.h"
#include "os/gdi/gdi.h"
#include "os/user/describe.h"
#include "os/user/resources.h"
#include "os/user/user.h"

#include <string>

namespace port::comctl {

namespace {

// Shows either wrapped text or an icon, and reports taps to its parent. The state made in
// WM_NCCREATE holds the font, the icon and whether a press is under way; the text itself stays
// with the window and is read again at each painting. Messages arrive in StaticControl::handle(),
// which changes the state and invalidates the window, leaving the drawing to onPaint(). Icons come
// from the creation text or from the STM_ messages, and fitToIcon() sizes the window to them.
struct StaticState {
    HFONT font = nullptr;
    HICON icon = nullptr;
    bool pressed = false;
};

bool isIcon(HWND hwnd) {
    return (styleOf(hwnd) & SS_TYPEMASK) == SS_ICON;
}

// The icon resource that an SS_ICON control's creation text names.
HICON iconNamed(HINSTANCE instance, LPCWSTR name) {
    if (!name)
        return nullptr;
    // Must precede any read through name: an ordinal made by MAKEINTRESOURCEW is a small number in
    // pointer form, not an address.
    if (IS_INTRESOURCE(name))
        return LoadIconW(instance, name);
    if (name[0] == 0xFFFF)
        return LoadIconW(instance, MAKEINTRESOURCEW(name[1]));
    if (name[0] == u'#') {
        unsigned id = 0;
        // The bound on id ends the loop before it can overflow: "#128" runs 1, 12, 128, while
        // "#70000" stops at 70000 and is refused below. Reading also ends at the first non-digit,
        // so "#12a" means 12.
        for (const WCHAR* p = name + 1; *p >= u'0' && *p <= u'9' && id <= 0xFFFF; ++p)
            id = id * 10 + static_cast<unsigned>(*p - u'0');
        return id && id <= 0xFFFF ? LoadIconW(instance, MAKEINTRESOURCEW(id)) : nullptr;
    }
    return name[0] ? LoadIconW(instance, name) : nullptr;
}

// Without SS_CENTERIMAGE the control takes the size of its icon, as the platform's does.
void fitToIcon(HWND hwnd, HICON icon) {
    if (!icon || (styleOf(hwnd) & SS_CENTERIMAGE))
        return;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return;
    BITMAP bm{};
    // A monochrome icon has no colour bitmap; its mask then stacks two halves, so a 32 by 32 icon
    // measures 32 by 64 and the height is halved.
    HBITMAP measured = info.hbmColor ? info.hbmColor : info.hbmMask;
    if (measured && GetObjectW(measured, sizeof bm, &bm)) {
        const int height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
        SetWindowPos(hwnd, nullptr, 0, 0, bm.bmWidth, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // GetIconInfo hands out bitmaps that the caller owns; leaving them would leak GDI objects at
    // each call.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
}

std::u16string textOf(HWND hwnd) {
    // One extra character makes room for the terminator that GetWindowTextW writes; the resize
    // then cuts the string to the length really copied.
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Runs for WM_NCCREATE, where a result of FALSE would stop the creation. The state is stored
// first, so later messages can find it.
LRESULT onCreate(HWND hwnd, const CREATESTRUCTW* cs) {
    auto* s = new StaticState;
    SetWindowLongPtrW(hwnd, kStateSlot, reinterpret_cast<LONG_PTR>(s));
    if ((static_cast<DWORD>(cs->style) & SS_TYPEMASK) == SS_ICON) {
        // The icon's name is not the control's text.
        s->icon = iconNamed(cs->hInstance, cs->lpszName);
        // Returning without DefWindowProcW keeps the icon's name from being stored as window text;
        // text controls take the call below, which stores theirs.
        return TRUE;
    }
    return DefWindowProcW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(cs));
}

// Fills the whole client area before drawing, so old text or a smaller new icon leaves no remains.
// Once BeginPaint has succeeded, the path must reach EndPaint.
void onPaint(HWND hwnd, StaticState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    const DWORD style = styleOf(hwnd);
    const bool enabled = IsWindowEnabled(hwnd);
    HBRUSH back = controlColours(hwnd, dc, WM_CTLCOLORSTATIC, enabled ? COLOR_STATICTEXT : COLOR_GRAYTEXT,
                                 COLOR_STATIC);
    FillRect(dc, &client, back);
    if ((style & SS_TYPEMASK) == SS_ICON) {
        if (s->icon) {
            int x = 0, y = 0;
            if (style & SS_CENTERIMAGE) {
                ICONINFO info{};
                BITMAP bm{};
                if (GetIconInfo(s->icon, &info)) {
                    HBITMAP measured = info.hbmColor ? info.hbmColor : info.hbmMask;
                    if (measured && GetObjectW(measured, sizeof bm, &bm)) {
                        // An icon larger than the control gets a negative offset and is cropped
                        // evenly: 48 pixels in 32 start at -8.
                        x = (client.right - bm.bmWidth) / 2;
                        y = (client.bottom - (info.hbmColor ? bm.bmHeight : bm.bmHeight / 2)) / 2;
                    }
                    if (info.hbmColor)
                        DeleteObject(info.hbmColor);
                    if (info.hbmMask)
                        DeleteObject(info.hbmMask);
                }
            }
            // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, which is
            // the size measured above.
            DrawIconEx(dc, x, y, s->icon, 0, 0, 0, nullptr, DI_NORMAL);
        }
    } else {
        UINT format = DT_EXPANDTABS;
        // The types are numbers, not bits, hence a switch on the masked value. SS_LEFT falls to
        // the default and wraps; SS_LEFTNOWORDWRAP adds nothing and so breaks only at line ends in
        // the text.
        switch (style & SS_TYPEMASK) {
        case SS_CENTER:
            format |= DT_CENTER | DT_WORDBREAK;
            break;
        case SS_RIGHT:
            format |= DT_RIGHT | DT_WORDBREAK;
            break;
        case SS_LEFTNOWORDWRAP:
            break;
        default:
            format |= DT_WORDBREAK;
            break;
        }
        if (style & SS_NOPREFIX)
            format |= DT_NOPREFIX;
        std::u16string text = textOf(hwnd);
        HGDIOBJ old = SelectObject(dc, s->font ? s->font : defaultControlFont());
        // Lets the brush already painted show between the letters.
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, format);
        // Takes the font out of the DC again, since a font cannot be deleted properly while
        // selected.
        if (old)
            SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
}

// Returns the previous icon without destroying it, which leaves its fate to the sender. With a
// null icon the size stays and the repaint clears the picture.
HICON setIcon(HWND hwnd, StaticState* s, HICON icon) {
    HICON old = s->icon;
    s->icon = icon;
    fitToIcon(hwnd, icon);
    InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

// create() receives the CREATESTRUCTW and makes the state; handle() works on that state
// afterwards.
struct StaticControl : ControlProc<StaticControl, StaticState> {
    static LRESULT create(HWND hwnd, WPARAM, LPARAM lParam) {
        return onCreate(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lParam));
    }
    static LRESULT handle(HWND hwnd, StaticState* s, UINT msg, WPARAM wParam, LPARAM lParam);
};

LRESULT StaticControl::handle(HWND hwnd, StaticState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        // The icon was loaded during WM_NCCREATE; the window is resized to it at this later step.
        if (isIcon(hwnd))
            fitToIcon(hwnd, s->icon);
        return 0;
    case WM_PAINT:
        onPaint(hwnd, s);
        return 0;
    case WM_SETTEXT: {
        // The default procedure stores the new text first, so the repaint reads it. An SS_ICON
        // control keeps its icon.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
        if (styleOf(hwnd) & SS_NOTIFY) {
            s->pressed = true;
            // With the capture, the release arrives here even when the stylus has left the
            // control.
            SetCapture(hwnd);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->pressed) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this
            // procedure.
            s->pressed = false;
            ReleaseCapture();
            RECT client;
            GetClientRect(hwnd, &client);
            // The coordinates are signed, as a captured release can lie left of or above the
            // client area; such a release counts as no click.
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (PtInRect(&client, p))
                notifyParent(hwnd, STN_CLICKED);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture to another window cancels the press, so a later release sends no
        // STN_CLICKED.
        s->pressed = false;
        return 0;
    case STM_SETICON:
        return reinterpret_cast<LRESULT>(setIcon(hwnd, s, reinterpret_cast<HICON>(wParam)));
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(s->icon);
    case STM_SETIMAGE:
        // Other image types are refused with 0 and leave the current icon in place.
        if (wParam != IMAGE_ICON)
            return 0;
        return reinterpret_cast<LRESULT>(setIcon(hwnd, s, reinterpret_cast<HICON>(lParam)));
    case STM_GETIMAGE:
        return wParam == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->icon) : 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void dumpStatic(HWND hwnd, port::user::DumpWriter& out) {
    out.beginObject();
    const DWORD style = styleOf(hwnd);
    if ((style & SS_TYPEMASK) == SS_ICON) {
        StaticState* s = stateOf<StaticState>(hwnd);
        // Reports just whether an icon is set; a window without state counts as having none.
        out.member("icon", s && s->icon != nullptr);
    } else {
        // The view points into a temporary string that lives until the end of this statement.
        out.member("text", std::u16string_view(textOf(hwnd)));
        out.member("prefix", (style & SS_NOPREFIX) == 0);
    }
    out.endObject();
}

} // namespace

bool registerStaticClass() {
    // The dump function is registered along with the window procedure, so both belong to the class
    // from the start.
    return registerControlClass(WC_STATIC, StaticControl::proc, dumpStatic);
}

} // namespace port::comctl
