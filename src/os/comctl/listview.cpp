// The list view control, class "SysListView32".
//
// Styles: LVS_ICON, LVS_REPORT, LVS_SMALLICON, LVS_LIST (LVS_TYPEMASK, read at every use, so that a style
// change takes effect at the next paint), LVS_SINGLESEL, LVS_SHOWSELALWAYS, LVS_ALIGNTOP and LVS_ALIGNLEFT
// (icons in rows or in columns), LVS_NOLABELWRAP, LVS_NOSCROLL, LVS_NOCOLUMNHEADER, LVS_SHAREIMAGELISTS (the
// control destroys its image lists with itself unless the style is set).
// Messages: LVM_INSERTITEMW, LVM_SETITEMW, LVM_GETITEMW (LVIF_TEXT with cchTextMax truncation, LVIF_IMAGE,
// LVIF_PARAM, LVIF_STATE), LVM_SETITEMSTATE (-1 for every item), LVM_GETITEMSTATE, LVM_GETITEMCOUNT,
// LVM_DELETEITEM, LVM_DELETEALLITEMS, LVM_GETNEXTITEM (LVNI_ALL, LVNI_FOCUSED, LVNI_SELECTED and the four
// directions), LVM_GETITEMRECT (LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL, LVIR_SELECTBOUNDS), LVM_HITTEST,
// LVM_ENSUREVISIBLE, LVM_ARRANGE, LVM_GETTOPINDEX, LVM_GETSELECTEDCOUNT, LVM_SETIMAGELIST and
// LVM_GETIMAGELIST (LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE kept), LVM_SETBKCOLOR, LVM_GETBKCOLOR,
// LVM_SETTEXTCOLOR, LVM_GETTEXTCOLOR, LVM_SETTEXTBKCOLOR, LVM_GETTEXTBKCOLOR, LVM_INSERTCOLUMNW,
// LVM_GETCOLUMNW, LVM_SETCOLUMNWIDTH (LVSCW_AUTOSIZE, LVSCW_AUTOSIZE_USEHEADER), LVM_GETCOLUMNWIDTH;
// WM_PAINT, WM_ERASEBKGND, WM_SETFONT, WM_GETFONT, WM_SIZE, WM_SETFOCUS, WM_KILLFOCUS, WM_GETDLGCODE,
// WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_MOUSEMOVE, WM_LBUTTONUP, WM_KEYDOWN, WM_NCCREATE, WM_NCDESTROY.
// Notifications to the parent: LVN_ITEMCHANGING (a nonzero answer refuses the change), LVN_ITEMCHANGED,
// LVN_INSERTITEM, LVN_DELETEITEM, LVN_DELETEALLITEMS, LVN_KEYDOWN (before the key acts), NM_CLICK
// (NMITEMACTIVATE with the item under the stylus at its release, -1 on empty space), NM_DBLCLK, NM_RETURN,
// NM_SETFOCUS, NM_KILLFOCUS, NM_CUSTOMDRAW (NMLVCUSTOMDRAW: CDDS_PREPAINT; CDDS_ITEMPREPAINT and
// CDDS_ITEMPOSTPAINT per item when asked; CDDS_POSTPAINT when asked; clrText and clrTextBk of an item are
// honoured unless the item shows the selection; CDRF_NEWFONT, CDRF_SKIPDEFAULT). All state lives in the
// window's extra bytes, so a subclassed control keeps working.
#include "os/comctl/listview.h"
#include "os/backend/screen.h"
#include "os/comctl/control_support.h"
#include "os/comctl/imagelist.h"
#include "os/comctl/view_scroll.h"
#include "os/gdi/gdi.h"
#include "os/user/describe.h"
#include "os/user/dialog.h"
#include "os/user/user.h"

#include <algorithm>
#include <string>
#include <vector>

namespace port::comctl {

namespace {

constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;

// One row or icon. `image` is an index into the normal or the small list, depending on the view,
// and its default of 0 shows the first image for an item inserted without LVIF_IMAGE.
struct Item {
    std::u16string text;
    // Entry 0 is column 1. The vector grows only when a text is set, so it can be shorter than the
    // column list, and readers must check its size.
    std::vector<std::u16string> subItems; // columns 1, 2 ... in report view
    int image = 0;
    LPARAM param = 0;
    // LVIS_ bits. They are written in changeItemState alone, so a change does not bypass the
    // notifications to the parent.
    UINT state = 0;
};

// A report column. insertColumn and setColumnWidth keep `width` at 0 or more, which the running
// sums of column positions rely on.
struct Column {
    std::u16string text;
    int width = 0;
    int fmt = LVCFMT_LEFT;
};

// The whole state of one control. Any notification runs the parent's code, which may delete items
// or destroy the window, so code that goes on after a notify must check IsWindow, fetch this state
// again with stateOf and recheck its index.
struct ListViewState {
    std::vector<Item> items;
    std::vector<Column> columns;
    HIMAGELIST normal = nullptr;
    HIMAGELIST small = nullptr;
    HIMAGELIST stateList = nullptr;
    COLORREF bk = GetSysColor(COLOR_WINDOW);
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    // CLR_DEFAULT makes labels use `bk`, and CLR_NONE leaves the label's background unpainted.
    COLORREF textBk = CLR_DEFAULT;
    HFONT font = nullptr;
    bool hasFocus = false;
    // Set by a press on the item area and cleared by the release or the loss of the capture.
    // onButtonUp sends NM_CLICK only while it is set, so a release without such a press is
    // ignored.
    bool pressed = false;
    ViewScroll scroll;
};

ListViewState* stateOf(HWND hwnd) {
    return comctl::stateOf<ListViewState>(hwnd);
}

HFONT fontOf(const ListViewState& s) {
    return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The defaults also apply when the handle no longer names a list, so the layout keeps a usable
// size.
SIZE iconSize(HIMAGELIST list, int defaultCx, int defaultCy) {
    int cx = 0;
    int cy = 0;
    if (list && ImageList_GetIconSize(list, &cx, &cy))
        return SIZE{cx, cy};
    return SIZE{defaultCx, defaultCy};
}

// Everything that places items: measured once per operation from the style, the font, the image lists and
// the client area, and the scroll bars that this arrangement needs.
struct Layout {
    DWORD view = LVS_ICON;
    // True when items fill a column downwards before starting the next: in list view, and in icon
    // view with LVS_ALIGNLEFT. A "line" of the grid is then a column.
    bool columnMajor = false;
    int lineHeight = 0;
    SIZE icon{0, 0}; // the drawn image (normal list in icon view, small list otherwise)
    int cellWidth = 0;
    int cellHeight = 0;
    int iconAreaHeight = 0; // icon view: the band of the cell above the label
    int header = 0;         // report view: the column header's height
    int perLine = 1;        // items per row (or per column when columnMajor)
    RECT view_{0, 0, 0, 0}; // the part of the client area that shows items, below the header
    // How far the content is scrolled; cellOrigin subtracts both offsets to get client
    // coordinates.
    int scrollX = 0;
    int scrollY = 0;
};

int reportWidth(const ListViewState& s) {
    int w = 0;
    for (const Column& c : s.columns)
        w += c.width;
    return w;
}

// Builds the arrangement in order: font metrics, cell size for the view, then the scroll layout,
// which settles items per line and offsets. It is more than a query, since it also updates the
// scroll state and the window's scroll bar styles.
Layout measure(HWND hwnd, ListViewState& s) {
    Layout l;
    const DWORD style = styleOf(hwnd);
    l.view = style & LVS_TYPEMASK;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, fontOf(s));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    l.lineHeight = tm.tmHeight;
    int widest = 0;
    // Only these two views take their cell width from the texts, so the pass over all items is
    // left out for the others.
    if (l.view == LVS_SMALLICON || l.view == LVS_LIST)
        for (const Item& item : s.items)
            widest = std::max(widest, textWidth(dc, item.text));
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);

