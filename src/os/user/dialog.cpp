// Dialog creation and default processing: CreateDialogParamW, CreateDialogIndirectParamW, DefDlgProcW
// (DWLP_MSGRESULT, WM_ERASEBKGND through WM_CTLCOLORDLG, WM_ACTIVATE, WM_SETFOCUS and WM_SHOWWINDOW keeping
// the focus control, WM_NEXTDLGCTL, DM_GETDEFID, DM_SETDEFID, WM_GETFONT, WM_CLOSE as IDCANCEL),
// MapDialogRect, GetDialogBaseUnits, SetDlgItemTextW, GetDlgItemTextW, SetDlgItemInt, GetDlgItemInt,
// SendDlgItemMessageW; the "#32770" class.
#include "os/user/dialog.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/res/res.h"
#include "os/user/dialog_state.h"
#include "os/user/user.h"

#include <map>
#include <mutex>
#include <string>

namespace port::user::dialogs {
namespace {

// Builds dialog windows from templates and answers the messages their dialog procedures leave
// alone. create() turns dialog units into pixels, makes the window and its controls, then sends
// WM_INITDIALOG and shows the result. DefDlgProcW offers a message to the procedure in
// DWLP_DLGPROC first and falls back to defaultProcessing. Per-dialog state (font, base units,
// saved focus, default id) sits in a table guarded by one mutex, from create() until WM_NCDESTROY.
// The item functions at the end go through GetDlgItem and don't use the table.
constexpr LPCWSTR dialogClass = u"#32770";
constexpr UINT EM_SETSEL = 0x00B1;
constexpr WORD BN_CLICKED = 0;

std::mutex& tableMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::map<HWND, DialogInfo>& table() {
    static auto* t = new std::map<HWND, DialogInfo>;
    return *t;
}

// Rounds halves away from zero; the 64-bit product can't overflow. With denominator 4, 7 * 6 = 42
// gives (42 + 2) / 4 = 11, and -42 gives -11.
int mulDiv(int value, int numerator, int denominator) {
    long long p = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(p >= 0 ? (p + half) / denominator : (p - half) / denominator);
}

// The platform's base units of a font: the average width of the 52 Latin letters (rounded up from half a
// pixel) and the cell height.
void baseUnitsOf(HFONT font, int& x, int& y) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    static constexpr char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    TEXTMETRICW tm{};
    GetTextExtentPoint32W(dc, letters, 52, &size);
    GetTextMetricsW(dc, &tm);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // A text 338 pixels wide gives 13, then 14 / 2 = 7. If measuring fails, the zeroed size gives
    // 0, which the floor below raises to 1.
    x = (static_cast<int>(size.cx) / 26 + 1) / 2;
    y = static_cast<int>(tm.tmHeight);
    if (x <= 0)
        x = 1;
    if (y <= 0)
        y = 1;
}

// The caller owns the returned font; null means the template names none and the system font's
// units apply. A negative lfHeight asks for character height rather than cell height: 8 points at
// 96 dpi give 768 / 72, rounded to 11, so -11.
HFONT templateFont(const port::res::DialogTemplate& t) {
    if (t.pointSize == 0 && t.faceName.empty())
        return nullptr;
    HDC dc = GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    LOGFONTW lf{};
    lf.lfHeight = -mulDiv(t.pointSize ? t.pointSize : 8, dpi > 0 ? dpi : 96, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::size_t n = std::min<std::size_t>(t.faceName.size(), LF_FACESIZE - 1);
    t.faceName.copy(lf.lfFaceName, n);
    lf.lfFaceName[n] = 0;
    return CreateFontIndirectW(&lf);
}

std::u16string controlClass(const port::res::ResourceName& name) {
    if (!name.isId())
        return name.text();
    switch (name.id()) {
    case port::res::buttonClass:
        return u"BUTTON";
    case port::res::editClass:
        return u"EDIT";
    case port::res::staticClass:
        return u"STATIC";
    case port::res::listBoxClass:
        return u"LISTBOX";
    case port::res::scrollBarClass:
        return u"SCROLLBAR";
    case port::res::comboBoxClass:
        return u"COMBOBOX";
    default:
        return u""; // an ordinal that names no class
    }
}

std::u16string controlText(const port::res::ResourceName& text) {
    if (text.isId())
        return std::u16string{char16_t(0xFFFF), static_cast<char16_t>(text.id())};
    return text.text();
}

// Runs once per process and keeps the result, so a failure is final too. DLGWINDOWEXTRA reserves
// the window bytes behind the DWLP_ slots that DefDlgProcW reads and writes.
bool registerDialogClass() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = DefDlgProcW;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.hbrBackground = GetSysColorBrush(COLOR_STATIC);
        wc.lpszClassName = dialogClass;
        return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// Messages whose dialog-procedure result is the message result itself rather than DWLP_MSGRESULT.
bool returnsDirectly(UINT msg) {
    return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC);
}

void saveFocus(HWND dialog) {
    HWND focus = GetFocus();
    if (focus && IsChild(dialog, focus))
        update(dialog, [&](DialogInfo& d) { d.savedFocus = focus; });
}

void restoreFocus(HWND dialog) {
    HWND focus = GetFocus();
    if (focus && IsChild(dialog, focus))
        return; // the program already put the focus where it wants it
    // The saved control may have been destroyed or moved to another parent since, so it is checked
    // again; the first tab stop stands in for it.
    auto d = info(dialog);
    HWND target = d && d->savedFocus && IsWindow(d->savedFocus) && IsChild(dialog, d->savedFocus)
                      ? d->savedFocus
                      : GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (target)
        focusControl(target);
}

HWND findDefaultButton(HWND dialog) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            return c;
    return nullptr;
}

