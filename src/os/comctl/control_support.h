// What the static, edit and combo box controls share: class registration, the state pointer kept in the
// window's extra bytes, WM_GETTEXT answers, WM_COMMAND notifications to the parent, the parent's colour
// answer (WM_CTLCOLOR...) with the device's defaults, and the current font's line height.
#pragma once

#include "os/gdi/gdi.h"
#include "os/user/describe.h"
#include "os/user/user.h"

#include <string>
#include <string_view>

namespace port::comctl {

// Every control class here reserves one pointer of extra bytes for its state.
constexpr int kStateSlot = 0;
constexpr int kStateBytes = static_cast<int>(sizeof(void*));

template <class State> State* stateOf(HWND hwnd) {
    return reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, kStateSlot));
}

// The part of a window procedure that every control here shares: its State made at WM_NCCREATE and kept in
// the window's extra bytes, released at WM_NCDESTROY, WM_SETFONT and WM_GETFONT on the state's font, and
// WM_ERASEBKGND answered as done (the paint covers the client area). A control derives
// `struct Control : ControlProc<Control, State>`, registers Control::proc, and gives
//     static LRESULT handle(HWND, State*, UINT, WPARAM, LPARAM);
// for every other message; it hides the defaults below where it does otherwise. Messages before WM_NCCREATE
// and after WM_NCDESTROY, when there is no state, go to DefWindowProcW.
template <class Control, class State> struct ControlProc {
    static LRESULT proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NCCREATE)
            return Control::create(hwnd, wParam, lParam);
        State* s = stateOf<State>(hwnd);
        if (!s)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        switch (msg) {
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, kStateSlot, 0);
            Control::release(hwnd, *s);
            delete s;
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_ERASEBKGND:
            Control::erase(hwnd, *s, reinterpret_cast<HDC>(wParam));
            return 1;
        case WM_SETFONT:
            Control::setFont(hwnd, *s, reinterpret_cast<HFONT>(wParam),
                             LOWORD(static_cast<std::uintptr_t>(lParam)) != 0);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(Control::font(*s));
        default:
            return Control::handle(hwnd, s, msg, wParam, lParam);
        }
    }

    // WM_NCCREATE: a new state, then the default handling (which takes the window text).
    static LRESULT create(HWND hwnd, WPARAM wParam, LPARAM lParam) {
        SetWindowLongPtrW(hwnd, kStateSlot, reinterpret_cast<LONG_PTR>(new State()));
        return DefWindowProcW(hwnd, WM_NCCREATE, wParam, lParam);
    }
    // WM_NCDESTROY, with the state already taken from the window: what the state owns besides itself.
    static void release(HWND, State&) {}
    // WM_ERASEBKGND: nothing to erase.
    static void erase(HWND, State&, HDC) {}
    static HFONT& font(State& s) { return s.font; }
    // WM_SETFONT: the font is kept, and the control redrawn when asked.
    static void setFont(HWND hwnd, State& s, HFONT f, bool redraw) {
        Control::font(s) = f;
        if (redraw)
            InvalidateRect(hwnd, nullptr, TRUE);
    }
};

// The control's window style.
DWORD styleOf(HWND hwnd);

// WM_COMMAND (control id, code) with the control's handle, sent to the parent.
void notifyParent(HWND hwnd, WORD code);
// WM_NOTIFY with `hdr` filled in (the control, its id, `code`), sent to the parent; the parent's answer, 0
// without a parent.
LRESULT notify(HWND hwnd, NMHDR& hdr, UINT code);

// Asks the parent for the background brush of `hdc` (message WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC or
// WM_CTLCOLORLISTBOX), after setting the defaults: `textIndex` as text colour, `backIndex` as the background
// colour of opaque text. A parent that answers 0 leaves the system brush of `backIndex`.
HBRUSH controlColours(HWND hwnd, HDC hdc, UINT message, int textIndex, int backIndex);

// Registers a control class once (global, one pointer of extra bytes, the arrow cursor, and `classStyle`)
// with its dump writer; true when the class exists afterwards.
bool registerControlClass(const WCHAR* name, WNDPROC proc, port::user::DumpContent dump, UINT classStyle = 0);

// The width of `text` in the font selected into `dc`.
int textWidth(HDC dc, const std::u16string& text);
// Copies at most capacity - 1 units of `text` and a NUL into `out` (nothing for a null or empty buffer).
void copyText(const std::u16string& text, LPWSTR out, int capacity);

// Answers WM_GETTEXT from `text`: at most size - 1 units and a NUL into `buffer`; the units copied.
LRESULT copyForGetText(std::u16string_view text, WPARAM size, LPARAM buffer);

// The stock font that a control uses until it is given one.
HFONT defaultControlFont();
// The cell height of `font` (its text metrics' height).
int lineHeightOf(HWND hwnd, HFONT font);

} // namespace port::comctl