    RECT client{};
    GetClientRect(hwnd, &client);
    if (l.view == LVS_ICON) {
        l.icon = iconSize(s.normal, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
        // With unscaled values, a 32-pixel icon and 13-pixel text lines give a band of 32 + 8 = 40
        // and a cell of 40 + 26 + 6 = 72. The cell has room for two label lines even if labels are
        // not wrapped.
        l.iconAreaHeight = l.icon.cy + dpY(8);
        l.cellWidth = std::max<int>(dpX(75), l.icon.cx + dpX(8));
        l.cellHeight = l.iconAreaHeight + 2 * l.lineHeight + dpY(6);
        l.columnMajor = (style & LVS_ALIGNMASK) == LVS_ALIGNLEFT;
    } else {
        // A report without a small image list reserves no room for images, so its text starts at
        // the left edge. The small icon and list views keep the system's small icon size free even
        // without a list.
        const SIZE smallDefault = (l.view == LVS_REPORT && !s.small)
                                      ? SIZE{0, 0}
                                      : SIZE{GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)};
        l.icon = iconSize(s.small, smallDefault.cx, smallDefault.cy);
        l.cellHeight = std::max<int>(l.lineHeight, l.icon.cy) + 2;
        l.cellWidth = l.view == LVS_REPORT ? reportWidth(s) : l.icon.cx + widest + dpX(10);
        l.columnMajor = l.view == LVS_LIST;
        if (l.view == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER))
            l.header = l.lineHeight + dpY(6);
    }
    // A report without columns has a width of 0. At least 1 is needed because the row calculation
    // below and LVM_GETTOPINDEX divide by it.
    l.cellWidth = std::max(1, l.cellWidth);
    const int count = static_cast<int>(s.items.size());
    const bool noScroll = (style & LVS_NOSCROLL) != 0;
    const bool report = l.view == LVS_REPORT;
    RECT below = client;
    // The header takes its height from the top of the scrolled area. The limit keeps the rectangle
    // from turning inside out in a window shorter than the header.
    below.top = std::min(client.bottom, client.top + l.header);
    // The callback says how large the content is for a given room. It also sets perLine, and a
    // later run overwrites it, so the value left belongs to the last room tried.
    const SIZE content = s.scroll.layout(
        below,
        [&](int w, int h) -> SIZE {
            if (report)
                return SIZE{l.cellWidth, count * l.cellHeight};
            if (l.columnMajor) {
                // Room for 4 items per column puts 10 items into (10 + 3) / 4 = 3 columns. The
                // minimum of 1 keeps a very low window from causing a division by zero.
                l.perLine = std::max(1, h / l.cellHeight);
                return SIZE{((count + l.perLine - 1) / l.perLine) * l.cellWidth,
                            std::min(count, l.perLine) * l.cellHeight};
            }
            // The same reckoning by rows. A window narrower than one cell still gets one item per
            // row.
            l.perLine = std::max(1, w / l.cellWidth);
            return SIZE{std::min(count, l.perLine) * l.cellWidth,
                        ((count + l.perLine - 1) / l.perLine) * l.cellHeight};
        },
        !noScroll && (report || l.columnMajor), !noScroll && !l.columnMajor);
    (void)content;
    s.scroll.showInStyle(hwnd);
    // A report is a grid one item wide, which lets cellOrigin and neighbour treat it like the
    // other views.
    if (report)
        l.perLine = 1;
    // View and offsets are read after the layout call, because that call decides them.
    l.view_ = s.scroll.view();
    l.scrollX = s.scroll.x();
    l.scrollY = s.scroll.y();
    return l;
}

// Client coordinates with scrolling already applied, so the rectangles of items scrolled away lie
// outside Layout::view_.
struct ItemRects {
    RECT bounds;
    RECT icon;
    RECT label;
};

// The item's cell origin in client coordinates.
POINT cellOrigin(const Layout& l, int index) {
    const int line = index / l.perLine;
    const int pos = index % l.perLine;
    const int col = l.columnMajor ? line : pos;
    const int row = l.columnMajor ? pos : line;
    return POINT{l.view_.left + col * l.cellWidth - l.scrollX, l.view_.top + row * l.cellHeight - l.scrollY};
}

// Painting, hit tests, scrolling and LVM_GETITEMRECT all use these rectangles, so a tap lands on
// what is drawn. The index is not checked here and must be valid. Every view but the report
// measures the item's text on each call.
ItemRects rectsOf(HWND hwnd, const ListViewState& s, const Layout& l, int index) {
    const POINT o = cellOrigin(l, index);
    ItemRects r{};
    if (l.view == LVS_ICON) {
        r.icon = RECT{o.x, o.y, o.x + l.cellWidth, o.y + l.iconAreaHeight};
        const std::u16string& text = s.items[static_cast<std::size_t>(index)].text;
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, fontOf(s));
        // The text gets 2 pixels less on either side. labelWidth adds these 4 back, and
        // drawItemDefault insets by the same 2 when it draws.
        RECT calc{0, 0, l.cellWidth - 4, 0};
        const bool wrap = !(styleOf(hwnd) & LVS_NOLABELWRAP);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc,
                  DT_CALCRECT | DT_NOPREFIX | DT_CENTER | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        const int lines = wrap ? 2 : 1;
        // The label is at least one line high, even for an empty text, and at most two, or one
        // with LVS_NOLABELWRAP. With 13-pixel lines a text that wraps to 39 is cut to 26.
        const int textHeight = std::clamp<int>(calc.bottom - calc.top, l.lineHeight, lines * l.lineHeight);
        const int labelWidth = std::min<int>(calc.right - calc.left + 4, l.cellWidth);
        // The label hugs its text and is centred in the cell, so the selection colour covers just
        // the text and not the full cell width.
        const int left = o.x + (l.cellWidth - labelWidth) / 2;
        r.label = RECT{left, r.icon.bottom, left + labelWidth, r.icon.bottom + textHeight + 2};
        // Full cell width, but only down to the end of this label, so a one-line item is shorter
        // than its cell.
        r.bounds = RECT{o.x, o.y, o.x + l.cellWidth, r.label.bottom};
        return r;
    }
    r.icon = RECT{o.x, o.y, o.x + l.icon.cx, o.y + l.cellHeight};
    if (l.view == LVS_REPORT) {
        const int first = s.columns.empty() ? l.cellWidth : s.columns[0].width;
        // The label ends with the first column. When that column is narrower than the image, the
        // label becomes empty instead of getting a right edge before its left one.
        r.label = RECT{r.icon.right, o.y, std::max<int>(r.icon.right, o.x + first), o.y + l.cellHeight};
        r.bounds = RECT{o.x, o.y, o.x + l.cellWidth, o.y + l.cellHeight};
        return r;
    }
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, fontOf(s));
    const int w = textWidth(dc, s.items[static_cast<std::size_t>(index)].text);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // The label follows the text's width up to the cell's edge. The bounds end with it, so the
    // space behind a short text belongs to no item.
    r.label = RECT{r.icon.right, o.y, std::min<int>(r.icon.right + w + dpX(6), o.x + l.cellWidth),
                   o.y + l.cellHeight};
    r.bounds = RECT{o.x, o.y, r.label.right, o.y + l.cellHeight};
    return r;
}

