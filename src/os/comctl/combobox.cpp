// The drop-down list combo box and its pop-up list.
//
// Box messages: WM_NCCREATE, WM_CREATE (the creation height is the open height; the box keeps the height of
// one line), WM_SIZE, WM_DESTROY, WM_NCDESTROY, WM_PAINT, WM_ERASEBKGND, WM_SETFOCUS and WM_KILLFOCUS
// (CBN_SETFOCUS, CBN_KILLFOCUS; losing the focus closes the list), WM_ENABLE, WM_CANCELMODE, WM_SHOWWINDOW
// (hiding closes the list), WM_SETFONT, WM_GETFONT, WM_GETTEXT and WM_GETTEXTLENGTH (the selected line),
// WM_GETDLGCODE, WM_KEYDOWN (up, down, left, right, Home, End, Page Up, Page Down and F4 on the closed box;
// up, down, Enter and Escape in the open list), WM_CHAR (the next line starting with the letter),
// WM_LBUTTONDOWN (opens the list); CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
// CB_INITSTORAGE, CB_GETCOUNT, CB_GETCURSEL, CB_SETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETITEMDATA,
// CB_SETITEMDATA, CB_FINDSTRINGEXACT, CB_SHOWDROPDOWN, CB_GETDROPPEDSTATE, CB_GETDROPPEDCONTROLRECT,
// CB_SETDROPPEDWIDTH, CB_GETDROPPEDWIDTH, CB_GETITEMHEIGHT. Styles: CBS_DROPDOWNLIST, CBS_SORT (lines in
// order without case). CBS_DROPDOWN is drawn and driven as a drop-down list; it has no edit field.
//
// Notifications: CBN_DROPDOWN before the list opens; on closing, CBN_SELCHANGE when the user chose another
// line, then CBN_SELENDOK (a line was chosen) or CBN_SELENDCANCEL, then CBN_CLOSEUP; CBN_SELCHANGE for a key
// that changes the line of the closed box. Messages never notify: CB_SETCURSEL is silent.
//
// List messages ("ComboLBox"): WM_PAINT, WM_ERASEBKGND, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP,
// WM_CAPTURECHANGED. The list holds the capture while it is open, so a press outside it closes it without a
// change.
#include "os/comctl/combobox.h"
#include "os/comctl/control_support.h"
#include "os/comctl/edit.h"
#include "os/comctl/scrollbar_part.h"
#include "os/gdi/gdi.h"
#include "os/kernel/text.h"
#include "os/user/describe.h"
#include "os/user/user.h"

#include <algorithm>
#include <string>
#include <vector>