LRESULT defaultProcessing(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND: {
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessageW(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
        if (!brush)
            return DefWindowProcW(dialog, msg, wParam, lParam);
        RECT r;
        GetClientRect(dialog, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_SHOWWINDOW:
        if (!wParam)
            saveFocus(dialog);
        return DefWindowProcW(dialog, msg, wParam, lParam);
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            restoreFocus(dialog);
        else
            saveFocus(dialog);
        return 0;
    case WM_SETFOCUS:
        restoreFocus(dialog);
        return 0;
    case DM_SETDEFID:
        update(dialog, [&](DialogInfo& d) { d.defId = static_cast<int>(wParam); });
        return TRUE;
    case DM_GETDEFID: {
        auto d = info(dialog);
        // An id set by DM_SETDEFID wins over a search of the buttons; 0 counts as not set. Id 1
        // comes back as 0x534B0001, whose high word tells the caller that an id is present.
        if (d && d->defId)
            return MAKELONG(static_cast<WORD>(d->defId), DC_HASDEFID);
        if (HWND b = findDefaultButton(dialog))
            return MAKELONG(static_cast<WORD>(GetDlgCtrlID(b)), DC_HASDEFID);
        return 0;
    }
    case WM_NEXTDLGCTL: {
        HWND target = nullptr;
        // A nonzero lParam makes wParam a control handle; otherwise wParam is a direction, nonzero
        // for backwards. Focus outside the dialog counts as none, so the search starts at the
        // first or last tab stop.
        if (lParam)
            target = reinterpret_cast<HWND>(wParam);
        else {
            HWND focus = GetFocus();
            if (focus && !IsChild(dialog, focus))
                focus = nullptr;
            target = GetNextDlgTabItem(dialog, focus, wParam != 0);
        }
        if (target && IsChild(dialog, target))
            focusControl(target);
        return 0;
    }
    case WM_GETFONT: {
        auto d = info(dialog);
        return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    }
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        // The close only posts a Cancel click, so the dialog procedure decides what happens, after
        // this message has returned. A disabled Cancel button blocks closing; a missing one
        // doesn't.
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_NCDESTROY: {
        // WM_NCDESTROY is the last message of a window and comes after its children are gone, so
        // no control still draws with the font. The entry leaves the table under the lock, while
        // DeleteObject runs outside it.
        HFONT font = nullptr;
        {
            std::lock_guard lock(tableMutex());
            auto it = table().find(dialog);
            if (it != table().end()) {
                font = it->second.font;
                table().erase(it);
            }
        }
        if (font)
            DeleteObject(font);
        return DefWindowProcW(dialog, msg, wParam, lParam);
    }
    default:
        return DefWindowProcW(dialog, msg, wParam, lParam);
    }
}

} // namespace

// Returns a copy, so callers can send messages or change focus without holding the lock; the copy
// does not follow later changes.
std::optional<DialogInfo> info(HWND dialog) {
    std::lock_guard lock(tableMutex());
    auto it = table().find(dialog);
    if (it == table().end())
        return std::nullopt;
    return it->second;
}

// fn runs with the mutex held, and std::mutex is not recursive, so fn must not call info() or send
// messages that may reach this table.
bool updateWith(HWND dialog, void (*fn)(DialogInfo&, void*), void* context) {
    std::lock_guard lock(tableMutex());
    auto it = table().find(dialog);
    if (it == table().end())
        return false;
    fn(it->second, context);
    return true;
}

void focusControl(HWND control) {
    SetFocus(control);
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(control, EM_SETSEL, 0, -1);
}

HWND topLevel(HWND hwnd) {
    while (hwnd && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
        HWND parent = GetParent(hwnd);
        if (!parent)
            break;
        hwnd = parent;
    }
    return hwnd;
}

HWND create(HINSTANCE instance, LPCDLGTEMPLATEW t, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (parent && !IsWindow(parent))
        return nullptr; // IsWindow leaves ERROR_INVALID_WINDOW_HANDLE
    if (!registerDialogClass())
        return nullptr;

    DialogInfo record;
    record.modal = modal;
    record.font = templateFont(*t);
    if (record.font) {
        baseUnitsOf(record.font, record.baseX, record.baseY);
    } else {
        LONG units = GetDialogBaseUnits();
        record.baseX = LOWORD(static_cast<std::uintptr_t>(units));
        record.baseY = HIWORD(static_cast<std::uintptr_t>(units));
    }
    // Edges are converted, not sizes, so neighbours meet without gaps. With baseX 6, x 1 and cx 1
    // give left 2 and right 3, and a control at x 2 starts at 3 as well; converting cx alone would
    // give a width of 2 and an overlap.
    auto toPixels = [&](short x, short y, short cx, short cy) {
        return RECT{mulDiv(x, record.baseX, 4), mulDiv(y, record.baseY, 8), mulDiv(x + cx, record.baseX, 4),
                    mulDiv(y + cy, record.baseY, 8)};
    };

    const bool child = (t->style & WS_CHILD) != 0;
    RECT r = toPixels(t->x, t->y, t->cx, t->cy);
    int width = r.right - r.left, height = r.bottom - r.top;
    int x = r.left, y = r.top;
    // A child keeps template coordinates relative to its parent. For other windows DS_CENTER comes
    // first; otherwise the position counts from the owner's client corner, unless DS_ABSALIGN
    // makes it a screen position.
    if (!child) {
        if (t->style & DS_CENTER) {
            x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
            y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        } else if (parent && !(t->style & DS_ABSALIGN)) {
            POINT origin{0, 0};
            ClientToScreen(parent, &origin);
            x += origin.x;
            y += origin.y;
        }
    }
    // The dialog styles stay in the window's style, as on the platform; it is shown only once it is ready.
    const DWORD style = t->style & ~WS_VISIBLE;
    HWND dialog = CreateWindowExW(t->exStyle, dialogClass, t->title.c_str(), style, x, y, width, height,
                                  parent, nullptr, instance, nullptr);
    if (!dialog) {
        if (record.font)
            DeleteObject(record.font);
        return nullptr;
    }
    // The frame (a caption or a border) goes around the template's client size.
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    // The template's size was first used as the outer size. If 300 wide leaves a client of 294,
    // extraW is 6 and the window grows to 306.
    int extraW = (window.right - window.left) - client.right,
        extraH = (window.bottom - window.top) - client.bottom;
    if (extraW > 0 || extraH > 0)
        SetWindowPos(dialog, nullptr, 0, 0, width + extraW, height + extraH,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    HWND owner = modal ? GetWindow(dialog, GW_OWNER) : nullptr;
    // ownerDisabled is set only when this call did the disabling, so an owner that was disabled
    // before is not enabled by fail(). It must be set before the record is copied into the table.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        record.ownerDisabled = true;
    }
    HFONT font = record.font;
    {
        // From here on WM_NCDESTROY deletes the font, so later failure paths must not.
        std::lock_guard lock(tableMutex());
        table()[dialog] = record;
    }
    // Set after creation, so the procedure doesn't see WM_NCCREATE or WM_CREATE; the first message
    // create() itself sends it is WM_SETFONT, or WM_INITDIALOG without a font.
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

    // The error comes in as a value because enabling the owner and destroying the window can
    // overwrite the last error.
    auto fail = [&](DWORD error) -> HWND {
        if (record.ownerDisabled && IsWindow(owner))
            EnableWindow(owner, TRUE);
        DestroyWindow(dialog);
        SetLastError(error);
        return nullptr;
    };
    if (font)
        SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    for (const auto& item : t->items) {
        RECT c = toPixels(item.x, item.y, item.cx, item.cy);
        std::u16string cls = controlClass(item.className);
        std::u16string text = controlText(item.text);
        HWND control =
            CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, cls.c_str(), text.c_str(),
                            item.style | WS_CHILD, c.left, c.top, c.right - c.left, c.bottom - c.top, dialog,
                            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)), instance, nullptr);
        if (!control)
            return fail(GetLastError());
        if (font)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        if (!IsWindow(dialog))
            return nullptr;
    }

    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dialog)) {
        // TRUE asks for the default focus: the first tab stop as it is now.
        if (HWND f = GetNextDlgTabItem(dialog, nullptr, FALSE))
            focusControl(f);
    }
    if (!IsWindow(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Read afresh, because the local record knows nothing of what happened during WM_INITDIALOG; a
    // dialog already ended there must not appear.
    auto now = info(dialog);
    if ((t->style & WS_VISIBLE) && !(now && now->ended) && !IsWindowVisible(dialog))
        ShowWindow(dialog, child ? SW_SHOW : SW_SHOWNORMAL);
    return dialog;
}

} // namespace port::user::dialogs