// The signed test rejects a -1 that arrives as a huge unsigned WPARAM; the size test covers the
// rest.
bool validIndex(const ListViewState& s, WPARAM index) {
    return static_cast<INT_PTR>(index) >= 0 && static_cast<std::size_t>(index) < s.items.size();
}

// Repaints one item's bounds where it lies under the current arrangement; an index that is no
// longer valid is ignored.
void invalidateItem(HWND hwnd, ListViewState& s, int index) {
    if (!validIndex(s, static_cast<WPARAM>(index)))
        return;
    const Layout l = measure(hwnd, s);
    RECT r = rectsOf(hwnd, s, l, index).bounds;
    InvalidateRect(hwnd, &r, TRUE);
}

// One item's state change, offered to the parent first (LVN_ITEMCHANGING) and reported after
// (LVN_ITEMCHANGED). False when the parent refused it or the window went away meanwhile.
bool changeItemState(HWND hwnd, int index, UINT newState) {
    ListViewState* s = stateOf(hwnd);
    if (!s || !validIndex(*s, static_cast<WPARAM>(index)))
        return false;
    // This reference holds only until the notification below, in which the parent may insert or
    // delete items. What is needed later is copied into `nm`.
    const Item& item = s->items[static_cast<std::size_t>(index)];
    // An unchanged state counts as success and sends no notifications.
    if (item.state == newState)
        return true;
    NMLISTVIEW nm{};
    nm.iItem = index;
    nm.uNewState = newState;
    nm.uOldState = item.state;
    nm.uChanged = LVIF_STATE;
    nm.lParam = item.param;
    if (notify(hwnd, nm.hdr, LVN_ITEMCHANGING) != 0)
        return false;
    // The parent has run, so window, state and index are all checked anew before the write.
    s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    if (!s || !validIndex(*s, static_cast<WPARAM>(index)))
        return false;
    s->items[static_cast<std::size_t>(index)].state = newState;
    invalidateItem(hwnd, *s, index);
    notify(hwnd, nm.hdr, LVN_ITEMCHANGED);
    // The second notification can end the window too; the callers learn it from this answer.
    return IsWindow(hwnd) != FALSE;
}