namespace port::comctl {

namespace {

constexpr UINT kF4 = VK_F1 + 3;

struct ComboItem {
    std::u16string text;
    LPARAM data = 0;
};

enum class ListTrack { None, Lines, Thumb };

// The state of the box and its list together: the list window stores only the box's handle and
// finds this through ownerState. `selected` is the box's line and `hot` the line highlighted in
// the open list; they part while the user browses, and only an accepted close turns the browsed
// line into the selection.
struct ComboState {
    std::vector<ComboItem> items;
    // -1 when no line is selected, the same value as CB_ERR, so CB_GETCURSEL can return it as it
    // is.
    int selected = -1;
    HWND list = nullptr;
    bool dropped = false;
    int hot = -1;
    int top = 0;
    ListTrack track = ListTrack::None;
    // Distance from the thumb's top edge to the press, so that the thumb does not jump to the
    // stylus when a drag starts.
    int thumbGrab = 0;
    HFONT font = nullptr;
    int itemHeight = 18;
    int openHeight = 0;
    int droppedWidth = 0;
    bool focused = false;
    // Set while the box resizes itself, so that keepClosedHeight does not take that WM_SIZE for a
    // new open height.
    bool resizing = false;
};

int count(const ComboState* s) {
    return static_cast<int>(s->items.size());
}
bool validIndex(const ComboState* s, WPARAM index) {
    // Cutting to int first turns a WPARAM of -1 into a negative index, which is refused, instead
    // of a huge unsigned one.
    const auto i = static_cast<long long>(static_cast<int>(index));
    return i >= 0 && i < count(s);
}
int closedHeight(const ComboState* s) {
    return s->itemHeight + 4;
}

// ---- the list window

ComboState* ownerState(HWND list, HWND* combo = nullptr) {
    // The slot holds the box's handle, not a state pointer, so a box that is already gone gives
    // null here rather than a dangling pointer. Callers have to test for null.
    HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(list, kStateSlot));
    if (!owner || !IsWindow(owner))
        return nullptr;
    if (combo)
        *combo = owner;
    return stateOf<ComboState>(owner);
}

int listLines(HWND list, const ComboState* s) {
    RECT r;
    GetClientRect(list, &r);
    // Counts whole lines, and at least one, so that paging and clamping have a step even in a list
    // lower than a line: 72 pixels at 18 a line give 4.
    return std::max(1, static_cast<int>(r.bottom - r.top) / std::max(1, s->itemHeight));
}

bool listScrolls(HWND list, const ComboState* s) {
    return count(s) > listLines(list, s);
}

ScrollBarPart listBar(HWND list, const ComboState* s) {
    RECT r;
    GetClientRect(list, &r);
    ScrollBarPart bar;
    bar.vertical = true;
    if (listScrolls(list, s))
        bar.rect = RECT{r.right - GetSystemMetrics(SM_CXVSCROLL), r.top, r.right, r.bottom};
    bar.total = count(s);
    bar.page = listLines(list, s);
    bar.pos = s->top;
    return bar;
}

void setTop(HWND list, ComboState* s, int top) {
    // Keeps the last page full: with 10 lines and 4 shown, top stops at 6. When all lines fit, the
    // upper limit is 0.
    top = std::clamp(top, 0, std::max(0, count(s) - listLines(list, s)));
    if (top != s->top) {
        s->top = top;
        InvalidateRect(list, nullptr, TRUE);
    }
}

void showLine(HWND list, ComboState* s, int index) {
    if (index < 0)
        return;
    if (index < s->top)
        setTop(list, s, index);
    else if (index >= s->top + listLines(list, s))
        setTop(list, s, index - listLines(list, s) + 1);
}

int lineAt(HWND list, const ComboState* s, POINT p) {
    RECT r;
    GetClientRect(list, &r);
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom)
        return -1;
    const int index = s->top + static_cast<int>(p.y - r.top) / std::max(1, s->itemHeight);
    return index < count(s) ? index : -1;
}

void setHot(HWND list, ComboState* s, int index) {
    if (index != s->hot) {
        s->hot = index;
        InvalidateRect(list, nullptr, TRUE);
    }
}

// A parent may destroy the box while it handles the notification, and the state goes with it.
// False means just that, and the caller must return without touching `s` again.
bool notify(HWND hwnd, WORD code) {
    notifyParent(hwnd, code);
    return IsWindow(hwnd) != FALSE;
}

// Closes the list; `chosen` is the line that the user picked, or -1 for none (a cancel).
void closeList(HWND combo, ComboState* s, bool accept, int chosen) {
    if (!s->dropped)
        return;
    // Cleared before anything else: releasing the capture and hiding the list can send messages
    // that lead back here, and the test above then ends them at once.
    s->dropped = false;
    s->track = ListTrack::None;
    if (s->list && GetCapture() == s->list)
        ReleaseCapture();
    if (s->list)
        ShowWindow(s->list, SW_HIDE);
    // Accepting the line that is already selected sends no CBN_SELCHANGE, only CBN_SELENDOK and
    // CBN_CLOSEUP. A new selection is stored before the parent hears of it, so that CB_GETCURSEL
    // in its handler gives the new line.
    const bool changed = accept && chosen >= 0 && chosen < count(s) && chosen != s->selected;
    if (changed)
        s->selected = chosen;
    InvalidateRect(combo, nullptr, TRUE);
    if (changed && !notify(combo, CBN_SELCHANGE))
        return;
    if (!notify(combo, accept ? CBN_SELENDOK : CBN_SELENDCANCEL))
        return;
    notify(combo, CBN_CLOSEUP);
}

