// The scrolled view shared by the list view and the tree view: bar choice, view rectangle, clamped
// positions, stylus handling of the bars and their drawing.
#include "os/comctl/view_scroll.h"
#include "os/gdi/gdi.h"
#include "os/user/user.h"

#include <algorithm>

namespace port::comctl {

// Layout decides which bars are shown and leaves a view rectangle, bar rectangles, page sizes and
// clamped positions that the other methods rely on, so it has to run again whenever the client
// area or the content changes. A press then either moves a position at once or records the grabbed
// thumb, which later drags follow until release. An empty bar rectangle is the one sign that a bar
// is hidden; drawing, hit testing and the window style all go by it.
SIZE ViewScroll::layout(const RECT& client, const ContentSize& content, bool allowHorizontal,
                        bool allowVertical) {
    const int vThick = GetSystemMetrics(SM_CXVSCROLL);
    const int hThick = GetSystemMetrics(SM_CYHSCROLL);
    bool needH = false;
    bool needV = false;
    SIZE size{0, 0};
    // A bar takes room from the other direction, so the choice settles within three rounds.
    for (int round = 0; round < 3; ++round) {
        // A client area narrower than a bar would give a negative width, so the content callback
        // is handed at least 0.
        const int w = std::max<int>(0, client.right - client.left - (needV ? vThick : 0));
        const int h = std::max<int>(0, client.bottom - client.top - (needH ? hThick : 0));
        size = content(w, h);
        const bool h2 = allowHorizontal && size.cx > w;
        const bool v2 = allowVertical && size.cy > h;
        if (h2 == needH && v2 == needV)
            break;
        // A need is only ever added, so the rounds can't flip back and forth. With a 100 x 100
        // client, bars 10 thick and content of 95 x 120, round one needs the vertical bar, round
        // two finds 95 > 90 and adds the horizontal one, and round three confirms both.
        needH = needH || h2;
        needV = needV || v2;
    }
    view_ = client;
    if (needV)
        view_.right = std::max(view_.left, view_.right - vThick);
    if (needH)
        view_.bottom = std::max(view_.top, view_.bottom - hThick);
    // Each bar stops at the view's edge, so two shown bars leave a free corner square that draw()
    // fills.
    vert_.rect = needV ? RECT{view_.right, client.top, client.right, view_.bottom} : RECT{0, 0, 0, 0};
    horz_.rect = needH ? RECT{client.left, view_.bottom, view_.right, client.bottom} : RECT{0, 0, 0, 0};
    horz_.total = needH ? size.cx : 0;
    horz_.page = view_.right - view_.left;
    vert_.total = needV ? size.cy : 0;
    vert_.page = view_.bottom - view_.top;
    // Clamping comes after total and page are set, since a shrunken content or a larger view can
    // leave the old position past the end.
    horz_.pos = std::clamp(horz_.pos, 0, horz_.maxPos());
    vert_.pos = std::clamp(vert_.pos, 0, vert_.maxPos());
    // A bar that vanished during a drag has no trough left to follow.
    if (dragging_ && IsRectEmpty(&dragging_->rect))
        dragging_ = nullptr;
    return size;
}

bool ViewScroll::scrollTo(int x, int y) {
    const int nx = std::clamp(x, 0, horz_.maxPos());
    const int ny = std::clamp(y, 0, vert_.maxPos());
    // The clamped values are compared, so a request beyond the end reports no change when the view
    // is already there.
    const bool changed = nx != horz_.pos || ny != vert_.pos;
    horz_.pos = nx;
    vert_.pos = ny;
    return changed;
}

bool ViewScroll::press(POINT p, int lineX, int lineY) {
    for (ScrollBarPart* bar : {&vert_, &horz_}) {
        if (IsRectEmpty(&bar->rect) || !PtInRect(&bar->rect, p))
            continue;
        const int line = bar->vertical ? lineY : lineX;
        int pos = bar->pos;
        switch (bar->hitTest(p)) {
        case ScrollHit::LineBack:
            pos -= line;
            break;
        case ScrollHit::LineForward:
            pos += line;
            break;
        case ScrollHit::PageBack:
            // A view of zero extent has a page of 0; the minimum of 1 still lets the press move.
            pos -= std::max(1, bar->page);
            break;
        case ScrollHit::PageForward:
            pos += std::max(1, bar->page);
            break;
        case ScrollHit::Thumb: {
            const RECT th = bar->thumb();
            // Remembers how far into the thumb the stylus landed, so the thumb doesn't jump to put
            // its edge under the stylus.
            grab_ = bar->vertical ? p.y - th.top : p.x - th.left;
            dragging_ = bar;
            break;
        }
        case ScrollHit::None:
            break;
        }
        bar->pos = std::clamp(pos, 0, bar->maxPos());
        // True means the press was used up by the bar, even if the position stayed the same.
        return true;
    }
    return false;
}

bool ViewScroll::drag(POINT p) {
    if (!dragging_)
        return false;
    const RECT tr = dragging_->trough();
    const int at = dragging_->vertical ? p.y - tr.top : p.x - tr.left;
    // With a trough starting at 20 and a grab of 6, a stylus at 70 asks for the position of a
    // thumb that starts 44 pixels into the trough.
    const int pos = dragging_->positionAt(at - grab_);
    if (pos == dragging_->pos)
        return false;
    dragging_->pos = pos;
    return true;
}

void ViewScroll::showInStyle(HWND hwnd) const {
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    const DWORD bars = (horizontalShown() ? WS_HSCROLL : 0) | (verticalShown() ? WS_VSCROLL : 0);
    // The style is written only when the bar bits differ, and its other bits are carried over.
    if ((style & (WS_HSCROLL | WS_VSCROLL)) != bars)
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>((style & ~(WS_HSCROLL | WS_VSCROLL)) | bars));
}

void ViewScroll::draw(HDC dc) const {
    if (verticalShown())
        drawScrollBar(dc, vert_);
    if (horizontalShown())
        drawScrollBar(dc, horz_);
    if (verticalShown() && horizontalShown()) {
        RECT corner{vert_.rect.left, horz_.rect.top, vert_.rect.right, horz_.rect.bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
}

} // namespace port::comctl