// Applies `state` under `mask` to one item. Taking the focus takes it from every other item, and with single
// selection so does taking the selection; the other items change first, as the platform's list does.
bool setItemState(HWND hwnd, int index, UINT state, UINT mask) {
    ListViewState* s = stateOf(hwnd);
    if (!s || !validIndex(*s, static_cast<WPARAM>(index)))
        return false;
    const UINT old = s->items[static_cast<std::size_t>(index)].state;
    // Bits outside the mask keep their value: an item that has the focus and is given
    // LVIS_SELECTED under the same mask ends with both bits.
    const UINT wanted = (old & ~mask) | (state & mask);
    UINT takeAway = 0;
    // Only a bit that the item newly gains is taken from the others, so repeating a state does not
    // start the loop below.
    if ((wanted & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
        takeAway |= LVIS_FOCUSED;
    if ((wanted & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (styleOf(hwnd) & LVS_SINGLESEL))
        takeAway |= LVIS_SELECTED;
    if (takeAway) {
        // The state pointer and the item count are read afresh on each turn, because every change
        // notifies the parent.
        for (std::size_t i = 0; s && i < s->items.size(); ++i) {
            if (static_cast<int>(i) == index || !(s->items[i].state & takeAway))
                continue;
            changeItemState(hwnd, static_cast<int>(i), s->items[i].state & ~takeAway);
            s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
        }
        // The changes to the other items may have removed the target itself.
        if (!s || !validIndex(*s, static_cast<WPARAM>(index)))
            return false;
    }
    return changeItemState(hwnd, index, wanted);
}

void selectAndFocus(HWND hwnd, int index) {
    setItemState(hwnd, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Returns the first item whose rectangles contain the point, or -1, and writes `flags` in either
// case, so the pointer must not be null. Only points inside view_ are tested; an item scrolled
// under the header or a scroll bar cannot be hit there.
int hitTest(HWND hwnd, ListViewState& s, POINT p, UINT* flags) {
    const Layout l = measure(hwnd, s);
    if (PtInRect(&l.view_, p)) {
        for (std::size_t i = 0; i < s.items.size(); ++i) {
            const ItemRects r = rectsOf(hwnd, s, l, static_cast<int>(i));
            if (PtInRect(&r.icon, p) && r.icon.right > r.icon.left) {
                *flags = LVHT_ONITEMICON;
                return static_cast<int>(i);
            }
            // In a report the whole row counts as the label, so a tap on a later column or on
            // empty row space finds the item.
            if (PtInRect(&r.label, p) || (l.view == LVS_REPORT && PtInRect(&r.bounds, p))) {
                *flags = LVHT_ONITEMLABEL;
                return static_cast<int>(i);
            }
        }
    }
    *flags = LVHT_NOWHERE;
    return -1;
}

// Scrolls by the smallest distance that shows the item; with `partialOk` an item of which any part
// is visible stays where it is. True means that the index was valid, not that something moved.
bool ensureVisible(HWND hwnd, ListViewState& s, int index, bool partialOk) {
    if (!validIndex(s, static_cast<WPARAM>(index)))
        return false;
    const Layout l = measure(hwnd, s);
    const RECT r = rectsOf(hwnd, s, l, index).bounds;
    const RECT& v = l.view_;
    auto fits = [](int lo, int hi, int vlo, int vhi, bool partial) {
        return partial ? (hi > vlo && lo < vhi) : (lo >= vlo && hi <= vhi);
    };
    int x = l.scrollX;
    int y = l.scrollY;
    // With a view from 0 to 100, an item at 110 to 130 scrolls by 30, which aligns its bottom
    // edge. One at 50 to 200 does not fit, and the smaller distance of 50 aligns its top. One
    // starting at -20 scrolls back by 20.
    if (!fits(r.top, r.bottom, v.top, v.bottom, partialOk))
        y += r.top < v.top ? r.top - v.top : std::min(r.bottom - v.bottom, r.top - v.top);
    if (!fits(r.left, r.right, v.left, v.right, partialOk))
        x += r.left < v.left ? r.left - v.left : std::min(r.right - v.right, r.left - v.left);
    if (s.scroll.scrollTo(x, y))
        InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

// The item beside `from` in a direction, through the grid of the current arrangement; -1 at the edge.
int neighbour(const Layout& l, int count, int from, UINT direction) {
    // With 10 items in rows of 4, item 6 has item 2 above and item 7 to its right. Below it would
    // be 10, which does not exist, so the answer is -1.
    const int line = from / l.perLine;
    const int pos = from % l.perLine;
    int col = l.columnMajor ? line : pos;
    int row = l.columnMajor ? pos : line;
    switch (direction) {
    case LVNI_ABOVE:
        --row;
        break;
    case LVNI_BELOW:
        ++row;
        break;
    case LVNI_TOLEFT:
        --col;
        break;
    case LVNI_TORIGHT:
        ++col;
        break;
    // A combination of directions matches no case and finds nothing.
    default:
        return -1;
    }
    if (col < 0 || row < 0)
        return -1;
    // Stops a step off the end of a line. Without it, going right from item 3 in rows of 4 would
    // compute index 4, the first item of the next row.
    if (l.columnMajor ? row >= l.perLine : col >= l.perLine)
        return -1;
    const int index = l.columnMajor ? col * l.perLine + row : row * l.perLine + col;
    // The last line may be only partly filled, so a position inside the grid can still be past the
    // last item.
    return index < count ? index : -1;
}

// Searches either along a direction in the grid or forward by index. The start item itself is not
// examined, so a caller can pass each result back in to walk through all matches.
int nextItem(HWND hwnd, ListViewState& s, int start, UINT flags) {
    const int count = static_cast<int>(s.items.size());
    const UINT direction = flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT);
    const UINT wanted = flags & (LVNI_FOCUSED | LVNI_SELECTED);
    // An item must have each state that is asked for; with neither flag given, every item matches.
    auto matches = [&](int i) {
        UINT st = s.items[static_cast<std::size_t>(i)].state;
        return ((wanted & LVNI_FOCUSED) == 0 || (st & LVIS_FOCUSED)) &&
               ((wanted & LVNI_SELECTED) == 0 || (st & LVIS_SELECTED));
    };
    if (direction) {
        // A direction needs an item to start from, unlike the search by index.
        if (start < 0 || start >= count)
            return -1;
        const Layout l = measure(hwnd, s);
        // Goes on in a straight line past items that do not match. Each step moves one cell, so
        // the walk ends at the grid's edge.
        for (int i = neighbour(l, count, start, direction); i >= 0; i = neighbour(l, count, i, direction))
            if (matches(i))
                return i;
        return -1;
    }
    // Any negative start begins at item 0.
    for (int i = std::max(-1, start) + 1; i < count; ++i)
        if (matches(i))
            return i;
    return -1;
}

int focusedItem(const ListViewState& s) {
    for (std::size_t i = 0; i < s.items.size(); ++i)
        if (s.items[i].state & LVIS_FOCUSED)
            return static_cast<int>(i);
    return -1;
}

// ---- painting

COLORREF resolved(COLORREF c, COLORREF fallback) {
    return c == CLR_DEFAULT ? fallback : c;
}

// An image index outside the list, such as -1, draws nothing and leaves the item's image area as
// it was erased.
void drawImage(HIMAGELIST list, int image, HDC dc, int x, int y, UINT style) {
    if (list && image >= 0 && image < ImageList_GetImageCount(list))
        ImageList_Draw(list, image, dc, x, y, style);
}

// Draws the image, then the label's background, its text, the report's further columns and last
// the focus frame, which would otherwise be painted over. The two colours come from the custom
// draw structure, so they carry what the parent chose.
void drawItemDefault(HWND hwnd, ListViewState& s, const Layout& l, HDC dc, int index, const ItemRects& r,
                     COLORREF textColour, COLORREF textBk) {
    const Item& item = s.items[static_cast<std::size_t>(index)];
    // A list without the focus hides its selection unless LVS_SHOWSELALWAYS is set.
    const bool selected = (item.state & LVIS_SELECTED) && (s.hasFocus || (styleOf(hwnd) & LVS_SHOWSELALWAYS));
    COLORREF ink = resolved(textColour, GetSysColor(COLOR_WINDOWTEXT));
    COLORREF back = resolved(textBk, s.bk);
    // The selection's colours replace the parent's. Without the focus the button colours are used
    // in place of the highlight.
    if (selected) {
        back = GetSysColor(s.hasFocus ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        ink = GetSysColor(s.hasFocus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
    }
    HIMAGELIST images = l.view == LVS_ICON ? s.normal : s.small;
    const UINT drawStyle = (selected && s.hasFocus) ? ILD_SELECTED : ILD_NORMAL;
    // Icon view centres the image in the band above the label; the other views put it at the left
    // edge, centred in height.
    if (l.view == LVS_ICON)
        drawImage(images, item.image, dc, r.icon.left + (r.icon.right - r.icon.left - l.icon.cx) / 2,
                  r.icon.top + (r.icon.bottom - r.icon.top - l.icon.cy) / 2, drawStyle);
    else
        drawImage(images, item.image, dc, r.icon.left,
                  r.icon.top + (r.icon.bottom - r.icon.top - l.icon.cy) / 2, drawStyle);
    // CLR_NONE leaves what is already behind the label visible.
    if (back != CLR_NONE) {
        HBRUSH brush = CreateSolidBrush(back);
        FillRect(dc, &r.label, brush);
        DeleteObject(brush);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    RECT text = r.label;
    InflateRect(&text, -2, 0);
    if (l.view == LVS_ICON) {
        text.top += 1;
        const UINT wrap = (styleOf(hwnd) & LVS_NOLABELWRAP) ? DT_SINGLELINE : DT_WORDBREAK;
        DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
                  DT_CENTER | DT_NOPREFIX | DT_END_ELLIPSIS | wrap);
    } else {
        DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
                  DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    if (l.view == LVS_REPORT) {
        // The highlight covers only the first column's label, so the other columns go back to the
        // unselected text colour; highlight ink could be unreadable on the plain background.
        SetTextColor(dc, resolved(textColour, GetSysColor(COLOR_WINDOWTEXT)));
        int x = r.bounds.left + (s.columns.empty() ? 0 : s.columns[0].width);
        for (std::size_t c = 1; c < s.columns.size(); ++c) {
            RECT cell{x + dpX(6), r.bounds.top, x + s.columns[c].width - 2, r.bounds.bottom};
            // The position moves on before the test for a missing text, so an item with fewer
            // texts does not shift the columns after it.
            x += s.columns[c].width;
            if (c - 1 >= item.subItems.size())
                continue;
            const std::u16string& t = item.subItems[c - 1];
            const UINT align = (s.columns[c].fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                               : (s.columns[c].fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                                                          : DT_LEFT;
            DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &cell,
                      align | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        }
    }
    // The frame needs both the item's focus bit and the control's focus, so a list in the
    // background shows none.
    if ((item.state & LVIS_FOCUSED) && s.hasFocus)
        DrawFocusRect(dc, &r.label);
}

// Drawn outside the item clipping, since the header lies above view_. The band fills the client
// width even where no column reaches.
void drawHeader(HWND hwnd, const ListViewState& s, const Layout& l, HDC dc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    RECT band{client.left, client.top, client.right, client.top + l.header};
    FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
    HBRUSH edge = GetSysColorBrush(COLOR_BTNSHADOW);
    RECT bottom{band.left, band.bottom - 1, band.right, band.bottom};
    FillRect(dc, &bottom, edge);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // Follows the rows when scrolled sideways. The vertical offset is not used, so the header
    // stays in place while rows scroll.
    int x = client.left - l.scrollX;
    for (const Column& c : s.columns) {
        RECT cell{x + dpX(6), band.top, x + c.width - dpX(6), band.bottom - 1};
        DrawTextW(dc, c.text.c_str(), static_cast<int>(c.text.size()), &cell,
                  DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        x += c.width;
        // The divider takes the last pixel of the column, so it adds nothing to the width.
        RECT divider{x - 1, band.top + 2, x, band.bottom - 3};
        FillRect(dc, &divider, edge);
    }
}

// One structure serves all stages of a paint. What the parent writes into it stays there until
// onPaint sets the field again.
LRESULT customDraw(HWND hwnd, NMLVCUSTOMDRAW& cd, DWORD stage) {
    cd.nmcd.dwDrawStage = stage;
    return notify(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
}

// Paints in a fixed order: the parent's prepaint, the visible items, the header, the parent's
// postpaint and the scroll bars. The layout is measured once, and the state pointer is fetched
// again after each notification.
void onPaint(HWND hwnd) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    ListViewState* s = stateOf(hwnd);
    if (!dc || !s) {
        // BeginPaint needs its EndPaint even when nothing is drawn.
        EndPaint(hwnd, &ps);
        return;
    }
    // Paired with the RestoreDC before EndPaint, which also puts back the DC's font and colours
    // after the parent changed them.
    const int saved = SaveDC(dc);
    SelectObject(dc, fontOf(*s));
    const Layout l = measure(hwnd, *s);
    RECT client{};
    GetClientRect(hwnd, &client);
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    cd.clrText = s->text;
    cd.clrTextBk = s->textBk;
    const LRESULT pre = customDraw(hwnd, cd, CDDS_PREPAINT);
    s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    // CDRF_SKIPDEFAULT here leaves out the items, the header and the postpaint notification; the
    // scroll bars are still drawn.
    if (s && !(pre & CDRF_SKIPDEFAULT)) {
        // A second save level holds the clipping to the item area, so it can be undone for the
        // header while the outer state stays saved.
        const int inner = SaveDC(dc);
        IntersectClipRect(dc, l.view_.left, l.view_.top, l.view_.right, l.view_.bottom);
        for (std::size_t i = 0; s && i < s->items.size(); ++i) {
            const int index = static_cast<int>(i);
            const ItemRects r = rectsOf(hwnd, *s, l, index);
            RECT shown{};
            // An item outside the area to repaint, or scrolled out of view, is neither drawn nor
            // announced to the parent.
            if (!IntersectRect(&shown, &r.bounds, &ps.rcPaint) || !IntersectRect(&shown, &r.bounds, &l.view_))
                continue;
            const Item& item = s->items[i];
            cd.nmcd.dwItemSpec = i;
            cd.nmcd.rc = r.bounds;
            cd.nmcd.uItemState = ((item.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) |
                                 ((item.state & LVIS_FOCUSED) && s->hasFocus ? CDIS_FOCUS : 0);
            cd.nmcd.lItemlParam = item.param;
            // The colours are set anew for each item; otherwise a colour that the parent chose for
            // one item would carry over to the next.
            cd.clrText = s->text;
            cd.clrTextBk = s->textBk;
            cd.iSubItem = 0;
            SelectObject(dc, fontOf(*s));
            // A parent that did not ask for item notifications gets none, and the answer 0 stands
            // for default drawing.
            const LRESULT answer = (pre & CDRF_NOTIFYITEMDRAW) ? customDraw(hwnd, cd, CDDS_ITEMPREPAINT) : 0;
            s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
            // The parent may have deleted items, so `item` must not be used from here on and the
            // index is checked before drawing.
            if (!s || !validIndex(*s, i))
                break;
            // The owner may have chosen a font of its own for this item (CDRF_NEWFONT); otherwise the
            // control's font is put back in case the owner left another one selected.
            if (!(answer & CDRF_NEWFONT))
                SelectObject(dc, fontOf(*s));
            if (!(answer & CDRF_SKIPDEFAULT))
                drawItemDefault(hwnd, *s, l, dc, index, r, cd.clrText, cd.clrTextBk);
            // The postpaint of an item is sent only if the parent asked for item stages at
            // prepaint and for this one in its answer to the item.
            if ((pre & CDRF_NOTIFYITEMDRAW) && (answer & CDRF_NOTIFYPOSTPAINT)) {
                cd.nmcd.rc = r.bounds;
                customDraw(hwnd, cd, CDDS_ITEMPOSTPAINT);
                s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
            }
        }
        // Lifts the clipping to view_, which would cut off the header.
        RestoreDC(dc, inner);
        if (s && l.header > 0)
            drawHeader(hwnd, *s, l, dc);
        // The structure still describes the last item, so its item fields are cleared for the
        // stage that concerns the whole control.
        if (s && (pre & CDRF_NOTIFYPOSTPAINT)) {
            cd.nmcd.dwItemSpec = 0;
            cd.nmcd.rc = client;
            cd.nmcd.uItemState = 0;
            cd.nmcd.lItemlParam = 0;
            customDraw(hwnd, cd, CDDS_POSTPAINT);
            s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
        }
    }
    // The scroll bars come last and so lie over anything the parent painted. They are skipped when
    // the window is gone.
    if (s)
        s->scroll.draw(dc);
    RestoreDC(dc, saved);
    EndPaint(hwnd, &ps);
}

// ---- messages

LRESULT insertItem(HWND hwnd, ListViewState& s, const LVITEMW* in) {
    // Only whole items can be inserted; texts for further columns are added afterwards through
    // setItem.
    if (!in || in->iItem < 0 || in->iSubItem != 0)
        return -1;
    Item item;
    if ((in->mask & LVIF_TEXT) && in->pszText)
        item.text = in->pszText;
    if (in->mask & LVIF_IMAGE)
        item.image = in->iImage;
    if (in->mask & LVIF_PARAM)
        item.param = in->lParam;
    // The state is held back and applied after the insertion through setItemState, so that focus
    // and single selection are taken from other items and the parent is told.
    const UINT state = (in->mask & LVIF_STATE) ? (in->state & in->stateMask) : 0;
    // An index past the end appends: 100 in a list of 3 items becomes 3. The real index is
    // returned.
    const int index = std::min(in->iItem, static_cast<int>(s.items.size()));
    s.items.insert(s.items.begin() + index, std::move(item));
    InvalidateRect(hwnd, nullptr, TRUE);
    NMLISTVIEW nm{};
    nm.iItem = index;
    notify(hwnd, nm.hdr, LVN_INSERTITEM);
    // `s` may be gone after the notification, so from here only the window handle is used.
    if (state && IsWindow(hwnd))
        setItemState(hwnd, index, state, state);
    return index;
}

LRESULT setItem(HWND hwnd, ListViewState& s, const LVITEMW* in) {
    if (!in || !validIndex(s, static_cast<WPARAM>(in->iItem)) || in->iSubItem < 0)
        return FALSE;
    Item& item = s.items[static_cast<std::size_t>(in->iItem)];
    // For a further column only the text can be set; the other mask bits are ignored and the call
    // still succeeds.
    if (in->iSubItem > 0) {
        if (!(in->mask & LVIF_TEXT))
            return TRUE;
        // Missing columns in between are filled with empty texts: setting column 3 of an item that
        // has none makes three entries.
        if (item.subItems.size() < static_cast<std::size_t>(in->iSubItem))
            item.subItems.resize(static_cast<std::size_t>(in->iSubItem));
        item.subItems[static_cast<std::size_t>(in->iSubItem - 1)] = in->pszText ? in->pszText : u"";
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    if (in->mask & LVIF_TEXT)
        item.text = in->pszText ? in->pszText : u"";
    if (in->mask & LVIF_IMAGE)
        item.image = in->iImage;
    if (in->mask & LVIF_PARAM)
        item.param = in->lParam;
    InvalidateRect(hwnd, nullptr, TRUE);
    // The state goes last because it notifies the parent, after which `item` and `s` may be
    // invalid. A refusal makes the call return FALSE although the other fields are already stored.
    if (in->mask & LVIF_STATE)
        return setItemState(hwnd, in->iItem, in->state, in->stateMask) ? TRUE : FALSE;
    return TRUE;
}

// Fills only the fields named in the mask. A column for which no text was stored yields an empty
// text and not a failure, and image, param and state come from the item whatever column is asked
// for.
LRESULT getItem(const ListViewState& s, LVITEMW* out) {
    if (!out || !validIndex(s, static_cast<WPARAM>(out->iItem)) || out->iSubItem < 0)
        return FALSE;
    const Item& item = s.items[static_cast<std::size_t>(out->iItem)];
    if (out->mask & LVIF_TEXT) {
        if (out->iSubItem == 0)
            copyText(item.text, out->pszText, out->cchTextMax);
        else if (static_cast<std::size_t>(out->iSubItem) <= item.subItems.size())
            copyText(item.subItems[static_cast<std::size_t>(out->iSubItem - 1)], out->pszText,
                     out->cchTextMax);
        else
            copyText(u"", out->pszText, out->cchTextMax);
    }
    if (out->mask & LVIF_IMAGE)
        out->iImage = item.image;
    if (out->mask & LVIF_PARAM)
        out->lParam = item.param;
    if (out->mask & LVIF_STATE)
        out->state = item.state & out->stateMask;
    return TRUE;
}

// The parent is told before the item is erased, so it can still query the item and free what
// `param` refers to.
LRESULT deleteItem(HWND hwnd, ListViewState& s, WPARAM index) {
    if (!validIndex(s, index))
        return FALSE;
    NMLISTVIEW nm{};
    nm.iItem = static_cast<int>(index);
    nm.lParam = s.items[index].param;
    notify(hwnd, nm.hdr, LVN_DELETEITEM);
    // The parent may have changed the list during the notification; an index that no longer exists
    // makes the call fail.
    ListViewState* now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    if (!now || !validIndex(*now, index))
        return FALSE;
    now->items.erase(now->items.begin() + static_cast<std::ptrdiff_t>(index));
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT deleteAllItems(HWND hwnd, ListViewState& s) {
    NMLISTVIEW nm{};
    nm.iItem = -1;
    // A parent that answers TRUE to LVN_DELETEALLITEMS gets no LVN_DELETEITEM for each item.
    const bool quiet = notify(hwnd, nm.hdr, LVN_DELETEALLITEMS) != 0;
    ListViewState* now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    if (!now)
        return FALSE;
    if (!quiet) {
        // The notifications run over a copy, so a parent that changes the list meanwhile does not
        // disturb the loop. The control's own items stay in place until all are reported.
        const std::vector<Item> items = now->items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            nm.iItem = static_cast<int>(i);
            nm.lParam = items[i].param;
            notify(hwnd, nm.hdr, LVN_DELETEITEM);
        }
        now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
        if (!now)
            return FALSE;
    }
    (void)s;
    now->items.clear();
    // An empty list has nothing to scroll, and new items should appear from the start.
    now->scroll.scrollTo(0, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT itemRect(HWND hwnd, ListViewState& s, WPARAM index, RECT* rect) {
    if (!rect || !validIndex(s, index))
        return FALSE;
    const Layout l = measure(hwnd, s);
    const ItemRects r = rectsOf(hwnd, s, l, static_cast<int>(index));
    // On entry `left` holds the code of the part that is wanted, and the result overwrites it, so
    // it is read before anything is written.
    switch (rect->left) {
    case LVIR_BOUNDS:
        *rect = r.bounds;
        return TRUE;
    case LVIR_ICON:
        *rect = r.icon;
        return TRUE;
    case LVIR_LABEL:
        *rect = r.label;
        return TRUE;
    case LVIR_SELECTBOUNDS:
        // Image and label alone. In a report this leaves out the further columns that the bounds
        // include.
        UnionRect(rect, &r.icon, &r.label);
        return TRUE;
    // An unknown code leaves the caller's rectangle as it was.
    default:
        return FALSE;
    }
}

LRESULT insertColumn(HWND hwnd, ListViewState& s, WPARAM index, const LVCOLUMNW* in) {
    if (!in || static_cast<INT_PTR>(index) < 0)
        return -1;
    Column c;
    if ((in->mask & LVCF_TEXT) && in->pszText)
        c.text = in->pszText;
    if (in->mask & LVCF_WIDTH)
        c.width = std::max(0, in->cx);
    if (in->mask & LVCF_FMT)
        c.fmt = in->fmt;
    // An index past the last column appends, and the position actually used is returned.
    const std::size_t at = std::min<std::size_t>(index, s.columns.size());
    s.columns.insert(s.columns.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
    InvalidateRect(hwnd, nullptr, TRUE);
    return static_cast<LRESULT>(at);
}

LRESULT getColumn(const ListViewState& s, WPARAM index, LVCOLUMNW* out) {
    // The index is unsigned, so a negative one arrives as a huge value and fails the same test.
    if (!out || index >= s.columns.size())
        return FALSE;
    const Column& c = s.columns[index];
    if (out->mask & LVCF_TEXT)
        copyText(c.text, out->pszText, out->cchTextMax);
    if (out->mask & LVCF_WIDTH)
        out->cx = c.width;
    if (out->mask & LVCF_FMT)
        out->fmt = c.fmt;
    if (out->mask & LVCF_SUBITEM)
        out->iSubItem = static_cast<int>(index);
    return TRUE;
}

// LVSCW_AUTOSIZE fits the widest text of the column; LVSCW_AUTOSIZE_USEHEADER fits the header text as well,
// and the last column then takes the rest of the control's width.
LRESULT setColumnWidth(HWND hwnd, ListViewState& s, WPARAM index, int width) {
    if (index >= s.columns.size())
        return FALSE;
    // Both codes are negative and so cannot be mistaken for real widths.
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, fontOf(s));
        int widest = 0;
        for (const Item& item : s.items) {
            // Column 0 is the item's own text and column n is entry n - 1. An item without a text
            // for this column is passed over.
            const std::u16string* t = index == 0                      ? &item.text
                                      : index <= item.subItems.size() ? &item.subItems[index - 1]
                                                                      : nullptr;
            if (t)
                widest = std::max(widest, textWidth(dc, *t));
        }
        // The first column also holds the image, so the image's width is added to the widest text.
        if (index == 0) {
            const Layout l = measure(hwnd, s);
            widest += l.icon.cx;
        }
        // Room for the insets that drawItemDefault and drawHeader leave beside the text.
        widest += dpX(12);
        if (width == LVSCW_AUTOSIZE_USEHEADER) {
            widest = std::max(widest, textWidth(dc, s.columns[index].text) + dpX(12));
            if (index + 1 == s.columns.size()) {
                RECT client{};
                GetClientRect(hwnd, &client);
                int before = 0;
                for (std::size_t i = 0; i < index; ++i)
                    before += s.columns[i].width;
                // In a client area 240 wide, with 150 taken by the columns before it, the last
                // column becomes at least 90 wide, and wider if its text needs it.
                widest = std::max<int>(widest, client.right - client.left - before);
            }
        }
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        width = widest;
    }
    // Other negative widths become 0, which hides the column's text.
    s.columns[index].width = std::max(0, width);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// Stores the handle and returns the previous one without destroying it, so the replaced list is
// the caller's to destroy. An unknown kind changes nothing and returns 0, as does a slot that was
// empty.
LRESULT setImageList(HWND hwnd, ListViewState& s, WPARAM which, HIMAGELIST list) {
    HIMAGELIST* slot = which == LVSIL_NORMAL  ? &s.normal
                       : which == LVSIL_SMALL ? &s.small
                       : which == LVSIL_STATE ? &s.stateList
                                              : nullptr;
    if (!slot)
        return 0;
    HIMAGELIST old = *slot;
    *slot = list;
    InvalidateRect(hwnd, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
}

// Takes the focus, offers the press to the scroll bars and only then treats it as a tap on an item
// or on empty space.
void onButtonDown(HWND hwnd, ListViewState& s, POINT p) {
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    // SetFocus leads to NM_SETFOCUS at the parent, which may have destroyed the window.
    ListViewState* now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    if (!now)
        return;
    const Layout lineStep = measure(hwnd, *now);
    // A press that the scroll bars accept selects nothing. One cell in either direction is the
    // step for scrolling.
    if (now->scroll.press(p, lineStep.cellWidth, lineStep.cellHeight)) {
        // The capture keeps the moves of a thumb drag coming when the pointer leaves the window.
        if (now->scroll.dragging())
            SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    (void)s;
    UINT flags = 0;
    const int hit = hitTest(hwnd, *now, p, &flags);
    // Set before the selection changes below, because those notify the parent and the state may be
    // gone afterwards.
    now->pressed = true;
    SetCapture(hwnd);
    if (hit >= 0) {
        // A tap without modifier keys leaves the tapped item as the only one selected, and the focus moves to
        // it; every other item changes once.
        for (std::size_t i = 0; now && i < now->items.size(); ++i) {
            // Selection and focus are cleared in one change, so such an item sends one pair of
            // notifications and not two. Items with neither bit are left alone.
            if (static_cast<int>(i) != hit && (now->items[i].state & (LVIS_SELECTED | LVIS_FOCUSED)))
                changeItemState(hwnd, static_cast<int>(i),
                                now->items[i].state & ~(LVIS_SELECTED | LVIS_FOCUSED));
            now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
        }
        // The tapped item comes last, when the others have already given up selection and focus.
        if (now)
            selectAndFocus(hwnd, hit);
    } else {
        // A tap on empty space clears the selection and keeps the focus where it was.
        for (std::size_t i = 0; now && i < now->items.size(); ++i) {
            if (now->items[i].state & LVIS_SELECTED)
                changeItemState(hwnd, static_cast<int>(i), now->items[i].state & ~LVIS_SELECTED);
            now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
        }
    }
}

void onButtonUp(HWND hwnd, ListViewState& s, POINT p) {
    // The end of a scroll bar drag is no click, so nothing is reported to the parent.
    if (s.scroll.dragging()) {
        s.scroll.release();
        ReleaseCapture();
        return;
    }
    if (!s.pressed)
        return;
    // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED back
    // to this control during the call.
    s.pressed = false;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    ListViewState* now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    if (!now)
        return;
    NMITEMACTIVATE nm{};
    // uChanged only serves as a place for the hit flags, which NM_CLICK does not report; it is set
    // back to 0 before the structure is sent.
    nm.iItem = hitTest(hwnd, *now, p, &nm.uChanged);
    nm.uChanged = 0;
    nm.ptAction = p;
    if (nm.iItem >= 0)
        nm.lParam = now->items[static_cast<std::size_t>(nm.iItem)].param;
    notify(hwnd, nm.hdr, NM_CLICK);
}

// Tells the parent of the key, works out a target item and then selects it and scrolls to it. A
// target of -1 leaves everything as it is.
void onKeyDown(HWND hwnd, ListViewState& s, UINT key) {
    NMLVKEYDOWN nm{};
    nm.wVKey = static_cast<WORD>(key);
    notify(hwnd, nm.hdr, LVN_KEYDOWN);
    // The parent often acts on the key, for example by closing the window or refilling the list,
    // so the state and the count are read after it has answered.
    ListViewState* now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    if (!now)
        return;
    (void)s;
    const int count = static_cast<int>(now->items.size());
    if (count == 0)
        return;
    const int focus = focusedItem(*now);
    int target = -1;
    switch (key) {
    case VK_RETURN:
        // Enter is reported only when an item has the focus, and it changes no selection.
        if (focus >= 0) {
            NMHDR hdr{};
            notify(hwnd, hdr, NM_RETURN);
        }
        return;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = count - 1;
        break;
    // Space selects the focused item; without one the target stays -1.
    case VK_SPACE:
        target = focus;
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        // Without a focused item any arrow key starts at the first item.
        if (focus < 0) {
            target = 0;
            break;
        }
        const UINT direction = key == VK_LEFT    ? LVNI_TOLEFT
                               : key == VK_RIGHT ? LVNI_TORIGHT
                               : key == VK_UP    ? LVNI_ABOVE
                                                 : LVNI_BELOW;
        const Layout l = measure(hwnd, *now);
        // At the edge of the grid this is -1, so the selection stays put and does not wrap round.
        target = neighbour(l, count, focus, direction);
        break;
    }
    default:
        return;
    }
    if (target < 0)
        return;
    selectAndFocus(hwnd, target);
    now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    // Asks for full visibility, so an item that is cut off at the edge is scrolled in completely.
    if (now)
        ensureVisible(hwnd, *now, target, false);
}

// The flag is set before the parent is notified, as `s` may not survive that. Everything is
// repainted because selection colours, image tint and focus frame depend on the flag.
void onFocus(HWND hwnd, ListViewState& s, bool gained) {
    s.hasFocus = gained;
    InvalidateRect(hwnd, nullptr, TRUE);
    NMHDR hdr{};
    notify(hwnd, hdr, gained ? NM_SETFOCUS : NM_KILLFOCUS);
}

// The parts of the window procedure that are particular to this control: giving up the image
// lists, painting the background and answering messages.
struct ListViewControl : ControlProc<ListViewControl, ListViewState> {
    static void release(HWND hwnd, ListViewState& s) {
        if (styleOf(hwnd) & LVS_SHAREIMAGELISTS)
            return;
        // Without LVS_SHAREIMAGELISTS the control owns its image lists, as on the platform; one list given
        // for several uses is destroyed once.
        std::vector<HIMAGELIST> owned;
        for (HIMAGELIST list : {s.normal, s.small, s.stateList})
            if (list && std::find(owned.begin(), owned.end(), list) == owned.end())
                owned.push_back(list);
        for (HIMAGELIST list : owned)
            ImageList_Destroy(list);
    }
    // A background of CLR_NONE paints nothing, so what is already on the screen stays behind the
    // items.
    static void erase(HWND hwnd, ListViewState& s, HDC dc) {
        if (s.bk == CLR_NONE)
            return;
        RECT client{};
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(s.bk);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
    }
    static LRESULT handle(HWND hwnd, ListViewState* s, UINT msg, WPARAM wParam, LPARAM lParam);
};

// The cases use `s` without a test, so it must be valid on entry. It may be stale after a call
// that notifies the parent; a case that goes on after one fetches it again.
LRESULT ListViewControl::handle(HWND hwnd, ListViewState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Taken from every message, but meaningful only for the mouse messages.
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_PAINT:
        onPaint(hwnd);
        return 0;
    case WM_SIZE:
    case WM_STYLECHANGED:
        // Called for its effect on the scroll state: the range, the offset and the scroll bars are
        // fitted to the new size or style.
        measure(hwnd, *s);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        onFocus(hwnd, *s, true);
        return 0;
    case WM_KILLFOCUS:
        onFocus(hwnd, *s, false);
        return 0;
    case WM_GETDLGCODE: {
        // The list keeps Enter from the dialog manager, so that its owner hears of the key through
        // LVN_KEYDOWN (the home screen opens the selected entry so).
        const auto* m = reinterpret_cast<const MSG*>(lParam);
        // The message pointer is null when the dialog manager asks in general and not about a
        // particular key.
        const bool enter = m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN;
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (enter ? DLGC_WANTMESSAGE : 0);
    }
    case WM_LBUTTONDOWN:
        onButtonDown(hwnd, *s, at);
        return 0;
    case WM_LBUTTONDBLCLK: {
        // The second tap of a double tap selects as a first one does and reports NM_DBLCLK instead of
        // NM_CLICK.
        onButtonDown(hwnd, *s, at);
        ListViewState* now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
        // A second tap that took hold of the scroll bar is a drag and not a double click on an
        // item.
        if (!now || now->scroll.dragging())
            return 0;
        // Keeps the release that follows from sending NM_CLICK as well.
        now->pressed = false;
        NMITEMACTIVATE nm{};
        nm.iItem = hitTest(hwnd, *now, at, &nm.uChanged);
        nm.uChanged = 0;
        nm.ptAction = at;
        notify(hwnd, nm.hdr, NM_DBLCLK);
        return 0;
    }
    case WM_MOUSEMOVE:
        // Moves matter only during a scroll bar drag, and a repaint is needed only when the drag
        // changed the position.
        if (s->scroll.dragging() && s->scroll.drag(at))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP:
        onButtonUp(hwnd, *s, at);
        return 0;
    // Whoever takes the capture ends the drag and the press. Otherwise the control would go on
    // dragging without ever seeing the release.
    case WM_CAPTURECHANGED:
        s->scroll.release();
        s->pressed = false;
        return 0;
    case WM_KEYDOWN:
        onKeyDown(hwnd, *s, static_cast<UINT>(wParam));
        return 0;
    case LVM_GETITEMCOUNT:
        return static_cast<LRESULT>(s->items.size());
    case LVM_INSERTITEMW:
        return insertItem(hwnd, *s, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_SETITEMW:
        return setItem(hwnd, *s, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMW:
        return getItem(*s, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMSTATE: {
        const auto* in = reinterpret_cast<const LVITEMW*>(lParam);
        if (!in)
            return FALSE;
        // All items are changed one by one, each with its own notifications, and the loop stops if
        // the parent destroys the window.
        if (static_cast<INT_PTR>(wParam) == -1) {
            for (std::size_t i = 0; s && i < s->items.size(); ++i) {
                setItemState(hwnd, static_cast<int>(i), in->state, in->stateMask);
                s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
            }
            return s ? TRUE : FALSE;
        }
        return setItemState(hwnd, static_cast<int>(wParam), in->state, in->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE:
        return validIndex(*s, wParam)
                   ? static_cast<LRESULT>(s->items[wParam].state & static_cast<UINT>(lParam))
                   : 0;
    // Counted from the items on each call; there is no separate counter that could get out of
    // step.
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(s->items.begin(), s->items.end(),
                             [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
    case LVM_DELETEITEM:
        return deleteItem(hwnd, *s, wParam);
    case LVM_DELETEALLITEMS:
        return deleteAllItems(hwnd, *s);
    case LVM_GETNEXTITEM:
        return nextItem(hwnd, *s, static_cast<int>(static_cast<INT_PTR>(wParam)),
                        LOWORD(static_cast<std::uintptr_t>(lParam)));
    case LVM_GETITEMRECT:
        return itemRect(hwnd, *s, wParam, reinterpret_cast<RECT*>(lParam));
    case LVM_HITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!info)
            return -1;
        // The caller's structure receives the hit flags directly, and -1 as the item when nothing
        // was hit.
        info->iItem = hitTest(hwnd, *s, info->pt, &info->flags);
        info->iSubItem = 0;
        return info->iItem;
    }
    case LVM_ENSUREVISIBLE:
        return ensureVisible(hwnd, *s, static_cast<int>(static_cast<INT_PTR>(wParam)), lParam != 0) ? TRUE
                                                                                                    : FALSE;
    case LVM_ARRANGE:
        // Items are always kept in their grid, so there is nothing to rearrange.
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETTOPINDEX: {
        const Layout l = measure(hwnd, *s);
        if (l.view != LVS_REPORT && l.view != LVS_LIST)
            return 0;
        // In a report scrolled by 45 with rows of 18 the answer is 45 / 18 = 2, so a partly hidden
        // row still counts as the top one. In a list view with 2 columns scrolled away and 4 items
        // in each it is 8.
        const int first =
            l.view == LVS_REPORT ? l.scrollY / l.cellHeight : (l.scrollX / l.cellWidth) * l.perLine;
        return std::min<int>(first, static_cast<int>(s->items.size()));
    }
    case LVM_SETIMAGELIST:
        return setImageList(hwnd, *s, wParam, reinterpret_cast<HIMAGELIST>(lParam));
    case LVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == LVSIL_NORMAL  ? s->normal
                                         : wParam == LVSIL_SMALL ? s->small
                                         : wParam == LVSIL_STATE ? s->stateList
                                                                 : nullptr);
    case LVM_SETBKCOLOR:
        s->bk = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETBKCOLOR:
        return static_cast<LRESULT>(s->bk);
    case LVM_SETTEXTCOLOR:
        s->text = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETTEXTCOLOR:
        return static_cast<LRESULT>(s->text);
    case LVM_SETTEXTBKCOLOR:
        s->textBk = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETTEXTBKCOLOR:
        return static_cast<LRESULT>(s->textBk);
    case LVM_INSERTCOLUMNW:
        return insertColumn(hwnd, *s, wParam, reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_GETCOLUMNW:
        return getColumn(*s, wParam, reinterpret_cast<LVCOLUMNW*>(lParam));
    case LVM_SETCOLUMNWIDTH:
        // The width is the signed low word, so 0xFFFF becomes -1 and 0xFFFE becomes -2, the two
        // automatic widths.
        return setColumnWidth(hwnd, *s, wParam,
                              static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))));
    case LVM_GETCOLUMNWIDTH:
        return wParam < s->columns.size() ? s->columns[wParam].width : 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

const char* viewName(DWORD view) {
    switch (view) {
    case LVS_REPORT:
        return "report";
    case LVS_SMALLICON:
        return "smallicon";
    case LVS_LIST:
        return "list";
    default:
        return "icon";
    }
}

// Writes the control's state as one object: the view, the columns in a report, then the rows. Each
// begin call needs its end call in the same nesting. A window without state still gives a complete
// object with no rows.
void dumpListView(HWND hwnd, user::DumpWriter& out) {
    out.beginObject();
    ListViewState* s = stateOf(hwnd);
    const DWORD view = styleOf(hwnd) & LVS_TYPEMASK;
    out.member("view", viewName(view));
    if (s && view == LVS_REPORT) {
        out.key("columns");
        out.beginArray();
        for (const Column& c : s->columns) {
            out.beginObject();
            out.member("text", c.text);
            out.member("width", c.width);
            out.endObject();
        }
        out.endArray();
    }
    out.key("rows");
    out.beginArray();
    if (s)
        for (const Item& item : s->items) {
            out.beginObject();
            out.member("text", item.text);
            out.member("image", item.image);
            out.member("selected", (item.state & LVIS_SELECTED) != 0);
            out.member("focused", (item.state & LVIS_FOCUSED) != 0);
            // Further texts are listed only in a report, the one view that shows them; an item
            // without any gets no such member.
            if (view == LVS_REPORT && !item.subItems.empty()) {
                out.key("subitems");
                out.beginArray();
                for (const std::u16string& t : item.subItems)
                    out.value(t);
                out.endArray();
            }
            out.endObject();
        }
    out.endArray();
    out.endObject();
}

} // namespace

bool registerListViewClass() {
    // CS_DBLCLKS is needed for Windows to send WM_LBUTTONDBLCLK; without it the second tap would
    // arrive as another button press and NM_DBLCLK would not be sent.
    return registerControlClass(WC_LISTVIEW, ListViewControl::proc, dumpListView, CS_DBLCLKS);
}

} // namespace port::comctl