HWND topLevelOf(HWND hwnd) {
    HWND w = hwnd;
    while (w && (styleOf(w) & WS_CHILD)) {
        HWND parent = GetParent(w);
        if (!parent)
            break;
        w = parent;
    }
    return w;
}

void openList(HWND combo, ComboState* s) {
    if (s->dropped || !IsWindowEnabled(combo))
        return;
    // Sent before the lines are counted, so a parent can fill the box in its handler and the list
    // is sized for what it added. A false answer means that the box is gone.
    if (!notify(combo, CBN_DROPDOWN))
        return;
    if (!s->list || !IsWindow(s->list)) {
        // Nothing is activated here or in SetWindowPos below: the box must keep the focus, since
        // it handles the keys for the open list and closes it on WM_KILLFOCUS.
        s->list = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, WC_COMBOLBOX, u"",
                                  WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS, 0, 0, 1, 1, topLevelOf(combo),
                                  nullptr, nullptr, nullptr);
        if (!s->list)
            return;
        SetWindowLongPtrW(s->list, kStateSlot, reinterpret_cast<LONG_PTR>(combo));
    }
    RECT box;
    GetWindowRect(combo, &box);
    const int border = GetSystemMetrics(SM_CYBORDER);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The room for lines is the open height less the box and the two borders. With an open height
    // of 100, lines of 18 and borders of 1, that is 100 - 22 - 2 = 76, which holds 4 lines, and
    // the list becomes 4 x 18 + 2 = 74 high. Fewer lines make it shorter, and an empty box still
    // gets one blank line.
    const int room = std::max(s->itemHeight, s->openHeight - closedHeight(s) - 2 * border);
    const int wanted = std::max(1, std::min(count(s), room / std::max(1, s->itemHeight)));
    int height = wanted * s->itemHeight + 2 * border;
    int y = box.bottom;
    if (y + height > screenHeight) {
        // Below the box is too short: open upwards when that has more room, and keep the list on the screen.
        const int above = static_cast<int>(box.top);
        const int below = screenHeight - y;
        // On a 320-pixel screen with the box from 250 to 272, a list of 74 would end at 346. There
        // are 250 pixels above and 48 below, so it opens upwards at 250 - 74 = 176.
        if (above > below) {
            height = std::min(height, above);
            y = above - height;
        } else {
            height = below;
        }
    }
    const int width = std::max(static_cast<int>(box.right - box.left), s->droppedWidth);
    s->hot = s->selected;
    s->top = 0;
    s->track = ListTrack::None;
    SetWindowPos(s->list, HWND_TOPMOST, box.left, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Has to follow the sizing, because listLines reads the list's client height, which until then
    // is that of the last opening.
    showLine(s->list, s, s->hot);
    s->dropped = true;
    // Comes after `dropped` is set, since the list ignores strokes until then. With the capture it
    // also receives presses outside its edges, which is how listButtonDown can close it.
    SetCapture(s->list);
    InvalidateRect(s->list, nullptr, TRUE);
    InvalidateRect(combo, nullptr, TRUE);
}

void paintList(HWND list) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(list, &ps);
    if (!dc)
        return;
    HWND combo = nullptr;
    ComboState* s = ownerState(list, &combo);
    RECT client;
    GetClientRect(list, &client);
    if (!s) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        EndPaint(list, &ps);
        return;
    }
    HBRUSH back = controlColours(combo, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOWTEXT, COLOR_WINDOW);
    // Kept because the highlighted row changes the text colour, and the rows after it need the
    // list's own colour back.
    const COLORREF textColour = GetTextColor(dc);
    ScrollBarPart bar = listBar(list, s);
    RECT lines = client;
    if (!IsRectEmpty(&bar.rect))
        lines.right = bar.rect.left;
    FillRect(dc, &lines, back);
    HGDIOBJ old = SelectObject(dc, s->font ? s->font : defaultControlFont());
    SetBkMode(dc, TRANSPARENT);
    // One line more than fits whole, so that a partly visible line at the bottom is drawn too.
    const int last = std::min(count(s), s->top + listLines(list, s) + 1);
    for (int i = s->top; i < last; ++i) {
        RECT row{lines.left, lines.top + (i - s->top) * s->itemHeight, lines.right,
                 lines.top + (i - s->top + 1) * s->itemHeight};
        if (i == s->hot) {
            FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, textColour);
        }
        RECT text{row.left + 2, row.top, row.right - 2, row.bottom};
        const std::u16string& line = s->items[static_cast<std::size_t>(i)].text;
        DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (old)
        SelectObject(dc, old);
    drawScrollBar(dc, bar);
    EndPaint(list, &ps);
}

