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
