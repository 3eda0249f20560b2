/*
 * Keeps rows of differing heights in a scrolling list, draws them through a back buffer and turns
 * stylus and key input into focus, selection and activation. A cached array of running height sums
 * converts between row indices and content positions; hit testing, scrolling and painting all rest
 * on it. The scroller's offset is the difference between content and client coordinates. Input
 * ends in setFocusItem, selectItem or activateItem, which report through notify, first to the
 * derived view and then to the parent window. Code that changes the rows has to keep the sums, the
 * stored indices and the scroll range in step.
 */
#include "controls/item_list_ctrl.h"

#include "controls/item_list_dump.h"
#include "os/backend/screen.h"
#include "os/kernel/kernel.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace controls {

void ListItem::draw(HDC, int, const RECT&) {}

// OnLButtonUp takes 1 as a hit that selects and activates, so by default the whole row reacts.
int ListItem::hitTest(int, const RECT&, POINT) {
    return 1;
}

ItemListCtrl::ItemListCtrl() = default;

ItemListCtrl::~ItemListCtrl() {
    // Rows outlive a window that was never destroyed only here; the ones the list owns go with it.
    clearRows();
    // paint takes the bitmap out of its memory DC before it returns, so it can be deleted here.
    if (backBuffer_)
        DeleteObject(backBuffer_);
}

ui::WindowClassInfo ItemListCtrl::GetWndClassInfo() {
    ui::WindowClassInfo info;
    info.name = u"ItemListCtrl";
    return info;
}

HWND ItemListCtrl::Create(HWND parent, const RECT& rect, LPCWSTR name, DWORD style, DWORD exStyle,
                          HMENU menuOrId, LPVOID param) {
    // The derived class supplies its own window class; the name below is used only when it leaves
    // that empty. A class that cannot be registered gives a null window.
    ui::WindowClassInfo info = windowClass();
    if (info.name.empty())
        info.name = u"ItemListCtrl";
    WNDPROC super = nullptr;
    ATOM atom = ui::detail::registerClass(info, typeid(*this).name(), super);
    if (!atom)
        return nullptr;
    registerItemListDump(info.name);
    return ui::detail::createBound(this, atom, super, parent, rect, name, style, exStyle, menuOrId, param);
}

bool ItemListCtrl::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    return ui::processMap(*this, hwnd, msg, wParam, lParam, result);
}

// ---- rows and geometry

void ItemListCtrl::clearRows() {
    // Rows not marked as owned are only dropped and stay with whoever made them. Focus, selection
    // and scroll offset are left alone here; removeAllItems resets those.
    for (ListItem* row : rows_)
        if (row && row->ownedByList)
            delete row;
    rows_.clear();
    rowsChanged();
}

// The scroll range is not updated here, unlike in insertItem and removeItemAt, so a caller adding
// many rows calls refreshContentSize once at the end.
void ItemListCtrl::addItem(ListItem* row) {
    if (!row)
        return;
    row->owner = this;
    rows_.push_back(row);
    // Appending extends the sums; a bulk load never makes them again from the start.
    if (topsValid_) {
        // The last sum is the old total and so the new row's top: sums 0, 20 and a height of 40
        // become 0, 20, 60. A negative height would unsort the sums, which rules out the binary
        // search in indexAtY.
        tops_.push_back(tops_.back() + row->height);
        topsAscending_ = topsAscending_ && row->height >= 0;
    }
}

void ItemListCtrl::removeAllItems() {
    // The selected indices refer to the rows, so the flags are cleared before the rows go. Rows
    // that the list does not own live on and would otherwise keep the flag. No notification is
    // sent.
    for (int i : selection_)
        if (ListItem* row = itemAt(i))
            row->state &= ~kRowSelected;
    selection_.clear();
    clearRows();
    scroller_.contentSize = SIZE{scroller_.clientSize.cx, 0};
    focus_ = -1;
    if (IsWindow()) {
        RECT client{};
        GetClientRect(&client);
        KineticScroller::updateIndicator(scroller_.vertical, 0, client.bottom - client.top, totalHeight());
        scroller_.setScroll(0, 0);
    }
}