void listButtonDown(HWND list, HWND combo, ComboState* s, POINT p) {
    RECT client;
    GetClientRect(list, &client);
    if (!PtInRect(&client, p)) {
        // A press outside the list closes it without a change, on the box as anywhere else.
        closeList(combo, s, false, -1);
        return;
    }
    ScrollBarPart bar = listBar(list, s);
    switch (bar.hitTest(p)) {
    case ScrollHit::LineBack:
        setTop(list, s, s->top - 1);
        return;
    case ScrollHit::LineForward:
        setTop(list, s, s->top + 1);
        return;
    case ScrollHit::PageBack:
        setTop(list, s, s->top - listLines(list, s));
        return;
    case ScrollHit::PageForward:
        setTop(list, s, s->top + listLines(list, s));
        return;
    case ScrollHit::Thumb:
        s->track = ListTrack::Thumb;
        s->thumbGrab = static_cast<int>(p.y - bar.thumb().top);
        return;
    case ScrollHit::None:
        break;
    }
    // The press only highlights; the line is chosen at the release, so the user can still slide to
    // another.
    s->track = ListTrack::Lines;
    setHot(list, s, lineAt(list, s, p));
}

void listMouseMove(HWND list, ComboState* s, POINT p) {
    if (s->track == ListTrack::Thumb) {
        ScrollBarPart bar = listBar(list, s);
        // With a grab of 6 and a trough starting at 13, a stylus at 50 puts the thumb's top 50 - 6
        // - 13 = 31 pixels into the trough, the distance that positionAt turns into a line.
        setTop(list, s, bar.positionAt(static_cast<int>(p.y) - s->thumbGrab - bar.trough().top));
        return;
    }
    if (s->track != ListTrack::Lines)
        return;
    RECT client;
    GetClientRect(list, &client);
    // Dragging past the top or bottom edge scrolls the lines under the stylus.
    if (p.y < client.top)
        setTop(list, s, s->top - 1);
    else if (p.y >= client.bottom)
        setTop(list, s, s->top + 1);
    ScrollBarPart bar = listBar(list, s);
    if (!IsRectEmpty(&bar.rect) && p.x >= bar.rect.left)
        return;
    POINT inside{p.x, std::clamp<LONG>(p.y, client.top, client.bottom - 1)};
    const int line = lineAt(list, s, inside);
    if (line >= 0)
        setHot(list, s, line);
}

void listButtonUp(HWND list, HWND combo, ComboState* s, POINT p) {
    const ListTrack track = s->track;
    s->track = ListTrack::None;
    if (track == ListTrack::Thumb)
        return;
    ScrollBarPart bar = listBar(list, s);
    if (!IsRectEmpty(&bar.rect) && PtInRect(&bar.rect, p))
        return;
    // A stroke that started on the box and ends off the list leaves the list open for a tap.
    const int line = lineAt(list, s, p);
    if (line >= 0)
        closeList(combo, s, true, line);
}

LRESULT listProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND combo = nullptr;
    ComboState* s = ownerState(list, &combo);
    // Read as signed values: with the capture, points left of or above the list are negative.
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_PAINT:
        paintList(list);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        if (s && s->dropped)
            listButtonDown(list, combo, s, at);
        return 0;
    case WM_MOUSEMOVE:
        if (s && s->dropped)
            listMouseMove(list, s, at);
        return 0;
    case WM_LBUTTONUP:
        if (s && s->dropped)
            listButtonUp(list, combo, s, at);
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture to another window while open closes the list.
        if (s && s->dropped && reinterpret_cast<HWND>(lParam) != list)
            closeList(combo, s, false, -1);
        return 0;
    default:
        return DefWindowProcW(list, msg, wParam, lParam);
    }
}

