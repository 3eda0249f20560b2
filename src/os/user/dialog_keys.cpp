// The dialog manager's keyboard interface: IsDialogMessageW (Tab and Shift+Tab through WM_NEXTDLGCTL,
// arrows within a group, Enter as the focused default button, the dialog's default button or IDOK, Escape
// as IDCANCEL; the controls' WM_GETDLGCODE answers DLGC_WANTTAB, DLGC_WANTARROWS, DLGC_WANTALLKEYS and
// DLGC_WANTCHARS keep their keys; other characters are the controls' "&" mnemonics), GetNextDlgTabItem,
// GetNextDlgGroupItem.
//
// Only the dialog's own children take part; controls inside a child window are not searched.
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/user/dialog.h"
#include "os/user/dialog_state.h"
#include "os/user/user.h"

#include <vector>

namespace {

constexpr WORD BN_CLICKED = 0;
constexpr UINT BM_CLICK = 0x00F5;
constexpr LONG SS_NOPREFIX = 0x0080;

std::vector<HWND> controlsOf(HWND dialog) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

bool usable(HWND control) {
    LONG style = GetWindowLongW(control, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

LONG styleOf(HWND control) {
    return GetWindowLongW(control, GWL_STYLE);
}

// The index of the dialog's child that is or holds `control`; -1 when it is not inside the dialog. A null
// control, or the dialog itself, gives -2.
int placeOf(HWND dialog, const std::vector<HWND>& controls, HWND control) {
    if (!control || control == dialog)
        return -2;
    HWND c = control;
    while (c && GetParent(c) != dialog)
        c = (styleOf(c) & WS_CHILD) ? GetParent(c) : nullptr;
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == c)
            return static_cast<int>(i);
    return -1;
}

bool validDialog(HWND dialog) {
    if (!IsWindow(dialog))
        return false;
    return true;
}

void pressEnter(HWND dialog) {
    HWND focus = GetFocus();
    if (focus && IsChild(dialog, focus) && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(focus)), BN_CLICKED),
                     reinterpret_cast<LPARAM>(focus));
        return;
    }
    auto def = static_cast<DWORD>(SendMessageW(dialog, DM_GETDEFID, 0, 0));
    if (HIWORD(def) == DC_HASDEFID) {
        HWND button = GetDlgItem(dialog, LOWORD(def));
        if (!button || IsWindowEnabled(button))
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(LOWORD(def), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
        return;
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

bool hasMnemonic(HWND control, WCHAR c) {
    WCHAR text[256];
    int n = GetWindowTextW(control, text, 256);
    for (int i = 0; i + 1 < n; ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i; // "&&" is a plain ampersand
            continue;
        }
        return port::foldCase(text[i + 1]) == port::foldCase(c);
    }
    return false;
}

// The platform's mnemonic handling: a static label moves the focus to the next tab stop after it, a button
// is clicked, any other control takes the focus.
bool mnemonic(HWND dialog, WCHAR c) {
    if (c <= u' ')
        return false;
    std::vector<HWND> controls = controlsOf(dialog);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        HWND control = controls[i];
        if (!usable(control))
            continue;
        LRESULT code = SendMessageW(control, WM_GETDLGCODE, 0, 0);
        if ((code & DLGC_STATIC) && (styleOf(control) & SS_NOPREFIX))
            continue;
        if (!hasMnemonic(control, c))
            continue;
        if (code & DLGC_STATIC) {
            if (HWND next = GetNextDlgTabItem(dialog, control, FALSE))
                port::user::dialogs::focusControl(next);
        } else if (code & DLGC_BUTTON) {
            SetFocus(control);
            SendMessageW(control, BM_CLICK, 0, 0);
        } else {
            port::user::dialogs::focusControl(control);
        }
        return true;
    }
    return false;
}

} // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    if (!validDialog(dialog))
        return nullptr;
    std::vector<HWND> controls = controlsOf(dialog);
    int at = placeOf(dialog, controls, control);
    if (at == -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int n = static_cast<int>(controls.size());
    auto qualifies = [&](HWND c) { return usable(c) && (styleOf(c) & WS_TABSTOP); };
    if (at == -2) {
        for (int k = 0; k < n; ++k) {
            HWND c = controls[static_cast<std::size_t>(previous ? n - 1 - k : k)];
            if (qualifies(c))
                return c;
        }
        return nullptr;
    }
    for (int k = 1; k < n; ++k) {
        int i = previous ? (at - k + n) % n : (at + k) % n;
        if (qualifies(controls[static_cast<std::size_t>(i)]))
            return controls[static_cast<std::size_t>(i)];
    }
    HWND self = controls[static_cast<std::size_t>(at)];
    return qualifies(self) ? self : nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    if (!validDialog(dialog))
        return nullptr;
    std::vector<HWND> controls = controlsOf(dialog);
    int at = placeOf(dialog, controls, control);
    if (at == -2)
        return GetNextDlgTabItem(dialog, nullptr, previous);
    if (at < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The group runs from the nearest WS_GROUP control at or before `control` to the next WS_GROUP control.
    int first = at;
    while (first > 0 && !(styleOf(controls[static_cast<std::size_t>(first)]) & WS_GROUP))
        --first;
    int end = at + 1;
    while (end < static_cast<int>(controls.size()) &&
           !(styleOf(controls[static_cast<std::size_t>(end)]) & WS_GROUP))
        ++end;
    const int n = end - first;
    for (int k = 1; k < n; ++k) {
        int i = first + (previous ? (at - first - k + n) % n : (at - first + k) % n);
        if (usable(controls[static_cast<std::size_t>(i)]))
            return controls[static_cast<std::size_t>(i)];
    }
    return controls[static_cast<std::size_t>(at)];
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
    if (!msg || !validDialog(dialog))
        return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    if (msg->message == WM_KEYDOWN) {
        LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (!(code & DLGC_WANTMESSAGE)) {
            switch (msg->wParam) {
            case VK_TAB:
                if (!(code & DLGC_WANTTAB)) {
                    bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
                    SendMessageW(dialog, WM_NEXTDLGCTL, shift ? 1 : 0, 0);
                    return TRUE;
                }
                break;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN:
                if (!(code & DLGC_WANTARROWS)) {
                    bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                    HWND next = GetNextDlgGroupItem(dialog, msg->hwnd == dialog ? nullptr : msg->hwnd, back);
                    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), 1);
                    return TRUE;
                }
                break;
            case VK_ESCAPE:
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
                return TRUE;
            case VK_RETURN:
                pressEnter(dialog);
                return TRUE;
            default:
                break;
            }
        }
    } else if (msg->message == WM_CHAR) {
        // A character that the control does not take is first a mnemonic of the dialog's controls.
        LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        bool wanted =
            (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) || (msg->wParam == u'\t' && (code & DLGC_WANTTAB));
        if (!wanted && mnemonic(dialog, static_cast<WCHAR>(msg->wParam)))
            return TRUE;
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}