void ItemListCtrl::insertItem(ListItem* row, int index) {
    if (!row)
        return;
    // An index outside the list means appending.
    if (index < 0 || index > itemCount())
        index = itemCount();
    row->owner = this;
    rows_.insert(rows_.begin() + index, row);
    rowsChanged();
    // Stored indices follow their rows: with the focus on 3, an insertion at 2 moves it to 4 and
    // one at 4 leaves it. The value -1 for "none" never shifts, because index is at least 0.
    auto shift = [index](int& i) {
        if (i >= index)
            ++i;
    };
    shift(focus_);
    shift(active_);
    shift(pressed_);
    for (int& s : selection_)
        shift(s);
    refreshContentSize();
}

void ItemListCtrl::removeItemAt(int index) {
    if (!isValidIndex(index))
        return;
    ListItem* row = rows_[static_cast<std::size_t>(index)];
    rows_.erase(rows_.begin() + index);
    rowsChanged();
    // Indices after the row move up with their rows; the row itself takes its flags out with it.
    auto shift = [index](int& i) {
        if (i == index)
            i = -1;
        else if (i > index)
            --i;
    };
    shift(focus_);
    shift(active_);
    shift(pressed_);
    // The row's own entry is erased first, so that the shift cannot leave a -1 in the selection:
    // with 2 and 5 selected, removing 2 leaves 4.
    std::erase(selection_, index);
    for (int& s : selection_)
        shift(s);
    // A row that the list does not own may be used again, so it leaves without its flags. Losing
    // the focus or selection this way sends no notification.
    row->state &= ~(kRowSelected | kRowFocused);
    if (row->ownedByList)
        delete row;
    refreshContentSize();
}

int ItemListCtrl::indexOf(const ListItem* row) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == row)
            return static_cast<int>(i);
    return -1;
}

// Entry i is the top of row i, and one extra entry at the end holds the total height: heights 20,
// 40, 40 give 0, 20, 60, 100. The sums are built on demand and in 64 bits, so adding up many rows
// does not overflow.
const std::vector<long long>& ItemListCtrl::tops() const {
    if (!topsValid_) {
        tops_.assign(1, 0);
        tops_.reserve(rows_.size() + 1);
        topsAscending_ = true;
        for (const ListItem* row : rows_) {
            tops_.push_back(tops_.back() + row->height);
            topsAscending_ = topsAscending_ && row->height >= 0;
        }
        topsValid_ = true;
    }
    return tops_;
}

// Indices are clamped: a negative one gives 0, and one past the end gives the total height.
int ItemListCtrl::itemTop(int i) const {
    if (i <= 0)
        return 0;
    return static_cast<int>(tops()[static_cast<std::size_t>(i < itemCount() ? i : itemCount())]);
}

// y is a content position, that is, a client position plus the scroll offset. A row's bottom edge
// still belongs to it: with sums 0, 20, 60, y = 20 gives row 0, y = 21 gives row 1 and y = 61
// gives -1. A negative y gives row 0 when heights are positive.
int ItemListCtrl::indexAtY(int y) const {
    const std::vector<long long>& t = tops();
    // The binary search needs sorted sums; with a negative height among the rows, the plain search
    // below is used.
    if (topsAscending_) {
        // The first row whose bottom edge (t[i + 1]) is at or below y.
        auto it = std::lower_bound(t.begin() + 1, t.end(), static_cast<long long>(y));
        return it == t.end() ? -1 : static_cast<int>(it - t.begin() - 1);
    }
    for (int i = 0; i < itemCount(); ++i)
        if (t[static_cast<std::size_t>(i) + 1] >= y)
            return i;
    return -1;
}