// ---- the box

void paintBox(HWND hwnd, ComboState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    HBRUSH back = controlColours(hwnd, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                                 enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT, COLOR_WINDOW);
    // A thin frame around the box, as on the device.
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
    RECT inner = client;
    InflateRect(&inner, -1, -1);
    const int buttonWidth =
        std::min(GetSystemMetrics(SM_CXVSCROLL), static_cast<int>(inner.right - inner.left));
    RECT button{inner.right - buttonWidth, inner.top, inner.right, inner.bottom};
    // Ends one pixel short of the button; the frame colour filled earlier shows through there as a
    // dividing line.
    RECT field{inner.left, inner.top, button.left - 1, inner.bottom};
    FillRect(dc, &field, back);
    FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
    {
        // The arrow of the button, pointing down.
        HBRUSH ink = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
        const int cx = (button.left + button.right) / 2;
        const int cy = (button.top + button.bottom) / 2;
        for (int i = 0; i < 4; ++i) {
            // Rows of 7, 5, 3 and 1 pixels, each a pixel lower and centred on cx, make the
            // triangle.
            RECT row{cx - 3 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i};
            FillRect(dc, &row, ink);
        }
    }
    RECT text = field;
    InflateRect(&text, -1, -1);
    if (s->focused && !s->dropped) {
        FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    if (s->selected >= 0 && s->selected < count(s)) {
        HGDIOBJ old = SelectObject(dc, s->font ? s->font : defaultControlFont());
        SetBkMode(dc, TRANSPARENT);
        RECT inset{text.left + 2, text.top, text.right - 1, text.bottom};
        const std::u16string& line = s->items[static_cast<std::size_t>(s->selected)].text;
        DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &inset,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (old)
            SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
}

// A box with lines of 18 that is resized to 100 keeps 100 as its open height and goes straight
// back to 18 + 4 = 22. A resize that leaves the closed height as it is changes nothing.
void keepClosedHeight(HWND hwnd, ComboState* s) {
    RECT r;
    GetWindowRect(hwnd, &r);
    const int height = static_cast<int>(r.bottom - r.top);
    if (s->resizing || height == closedHeight(s))
        return;
    // A new height given to the box is its new open height.
    s->openHeight = height;
    s->resizing = true;
    SetWindowPos(hwnd, nullptr, 0, 0, static_cast<int>(r.right - r.left), closedHeight(s),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    s->resizing = false;
}

void setFont(HWND hwnd, ComboState* s, HFONT font, bool redraw) {
    s->font = font;
    // The closed height follows the line height, so the box is resized with each font. The open
    // height stays, and a larger font therefore leaves room for fewer lines.
    s->itemHeight = lineHeightOf(hwnd, font) + 2;
    RECT r;
    GetWindowRect(hwnd, &r);
    s->resizing = true;
    SetWindowPos(hwnd, nullptr, 0, 0, static_cast<int>(r.right - r.left), closedHeight(s),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    s->resizing = false;
    if (redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
}

// Sets the closed box's line as the user does: CBN_SELCHANGE when it changes.
void userSelect(HWND hwnd, ComboState* s, int index) {
    if (count(s) == 0)
        return;
    // Callers may pass an index out of range, such as selected - page. It stops at the first or
    // last line, and a key pressed at the end of the lines then notifies nobody.
    index = std::clamp(index, 0, count(s) - 1);
    if (index == s->selected)
        return;
    s->selected = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    notify(hwnd, CBN_SELCHANGE);
}

void onKeyDown(HWND hwnd, ComboState* s, UINT vk) {
    if (s->dropped) {
        switch (vk) {
        case VK_UP:
            // In the open list the keys move only the highlight; the selection, and with it the
            // parent, waits for the close. With no line highlighted, -1 - 1 is raised to 0.
            setHot(s->list, s, std::max(0, s->hot - 1));
            showLine(s->list, s, s->hot);
            break;
        case VK_DOWN:
            setHot(s->list, s, std::min(count(s) - 1, s->hot + 1));
            showLine(s->list, s, s->hot);
            break;
        case VK_RETURN:
            closeList(hwnd, s, true, s->hot);
            break;
        case VK_ESCAPE:
        case kF4:
            closeList(hwnd, s, vk != VK_ESCAPE, vk == VK_ESCAPE ? -1 : s->hot);
            break;
        default:
            break;
        }
        return;
    }
    // One line less than the open height would hold, and at least 1: 100 / 18 - 1 = 4.
    const int page = std::max(1, s->openHeight / std::max(1, s->itemHeight) - 1);
    switch (vk) {
    case VK_UP:
    case VK_LEFT:
        userSelect(hwnd, s, s->selected < 0 ? 0 : s->selected - 1);
        break;
    case VK_DOWN:
    case VK_RIGHT:
        userSelect(hwnd, s, s->selected + 1);
        break;
    case VK_HOME:
        userSelect(hwnd, s, 0);
        break;
    case VK_END:
        userSelect(hwnd, s, count(s) - 1);
        break;
    case VK_PRIOR:
        userSelect(hwnd, s, s->selected - page);
        break;
    case VK_NEXT:
        userSelect(hwnd, s, s->selected + page);
        break;
    case kF4: // opens the list, as on the platform
        openList(hwnd, s);
        break;
    default:
        break;
    }
}

void onChar(HWND hwnd, ComboState* s, WCHAR c) {
    if (c < 0x20 || count(s) == 0)
        return;
    const std::u16string key(1, c);
    for (int step = 1; step <= count(s); ++step) {
        // Starts after the selected line and wraps, trying that line last: with 5 lines and 3
        // selected the order is 4, 0, 1, 2, 3. On the closed box, typing the same letter again
        // therefore steps through its lines.
        const int i = ((s->selected < 0 ? -1 : s->selected) + step) % count(s);
        const std::u16string& text = s->items[static_cast<std::size_t>(i)].text;
        if (!text.empty() && port::compareNoCase(text.substr(0, 1), key) == 0) {
            if (s->dropped) {
                setHot(s->list, s, i);
                showLine(s->list, s, i);
            } else {
                userSelect(hwnd, s, i);
            }
            return;
        }
    }
}

// Where CBS_SORT puts a new line: after the lines that do not sort after it.
int sortedPosition(const ComboState* s, const std::u16string& text) {
    int i = 0;
    // Lines that compare equal are passed too, so "pear" added to apple, Pear, plum goes to index
    // 2, behind its equal. The scan stops at the first greater line and so relies on the lines
    // being in order already.
    while (i < count(s) && port::compareNoCase(s->items[static_cast<std::size_t>(i)].text, text) <= 0)
        ++i;
    return i;
}

LRESULT insertLine(HWND hwnd, ComboState* s, int index, const WCHAR* text) {
    std::u16string line = text ? std::u16string(text) : std::u16string();
    // Only CB_ADDSTRING passes a negative index; CB_INSERTSTRING turns its -1 into the count
    // first, so it appends even under CBS_SORT.
    if (index < 0)
        index = (styleOf(hwnd) & CBS_SORT) ? sortedPosition(s, line) : count(s);
    if (index > count(s))
        return CB_ERR;
    s->items.insert(s->items.begin() + index, ComboItem{std::move(line), 0});
    // A line put in at or before the selection pushes it down: with 2 selected, an insertion at 1
    // makes it 3, which is the same text as before.
    if (s->selected >= index)
        ++s->selected;
    if (s->dropped && s->list)
        InvalidateRect(s->list, nullptr, TRUE);
    return index;
}

LRESULT copyLine(const ComboState* s, WPARAM index, LPARAM buffer) {
    if (!validIndex(s, index) || !buffer)
        return CB_ERR;
    const std::u16string& text = s->items[static_cast<std::size_t>(static_cast<int>(index))].text;
    auto* out = reinterpret_cast<WCHAR*>(buffer);
    // The message carries no buffer size, so the buffer must have room for the text and its NUL,
    // one more than CB_GETLBTEXTLEN answers.
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return static_cast<LRESULT>(text.size());
}

LRESULT findExact(const ComboState* s, WPARAM start, LPARAM text) {
    if (!text || count(s) == 0)
        return CB_ERR;
    const std::u16string wanted(reinterpret_cast<const WCHAR*>(text));
    const int from = validIndex(s, start) ? static_cast<int>(start) : -1;
    for (int step = 1; step <= count(s); ++step) {
        const int i = (from + step) % count(s);
        if (port::compareNoCase(s->items[static_cast<std::size_t>(i)].text, wanted) == 0)
            return i;
    }
    return CB_ERR;
}

// ControlProc provides the window procedure that registerComboBoxClass registers for the box.
// Inside the struct the name setFont means the member, so the free function has to be called as
// comctl::setFont.
struct ComboControl : ControlProc<ComboControl, ComboState> {
    static void setFont(HWND hwnd, ComboState& s, HFONT font, bool redraw) {
        comctl::setFont(hwnd, &s, font, redraw);
    }
    static LRESULT handle(HWND hwnd, ComboState* s, UINT msg, WPARAM wParam, LPARAM lParam);
};

LRESULT ComboControl::handle(HWND hwnd, ComboState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        s->openHeight = cs ? cs->cy : 0;
        comctl::setFont(hwnd, s, nullptr, false);
        return 0;
    }
    case WM_SIZE:
        keepClosedHeight(hwnd, s);
        return 0;
    case WM_DESTROY:
        // Cleared first, so that destroying the list while it holds the capture does not run
        // closeList and notify the parent about a box that is going away.
        s->dropped = false;
        if (s->list && IsWindow(s->list))
            DestroyWindow(s->list);
        s->list = nullptr;
        return 0;
    case WM_PAINT:
        paintBox(hwnd, s);
        return 0;
    case WM_SETFOCUS:
        s->focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        notify(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        closeList(hwnd, s, false, -1);
        if (IsWindow(hwnd))
            notify(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        if (!wParam)
            closeList(hwnd, s, false, -1);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_CANCELMODE:
        closeList(hwnd, s, false, -1);
        return 0;
    case WM_SHOWWINDOW:
        if (!wParam)
            closeList(hwnd, s, false, -1);
        return 0;
    case WM_GETTEXT:
        return copyForGetText(s->selected >= 0
                                  ? std::u16string_view(s->items[static_cast<std::size_t>(s->selected)].text)
                                  : std::u16string_view(),
                              wParam, lParam);
    case WM_GETTEXTLENGTH:
        return s->selected >= 0
                   ? static_cast<LRESULT>(s->items[static_cast<std::size_t>(s->selected)].text.size())
                   : 0;
    case WM_SETTEXT:
        return CB_ERR;
    case WM_GETDLGCODE:
        // An open list asks for all keys, because a dialog would otherwise take Enter and Escape
        // for its default and cancel buttons.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_KEYDOWN:
        onKeyDown(hwnd, s, static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        onChar(hwnd, s, static_cast<WCHAR>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // SetFocus runs handlers of the program, which may destroy the box, so the window and its
        // state are checked again before `s` is used.
        if (IsWindow(hwnd) && stateOf<ComboState>(hwnd) == s && !s->dropped) {
            openList(hwnd, s);
            // The stroke goes on in the list: dragging onto a line and lifting there chooses it.
            if (s->dropped)
                s->track = ListTrack::Lines;
        }
        return 0;
    case CB_ADDSTRING:
        return insertLine(hwnd, s, -1, reinterpret_cast<const WCHAR*>(lParam));
    case CB_INSERTSTRING: {
        const int index = static_cast<int>(wParam);
        return insertLine(hwnd, s, index < 0 ? count(s) : index, reinterpret_cast<const WCHAR*>(lParam));
    }
    case CB_DELETESTRING:
        if (!validIndex(s, wParam))
            return CB_ERR;
        // The selection follows its text: with 3 selected, deleting 1 makes it 2, and deleting 3
        // leaves none. The answer is the number of lines left.
        s->items.erase(s->items.begin() + static_cast<int>(wParam));
        if (s->selected == static_cast<int>(wParam))
            s->selected = -1;
        else if (s->selected > static_cast<int>(wParam))
            --s->selected;
        InvalidateRect(hwnd, nullptr, TRUE);
        return count(s);
    case CB_RESETCONTENT:
        s->items.clear();
        s->selected = -1;
        s->hot = -1;
        s->top = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return CB_OKAY;
    case CB_INITSTORAGE: {
        const auto more = static_cast<std::size_t>(static_cast<DWORD>(wParam));
        if (more > 0x100000)
            return CB_ERRSPACE;
        s->items.reserve(s->items.size() + more);
        return static_cast<LRESULT>(s->items.capacity());
    }
    case CB_GETCOUNT:
        return count(s);
    case CB_GETCURSEL:
        return s->selected;
    case CB_SETCURSEL:
        InvalidateRect(hwnd, nullptr, TRUE);
        // An invalid index, -1 included, clears the selection and answers CB_ERR, so a caller that
        // clears on purpose gets CB_ERR too.
        if (!validIndex(s, wParam)) {
            s->selected = -1;
            return CB_ERR;
        }
        s->selected = static_cast<int>(wParam);
        if (s->dropped && s->list) {
            setHot(s->list, s, s->selected);
            showLine(s->list, s, s->selected);
        }
        return s->selected;
    case CB_GETLBTEXT:
        return copyLine(s, wParam, lParam);
    case CB_GETLBTEXTLEN:
        return validIndex(s, wParam)
                   ? static_cast<LRESULT>(
                         s->items[static_cast<std::size_t>(static_cast<int>(wParam))].text.size())
                   : CB_ERR;
    case CB_GETITEMDATA:
        return validIndex(s, wParam) ? s->items[static_cast<std::size_t>(static_cast<int>(wParam))].data
                                     : CB_ERR;
    case CB_SETITEMDATA:
        if (!validIndex(s, wParam))
            return CB_ERR;
        s->items[static_cast<std::size_t>(static_cast<int>(wParam))].data = lParam;
        return TRUE;
    case CB_FINDSTRINGEXACT:
        return findExact(s, wParam, lParam);
    case CB_SHOWDROPDOWN:
        if (wParam)
            openList(hwnd, s);
        else
            closeList(hwnd, s, false, -1);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return s->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return CB_ERR;
        // Worked out from the box and the open height without asking the list, so it can be
        // answered while the list is closed.
        GetWindowRect(hwnd, r);
        r->right = std::max<LONG>(r->right, r->left + s->droppedWidth);
        r->bottom = r->top + std::max(s->openHeight, closedHeight(s));
        return TRUE;
    }
    case CB_SETDROPPEDWIDTH:
        s->droppedWidth = std::max(0, static_cast<int>(wParam));
        return s->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
        RECT r;
        GetWindowRect(hwnd, &r);
        return std::max(static_cast<int>(r.right - r.left), s->droppedWidth);
    }
    case CB_GETITEMHEIGHT:
        return s->itemHeight;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void writeLines(port::user::DumpWriter& out, const ComboState* s) {
    out.key("lines");
    out.beginArray();
    for (const ComboItem& item : s->items)
        out.value(std::u16string_view(item.text));
    out.endArray();
}

void dumpCombo(HWND hwnd, port::user::DumpWriter& out) {
    out.beginObject();
    if (auto* s = stateOf<ComboState>(hwnd)) {
        writeLines(out, s);
        out.member("selection", s->selected);
        out.member("dropped", s->dropped);
    }
    out.endObject();
}

void dumpList(HWND list, port::user::DumpWriter& out) {
    out.beginObject();
    if (ComboState* s = ownerState(list)) {
        writeLines(out, s);
        out.member("highlighted", s->hot);
        out.member("firstShown", s->top);
    }
    out.endObject();
}

} // namespace

bool registerComboBoxClass() {
    // Both classes are needed, as openList creates its window from WC_COMBOLBOX. When the first
    // registration fails, the second is not tried.
    return registerControlClass(WC_COMBOLBOX, listProc, dumpList) &&
           registerControlClass(WC_COMBOBOX, ComboControl::proc, dumpCombo);
}

} // namespace port::comctl
