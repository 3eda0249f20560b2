// The contact card of IContact::Display (contact_card.h).
#include "os/services/contacts/contact_card.h"

#include "os/backend/screen.h"
#include "os/gdi/font_request.h"
#include "os/gdi/gdi.h"
#include "os/kernel/text.h"
#include "os/shell/chrome.h"
#include "os/shell/menubar.h"
#include "os/shell/shell_dialog.h"
#include "os/shell/shellexec.h"
#include "os/user/describe.h"
#include "os/user/dialog.h"
#include "os/user/keys.h"
#include "os/user/user.h"

#include <algorithm>

namespace port::contacts {

namespace {

// Builds a contact's title and rows once, when the card is shown, and keeps them in a heap object
// whose pointer sits in the window's user data. Painting, hit testing, key handling and the dump
// all work from that object, and the first three share rowRect, so a tap lands on the row that is
// drawn there. showContactCard owns the object until it attaches it to the window; from then on
// WM_NCDESTROY frees it. A press or an arrow key only moves the focus; a release on the focused
// row or Return hands the row's URI to the shell.
constexpr WCHAR kCardClass[] = u"ContactCard";

// State of one card window. focus is an index into rows, or -1 for none; returnFocus is the window
// that gets the keyboard back on closing. The three fonts belong to the card and are deleted with
// it.
struct Card {
    std::u16string title;
    std::vector<CardRow> rows;
    int focus = -1;
    HWND returnFocus = nullptr;
    HFONT titleFont = nullptr;
    HFONT labelFont = nullptr;
    HFONT textFont = nullptr;
};

HWND g_card = nullptr;

// Null until showContactCard has stored the pointer, so messages sent from within CreateWindowExW
// find no card, and null again once WM_NCDESTROY has cleared it. Callers have to test the result.
Card* cardOf(HWND hwnd) {
    return reinterpret_cast<Card*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Keeps the characters that a URI may carry as they are and writes every other byte of the UTF-8 text as
// %XX, so that nothing in a card's text can add a part to the URI (a "?" would start a mail's headers).
std::u16string uriEncoded(std::u16string_view text, std::u16string_view keep) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::u16string out;
    // The byte is taken as unsigned so that b >> 4 stays within 0 to 15 as an index into digits.
    // With keep "@.", "a b@c" gives "a%20b@c", and "é", two bytes in UTF-8, gives "%C3%A9".
    for (const unsigned char b : toUtf8(text)) {
        // Bytes from 0x80 up are parts of multi-byte characters; the range test stops one from
        // matching a character in keep that happens to have the same code.
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                           (b < 0x80 && keep.find(static_cast<char16_t>(b)) != std::u16string_view::npos);
        if (plain) {
            out += static_cast<char16_t>(b);
        } else {
            out += u'%';
            out += static_cast<char16_t>(digits[b >> 4]);
            out += static_cast<char16_t>(digits[b & 0xF]);
        }
    }
    return out;
}

// The first matching flag wins, so the order decides for a number with several: cell and work
// together give "Mobile", pager and work give "Pager". A fax that is not marked home is labelled
// "Work fax", even when work is not set either.
std::u16string phoneLabel(const VCardPhone& p) {
    if (p.cell)
        return u"Mobile";
    if (p.fax)
        return p.home ? u"Home fax" : u"Work fax";
    if (p.pager)
        return u"Pager";
    if (p.work)
        return u"Work";
    if (p.home)
        return u"Home";
    return u"Phone";
}

int rowHeight() {
    return dpY(36);
}

int headerHeight(const Card& c) {
    return dpY(8) + dpY(22) + dpY(4) * static_cast<int>(c.rows.empty());
}

// Rows follow the header without gaps. With dpY leaving values unscaled, the header of a card with
// rows is 8 + 22 = 30 high, so row 2 covers y from 30 + 2 * 36 = 102 up to, but not including,
// 138.
RECT rowRect(HWND hwnd, const Card& c, int index) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int top = headerHeight(c) + index * rowHeight();
    return RECT{client.left, top, client.right, top + rowHeight()};
}

void paint(HWND hwnd, Card& c) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    // Covers the whole client area, which is why WM_ERASEBKGND can be answered without erasing and
    // rows can be invalidated without an erase.
    FillRect(dc, &client, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, c.titleFont);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT title{client.left + dpX(8), client.top + dpY(8), client.right - dpX(8), client.top + dpY(30)};
    // DT_NOPREFIX keeps an "&" in a name as a visible character instead of an underline for the
    // next one; the rows need it for the same reason.
    DrawTextW(dc, c.title.c_str(), -1, &title, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    HBRUSH focusBrush = CreateSolidBrush(RGB(17, 92, 194));
    HBRUSH lineBrush = CreateSolidBrush(RGB(224, 224, 224));
    for (int i = 0; i < static_cast<int>(c.rows.size()); ++i) {
        const CardRow& row = c.rows[static_cast<std::size_t>(i)];
        RECT r = rowRect(hwnd, c, i);
        // Rows lie in ascending order, so once one starts below the window all later ones do too.
        if (r.top >= client.bottom)
            break;
        const bool focused = i == c.focus;
        if (focused)
            FillRect(dc, &r, focusBrush);
        // Drawn after the focus fill so that the separator stays visible on the focused row. It
        // takes the row's last pixel line, and the text rectangle below ends one pixel early to
        // keep off it.
        RECT line{r.left, r.bottom - 1, r.right, r.bottom};
        FillRect(dc, &line, lineBrush);
        RECT label{r.left + dpX(8), r.top + dpY(2), r.right - dpX(8), r.top + dpY(16)};
        SelectObject(dc, c.labelFont);
        SetTextColor(dc, focused ? RGB(255, 255, 255) : RGB(96, 96, 96));
        DrawTextW(dc, row.label.c_str(), -1, &label, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        RECT text{r.left + dpX(8), r.top + dpY(16), r.right - dpX(8), r.bottom - 1};
        SelectObject(dc, c.textFont);
        // Blue marks a row that a tap can open, black one that is information only; on the focus
        // colour both turn white.
        SetTextColor(dc, focused ? RGB(255, 255, 255) : (row.target.empty() ? RGB(0, 0, 0) : RGB(0, 0, 192)));
        DrawTextW(dc, row.text.c_str(), -1, &text, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    DeleteObject(focusBrush);
    DeleteObject(lineBrush);
    // The card's fonts must not stay selected in the device context, since WM_NCDESTROY deletes
    // them later.
    SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
    EndPaint(hwnd, &ps);
}

// Company and title rows have no target, so opening them does nothing, although they can take the
// focus like the others.
void open(const CardRow& row) {
    if (row.target.empty())
        return;
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof(info);
    info.lpVerb = u"open";
    info.lpFile = row.target.c_str();
    info.nShow = SW_SHOWNORMAL;
    // A desktop without an opener for the scheme leaves the card as it is.
    ShellExecuteEx(&info);
}

// Invalidates only the row that loses the focus and the one that gains it. An index of -1 clears
// the focus; an unchanged index causes no repaint.
void setFocusRow(HWND hwnd, Card& c, int index) {
    if (index == c.focus)
        return;
    if (c.focus >= 0) {
        RECT r = rowRect(hwnd, c, c.focus);
        InvalidateRect(hwnd, &r, FALSE);
    }
    c.focus = index;
    if (index >= 0) {
        RECT r = rowRect(hwnd, c, index);
        InvalidateRect(hwnd, &r, FALSE);
    }
}

// The bottom edge is exclusive, so a y on the border belongs to the lower row alone. The header
// and the space under the last row give -1.
int rowAt(HWND hwnd, const Card& c, int y) {
    for (int i = 0; i < static_cast<int>(c.rows.size()); ++i) {
        const RECT r = rowRect(hwnd, c, i);
        if (y >= r.top && y < r.bottom)
            return i;
    }
    return -1;
}

void closeCard(HWND hwnd) {
    Card* c = cardOf(hwnd);
    // Taken before DestroyWindow, because WM_NCDESTROY deletes the card during that call and c
    // dangles afterwards.
    HWND back = c ? c->returnFocus : nullptr;
    DestroyWindow(hwnd);
    // The window that had the focus may itself have been destroyed while the card was up.
    if (back && IsWindow(back)) {
        HWND top = back;
        // The focus may have been in a child control, while SetForegroundWindow works on top-level
        // windows. Activation can move the focus by itself, so the control gets it back last.
        while (HWND parent = GetParent(top))
            top = parent;
        SetForegroundWindow(top);
        SetFocus(back);
    }
}

LRESULT cardProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Card* c = cardOf(hwnd);
    switch (msg) {
    case WM_PAINT:
        if (c) {
            paint(hwnd, *c);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        // A press outside the rows gives -1 and so clears the focus, which also keeps the release
        // from opening anything.
        if (c)
            setFocusRow(hwnd, *c, rowAt(hwnd, *c, GET_Y_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONUP:
        if (c) {
            const int row = rowAt(hwnd, *c, GET_Y_LPARAM(lParam));
            // Opens only when the release is on the row that the press focused, so sliding off a
            // row before letting go cancels the tap.
            if (row >= 0 && row == c->focus)
                open(c->rows[static_cast<std::size_t>(row)]);
        }
        return 0;
    case WM_KEYUP:
        if (!c)
            break;
        if (wParam == VK_DOWN || wParam == VK_UP) {
            const int count = static_cast<int>(c->rows.size());
            if (count == 0)
                return 0;
            // Without a focus, Down starts at the first row and Up at the last. The clamp stops at
            // the ends instead of wrapping: with 3 rows and focus 2, Down gives 3, clamped to 2,
            // and nothing changes.
            int next =
                c->focus < 0 ? (wParam == VK_DOWN ? 0 : count - 1) : c->focus + (wParam == VK_DOWN ? 1 : -1);
            setFocusRow(hwnd, *c, std::clamp(next, 0, count - 1));
            return 0;
        }
        if (wParam == VK_RETURN) {
            if (c->focus >= 0)
                open(c->rows[static_cast<std::size_t>(c->focus)]);
            return 0;
        }
        if (wParam == VK_ESCAPE) {
            closeCard(hwnd);
            return 0;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            closeCard(hwnd);
            return 0;
        }
        break;
    case WM_DESTROY:
        // Forgets the card only if it is still the current one, so that a window that is not
        // g_card cannot clear the entry of another.
        if (g_card == hwnd)
            g_card = nullptr;
        return 0;
    case WM_NCDESTROY:
        if (c) {
            // Cleared before the delete so that a later lookup through cardOf yields null and not
            // a freed card.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            DeleteObject(c->titleFont);
            DeleteObject(c->labelFont);
            DeleteObject(c->textFont);
            delete c;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Without an attached card the dump is an empty object, still properly opened and closed.
void dumpCard(HWND hwnd, port::user::DumpWriter& out) {
    out.beginObject();
    if (Card* c = cardOf(hwnd)) {
        out.member("title", std::u16string_view(c->title));
        out.member("focus", c->focus);
        out.key("rows");
        out.beginArray();
        for (const CardRow& row : c->rows) {
            out.beginObject();
            out.member("label", std::u16string_view(row.label));
            out.member("text", std::u16string_view(row.text));
            out.member("target", std::u16string_view(row.target));
            out.endObject();
        }
        out.endArray();
    }
    out.endObject();
}

bool registerCardClass() {
    // The static initialiser runs once and its result is kept, so a failed registration is not
    // tried again. The dump handler is registered only after the class itself.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = cardProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kCardClass;
        if (!RegisterClassW(&wc))
            return false;
        port::user::registerDumpContent(kCardClass, dumpCard);
        return true;
    }();
    return registered;
}

} // namespace

// The blank goes in only between two names: "Ann" and "Lee" give "Ann Lee", while a last name
// alone has no blank before it.
std::u16string cardTitleOf(const VCard& card) {
    std::u16string name = card.firstName;
    if (!card.lastName.empty())
        name += (name.empty() ? u"" : u" ") + card.lastName;
    return name.empty() ? card.formattedName : name;
}

std::vector<CardRow> cardRowsOf(const VCard& card) {
    std::vector<CardRow> rows;
    if (!card.organisation.empty())
        rows.push_back({u"Company", card.organisation, {}});
    if (!card.title.empty())
        rows.push_back({u"Title", card.title, {}});
    // substr(4) takes off as many characters as `tel:` has, and the scheme is put back in front of
    // the encoded rest; encoded along with it, its colon would become "%3A".
    for (const VCardPhone& p : card.phones)
        if (!p.number.empty())
            // The number to dial has no blanks (a `tel:` URI has none); the rest is kept as written.
            rows.push_back({phoneLabel(p), p.number, u"tel:" + uriEncoded(p.uri.substr(4), u"+-.()*")});
    for (const std::u16string& e : card.emails)
        rows.push_back({u"E-mail", e, u"mailto:" + uriEncoded(e, u"@.-_+~")});
    return rows;
}

HRESULT showContactCard(const VCard& card) {
    if (!registerCardClass())
        return E_FAIL;
    HWND returnFocus = GetFocus();
    if (g_card && IsWindow(g_card)) {
        // The focus is probably on the old card, which is about to go. Taking over its returnFocus
        // makes a chain of replaced cards still lead back to the window that was in use before the
        // first.
        if (Card* old = cardOf(g_card))
            returnFocus = old->returnFocus;
        DestroyWindow(g_card);
    }
    auto* c = new Card;
    c->title = cardTitleOf(card);
    c->rows = cardRowsOf(card);
    c->returnFocus = returnFocus;
    c->titleFont = port::gdi::createPointFont(u"Tahoma", 12, FW_BOLD);
    c->labelFont = port::gdi::createPointFont(u"Tahoma", 8, FW_NORMAL);
    c->textFont = port::gdi::createPointFont(u"Tahoma", 10, FW_NORMAL);
    const RECT area = Screen::get().workArea();
    HWND hwnd =
        CreateWindowExW(0, kCardClass, u"Contact", WS_POPUP, area.left, area.top, area.right - area.left,
                        area.bottom - area.top, nullptr, nullptr, nullptr, nullptr);
    // The card was never attached to a window, so WM_NCDESTROY cannot have freed it and it has to
    // be released here.
    if (!hwnd) {
        DeleteObject(c->titleFont);
        DeleteObject(c->labelFont);
        DeleteObject(c->textFont);
        delete c;
        return E_FAIL;
    }
    // Ownership passes to the window here. This has to come before the window is shown, since
    // WM_PAINT and the input messages need the card.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
    g_card = hwnd;
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof(bar);
    bar.hwndParent = hwnd;
    bar.dwFlags = SHCMBF_EMPTYBAR;
    SHCreateMenuBar(&bar);
    SHINITDLGINFO init{};
    init.dwMask = SHIDIM_FLAGS;
    init.hDlg = hwnd;
    init.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN;
    SHInitDialog(&init);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    // Paints at once, so the card is on screen when the call returns and not only when the caller
    // next handles messages.
    UpdateWindow(hwnd);
    return S_OK;
}

HWND contactCardWindow() {
    return g_card && IsWindow(g_card) ? g_card : nullptr;
}

} // namespace port::contacts