// The result is in client coordinates and can lie outside the window. An invalid index gives a
// rectangle of no height, and without a window the width is 0 too.
RECT ItemListCtrl::itemRect(int i) const {
    RECT client{0, 0, 0, 0};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &client);
    RECT r{client.left, 0, client.right, 0};
    r.top = itemTop(i) - scroller_.offset.y;
    r.bottom = r.top + (isValidIndex(i) ? rows_[static_cast<std::size_t>(i)]->height : 0);
    return r;
}

void ItemListCtrl::refreshContentSize() {
    scroller_.contentSize.cy = totalHeight();
    scroller_.updateIndicators();
}

void ItemListCtrl::invalidateItem(int i, bool updateNow) {
    if (!IsWindow())
        return;
    const RECT r = itemRect(i);
    ::InvalidateRect(m_hWnd, &r, FALSE);
    if (updateNow)
        UpdateWindow();
}

// ---- notifications, focus, selection, activation

void ItemListCtrl::notify(int code, int index, int state) {
    ItemNotify record;
    record.hdr.hwndFrom = m_hWnd;
    record.hdr.idFrom = static_cast<UINT_PTR>(m_hWnd ? ::GetDlgCtrlID(m_hWnd) : 0);
    record.hdr.code = static_cast<UINT>(code);
    record.index = index;
    record.state = state;
    // The derived view sees the record before the parent does. SendMessageW returns only after the
    // parent has handled it, so the record can live on the stack.
    preNotify(record);
    if (m_hWnd)
        if (HWND parent = ::GetParent(m_hWnd))
            ::SendMessageW(parent, WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
}

void ItemListCtrl::setFocusItem(int i) {
    if (i == focus_)
        return;
    // During both notifications focus_ still holds the old index, so handlers should go by the
    // record's index and the row's flag.
    if (ListItem* old = itemAt(focus_)) {
        old->state &= ~kRowFocused;
        notify(ILN_FOCUSCHANGE, focus_, 0);
    }
    if (ListItem* row = itemAt(i)) {
        // Scrolling comes first, so its repaints do not yet show the row as focused.
        ensureVisible(i);
        row->state |= kRowFocused;
        notify(ILN_FOCUSCHANGE, i, 1);
        focus_ = i;
    } else {
        focus_ = -1;
    }
}

void ItemListCtrl::selectItem(int i) {
    // At most one row is selected through this method. Only the first old entry is reported; any
    // others just lose their flag. Selecting the same row again reports 0 and then 1, and an
    // invalid index only clears the selection.
    if (!selection_.empty()) {
        const int old = selection_.front();
        if (ListItem* row = itemAt(old))
            row->state &= ~kRowSelected;
        notify(ILN_SELECTCHANGE, old, 0);
        for (int s : selection_)
            if (ListItem* row = itemAt(s))
                row->state &= ~kRowSelected;
        selection_.clear();
    }
    if (ListItem* row = itemAt(i)) {
        row->state |= kRowSelected;
        selection_.push_back(i);
        notify(ILN_SELECTCHANGE, i, 1);
    }
}

void ItemListCtrl::activateItem(int i, bool on) {
    // With row 2 active, activating row 4 sends (2, 0) and then (4, 1). Activating the active row
    // again also sends both, so a repeated tap on one row takes effect each time.
    if (on && isValidIndex(active_))
        notify(ILN_ACTIVATECHANGE, active_, 0);
    active_ = on ? i : -1;
    if (isValidIndex(i))
        notify(ILN_ACTIVATECHANGE, i, on ? 1 : 0);
}

void ItemListCtrl::scrollStep(int y) {
    // The repaint is forced at once; otherwise the steps of ensureVisible would merge into a
    // single paint and no movement would be seen.
    scroller_.setScroll(0, y);
    if (m_hWnd) {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        ::UpdateWindow(m_hWnd);
    }
}

void ItemListCtrl::ensureVisible(int i) {
    // Before the client area has a size there is nothing to measure against.
    if (scroller_.clientSize.cx == 0 || scroller_.clientSize.cy == 0)
        return;
    const RECT r = itemRect(i);
    const int y0 = scroller_.offset.y;
    const int step = port::dpY(8);
    int direction = 0;
    int d = 0;
    // d is the distance still to scroll and direction its sign: a row above the window is brought
    // to the top edge, one below it to the bottom edge.
    if (r.top < 0) {
        d = -r.top;
        direction = -1;
    } else if (r.bottom > scroller_.clientSize.cy) {
        d = r.bottom - scroller_.clientSize.cy;
        direction = 1;
    } else {
        return;
    }
    // Beyond one client height the steps would only show rows that scroll past unread, one repaint each (some
    // 50,000 for the top of a list of 10,000 rows seen from its end): jump to one client height before the
    // row and animate only the last part.
    int from = y0;
    if (d > scroller_.clientSize.cy) {
        // With a client height of 300, offset 0 and a row from 1000 to 1040, d is 740. The scroll
        // jumps to 440 and runs the last 300 in steps, ending at 740, where the row's bottom meets
        // the lower edge.
        from = y0 + direction * (d - scroller_.clientSize.cy);
        d = scroller_.clientSize.cy;
    }
    // The loop stops short of d and the call after it lands exactly there, even when d is not a
    // multiple of step. A step of 0 would never end the loop, hence the test.
    for (int k = step; step > 0 && k < d; k += step)
        scrollStep(from + direction * k);
    scrollStep(from + direction * d);
}

// ---- hooks

void ItemListCtrl::drawRow(HDC dc, int index, const RECT& rect) {
    if (ListItem* row = itemAt(index))
        row->draw(dc, index, rect);
}

void ItemListCtrl::preNotify(ItemNotify&) {}

// Ten rows give 9 for a step down from 9 and 0 for a step up from 0; setFocusItem then sees no
// change and does nothing. A step down in an empty list gives -1.
int ItemListCtrl::clampStep(int current, int delta) const {
    const int r = current + delta;
    if (isValidIndex(r))
        return r;
    return r < 0 ? 0 : itemCount() - 1;
}

int ItemListCtrl::stepFocus(int current, int delta) {
    return clampStep(current, delta);
}

// ---- messages

LRESULT ItemListCtrl::OnSize(UINT, SIZE size) {
    scroller_.contentSize = SIZE{size.cx, totalHeight()};
    // Marking the message as not handled lets it go on to whatever handles it next.
    SetMsgHandled(false);
    return 0;
}

LRESULT ItemListCtrl::OnLButtonDown(UINT, POINT p) {
    // A press below the last row gives -1, which takes the focus away.
    pressed_ = indexAtY(p.y + scroller_.offset.y);
    setFocusItem(pressed_);
    // Taken after the focus change, whose scroll into view of a partly hidden row is the list's own doing.
    pressOffsetY_ = scroller_.offset.y;
    SetMsgHandled(false);
    return 0;
}

LRESULT ItemListCtrl::OnLButtonUp(UINT, POINT p) {
    const int i = indexAtY(p.y + scroller_.offset.y);
    // The row is compared in content coordinates, and the content follows the stylus: without the offset
    // check every quick stroke would end on the row it started on and be taken as a tap, so that a fast flick
    // in the File Explorer opened the folder under the stylus instead of scrolling.
    const bool tap = scroller_.vertical.dragState == 0 && GetTickCount() - scroller_.pressTime < kTapTime &&
                     i == pressed_ && scroller_.offset.y == pressOffsetY_;
    if (!tap) {
        SetMsgHandled(false);
        return 0;
    }
    // A press and release below the last row also gets here, with i = -1, and ends with code 0.
    // For a hit, the selection is reported before the activation.
    scroller_.stopFlick(m_hWnd);
    const int code = isValidIndex(i) ? itemAt(i)->hitTest(i, itemRect(i), p) : 0;
    if (code == 1) {
        selectItem(i);
        activateItem(i, true);
    }
    return 0;
}

LRESULT ItemListCtrl::OnDestroy() {
    // The window still exists during WM_DESTROY, so the scroll state is reset along with the rows.
    removeAllItems();
    SetMsgHandled(false);
    return 0;
}

LRESULT ItemListCtrl::OnKeyUp(UINT vk, UINT, UINT) {
    switch (vk) {
    case VK_DOWN:
        // Without a focus, Down starts at the first row and Up at the last. In an empty list both
        // indices are invalid and the focus stays at none. stepFocus is virtual, so a derived list
        // can skip rows.
        setFocusItem(focus_ == -1 ? 0 : stepFocus(focus_, 1));
        break;
    case VK_UP:
        setFocusItem(focus_ == -1 ? itemCount() - 1 : stepFocus(focus_, -1));
        break;
    case VK_RETURN:
        if (isValidIndex(focus_))
            activateItem(focus_, true);
        break;
    default:
        SetMsgHandled(false);
        break;
    }
    return 0;
}

LRESULT ItemListCtrl::OnPaint(HDC) {
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (dc)
        paint(dc, ps.rcPaint);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

void ItemListCtrl::paint(HDC windowDC, const RECT& update) {
    HDC memory = ::CreateCompatibleDC(windowDC);
    if (!memory)
        return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // The bitmap is kept between paints and made again only when the client size changes.
    if (backBufferSize_.cx != width || backBufferSize_.cy != height) {
        backBufferSize_ = SIZE{width, height};
        if (backBuffer_)
            ::DeleteObject(backBuffer_);
        backBuffer_ = ::CreateCompatibleBitmap(windowDC, width, height);
    }
    HGDIOBJ old = backBuffer_ ? ::SelectObject(memory, backBuffer_) : nullptr;
    // Without a usable bitmap this paint draws nothing; only the memory DC has to be freed.
    if (!old || old == HGDI_ERROR) {
        ::DeleteDC(memory);
        return;
    }

    const int first = indexAtY(scroller_.offset.y);
    int top = client.top;
    int bottom = client.top;
    if (first != -1) {
        // The first row may begin above the window: with heights 20 and 40 and an offset of 30,
        // row 1 is first, with top = -10 and bottom = 30.
        top = itemTop(first) - scroller_.offset.y;
        bottom = top + rows_[static_cast<std::size_t>(first)]->height;
        // Rows outside the update rectangle are not drawn, but top and bottom still advance past
        // them, so later rows land in the right place.
        for (int i = first; top < client.bottom && i >= 0 && i < itemCount(); ++i) {
            const RECT rowRect{client.left, top, client.right, bottom};
            RECT visible{};
            if (::IntersectRect(&visible, &rowRect, &update) && !::IsRectEmpty(&visible))
                drawRow(memory, i, rowRect);
            // The last row has no successor, so top and bottom stay on it, and the fill below uses
            // bottom as the end of the content.
            if (i < itemCount() - 1) {
                top += rows_[static_cast<std::size_t>(i)]->height;
                bottom = top + rows_[static_cast<std::size_t>(i) + 1]->height;
            }
        }
    }
    // Two rows of 40 in a client area of 100 leave top at 40 and bottom at 80, so 80 to 100 is
    // filled white. Without any row the whole client area is filled.
    if (top < client.bottom) {
        RECT rest = client;
        if (first != -1)
            rest.top = bottom;
        // A failed fill leaves its last error behind and the paint goes on.
        ::FillRect(memory, &rest, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    }
    // The indicator comes after the rows so that it lies on top of them. The copy that follows
    // starts at the update rectangle's corner, and the paint DC clips away what lies outside the
    // update region, where the buffer may hold older content.
    scroller_.drawIndicator(memory);
    ::BitBlt(windowDC, update.left, update.top, backBufferSize_.cx, backBufferSize_.cy, memory, update.left,
             update.top, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

} // namespace controls