using namespace port::user;

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW t, HWND parent, DLGPROC proc,
                                LPARAM param) {
    return dialogs::create(instance, t, parent, proc, param, false);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    auto t = port::res::findDialog(instance, name);
    if (!t)
        return nullptr;
    return dialogs::create(instance, t.get(), parent, proc, param, false);
}

// Nonzero from the dialog procedure means handled, and the result usually comes from
// DWLP_MSGRESULT, cleared beforehand so that a procedure which sets nothing returns 0. IsWindow is
// asked before the slot is read or the default runs, since the procedure may have destroyed the
// window.
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    if (proc) {
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(dialog, msg, wParam, lParam);
        if (r) {
            if (dialogs::returnsDirectly(msg) || !IsWindow(dialog))
                return r;
            return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
        }
        if (!IsWindow(dialog))
            return 0;
    }
    return dialogs::defaultProcessing(dialog, msg, wParam, lParam);
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    auto d = dialogs::info(dialog);
    if (!d || !rect) {
        SetLastError(d ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Same factors and rounding as the controls' rectangles in create(), so mapped positions match
    // them. With base units 6 and 13, the rectangle 0, 0, 4, 8 becomes 0, 0, 6, 13.
    rect->left = dialogs::mulDiv(rect->left, d->baseX, 4);
    rect->right = dialogs::mulDiv(rect->right, d->baseX, 4);
    rect->top = dialogs::mulDiv(rect->top, d->baseY, 8);
    rect->bottom = dialogs::mulDiv(rect->bottom, d->baseY, 8);
    return TRUE;
}

LONG GetDialogBaseUnits() {
    static const LONG units = [] {
        int x = 0, y = 0;
        dialogs::baseUnitsOf(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), x, y);
        return static_cast<LONG>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    }();
    return units;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextW(control, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        if (text && maxCount > 0)
            text[0] = 0;
        return 0;
    }
    int n = GetWindowTextW(control, text, maxCount);
    return n > 0 ? static_cast<UINT>(n) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    std::string digits = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemTextW(dialog, id, std::u16string(digits.begin(), digits.end()).c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    // Cleared first, so each early return reports failure; only this flag tells a real 0 from text
    // that is not a number.
    if (translated)
        *translated = FALSE;
    WCHAR buffer[64];
    HWND control = GetDlgItem(dialog, id);
    if (!control || GetWindowTextW(control, buffer, 64) <= 0)
        return 0;
    const WCHAR* p = buffer;
    auto blank = [](WCHAR c) { return c == u' ' || c == u'\t'; };
    while (blank(*p))
        ++p;
    bool negative = false;
    // One sign at most, and only in signed mode, with a digit directly after it: "-5" passes, "-
    // 5" and "+-5" do not.
    if (isSigned && (*p == u'-' || *p == u'+'))
        negative = *p++ == u'-';
    if (*p < u'0' || *p > u'9')
        return 0;
    unsigned long long v = 0;
    // The negative limit is one larger, so -2147483648 is accepted. Testing after each digit stops
    // v long before it could overflow 64 bits.
    const unsigned long long limit = isSigned ? (negative ? 2147483648ull : 2147483647ull) : 4294967295ull;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        v = v * 10 + static_cast<unsigned>(*p - u'0');
        if (v > limit)
            return 0;
    }
    while (blank(*p))
        ++p;
    if (*p)
        return 0;
    if (translated)
        *translated = TRUE;
    // Unsigned subtraction gives the two's complement without signed overflow: "-5" returns
    // 4294967291, which is -5 as an int.
    return negative ? static_cast<UINT>(0u - static_cast<UINT>(v)) : static_cast<UINT>(v);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageW(control, msg, wParam, lParam) : 0;
}
