// The in-client scroll bar: geometry, stylus hits, thumb dragging and drawing (arrow buttons, trough, thumb).
#include "os/comctl/scrollbar_part.h"
#include "os/gdi/gdi.h"

#include <algorithm>

namespace port::comctl {

namespace {

// Turns a scroll bar's rectangle and its total, page and pos into pixels, and pixels back into
// positions. trough() is what remains between the arrow buttons, thumb() is placed inside it, and
// hitTest(), positionAt() and drawScrollBar() all build on these two, so what is drawn and what is
// hit agree. Nothing is cached: each call computes from the current fields, and a change of pos
// shows at the next drawing.
int span(const RECT& r, bool vertical) {
    return vertical ? r.bottom - r.top : r.right - r.left;
}

void fill(HDC dc, const RECT& r, int colourIndex) {
    FillRect(dc, &r, GetSysColorBrush(colourIndex));
}

// Four one-pixel strips inside the rectangle, so the frame adds nothing to its size.
void frame(HDC dc, const RECT& r) {
    HBRUSH edge = GetSysColorBrush(COLOR_BTNSHADOW);
    RECT side{r.left, r.top, r.right, r.top + 1};
    FillRect(dc, &side, edge);
    side = RECT{r.left, r.bottom - 1, r.right, r.bottom};
    FillRect(dc, &side, edge);
    side = RECT{r.left, r.top, r.left + 1, r.bottom};
    FillRect(dc, &side, edge);
    side = RECT{r.right - 1, r.top, r.right, r.bottom};
    FillRect(dc, &side, edge);
}

// A filled triangle pointing up, down, left or right, centred in `r`, drawn a row (or column) at a time.
void arrow(HDC dc, const RECT& r, bool vertical, bool forward, bool enabled) {
    HBRUSH ink = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    // A quarter of the shorter side: a 16 by 16 button gives 4 rows, of 1, 3, 5 and 7 pixels. The
    // minimum of 2 keeps a tiny arrow recognisable.
    const int size = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < size; ++i) {
        // Row i of the triangle, counted from its tip.
        const int offset = forward ? size / 2 - i : i - size / 2;
        RECT line = vertical ? RECT{cx - i, cy + offset, cx + i + 1, cy + offset + 1}
                             : RECT{cx + offset, cy - i, cx + offset + 1, cy + i + 1};
        FillRect(dc, &line, ink);
    }
}

} // namespace

int ScrollBarPart::thickness() const {
    return vertical ? rect.right - rect.left : rect.bottom - rect.top;
}

int ScrollBarPart::length() const {
    return span(rect, vertical);
}

RECT ScrollBarPart::trough() const {
    // On a short bar the buttons shrink to share the length: 16 thick and 20 long gives two
    // buttons of 10 and an empty trough, not one turned inside out.
    const int t = std::min(thickness(), length() / 2);
    return vertical ? RECT{rect.left, rect.top + t, rect.right, rect.bottom - t}
                    : RECT{rect.left + t, rect.top, rect.right - t, rect.bottom};
}

// Size follows page / total and start follows pos / maxPos(). With a trough of 100, thickness 16,
// total 200, page 50 and pos 60, the thumb is 25 long, travels 75 and starts at 75 * 60 / 150 =
// 30. pos is used as it stands, so it must lie within 0 to maxPos().
RECT ScrollBarPart::thumb() const {
    RECT tr = trough();
    const int room = span(tr, vertical);
    if (!active() || room <= 0)
        return RECT{0, 0, 0, 0};
    // Keeps the thumb large enough to grab in long content, yet no longer than the trough.
    const int minimum = std::min(room, std::max(8, thickness() / 2));
    const int size = std::max(minimum, static_cast<int>(static_cast<long long>(room) * page / total));
    const int travel = room - size;
    const int start = maxPos() > 0 ? static_cast<int>(static_cast<long long>(travel) * pos / maxPos()) : 0;
    return vertical ? RECT{tr.left, tr.top + start, tr.right, tr.top + start + size}
                    : RECT{tr.left + start, tr.top, tr.left + start + size, tr.bottom};
}

ScrollHit ScrollBarPart::hitTest(POINT p) const {
    if (!PtInRect(&rect, p))
        return ScrollHit::None;
    RECT tr = trough();
    const int at = vertical ? p.y : p.x;
    if (at < (vertical ? tr.top : tr.left))
        return ScrollHit::LineBack;
    if (at >= (vertical ? tr.bottom : tr.right))
        return ScrollHit::LineForward;
    // Must come before the thumb is used: an inactive bar has an empty thumb at 0, 0, which would
    // turn trough hits into page requests.
    if (!active())
        return ScrollHit::None;
    RECT th = thumb();
    if (at < (vertical ? th.top : th.left))
        return ScrollHit::PageBack;
    if (at >= (vertical ? th.bottom : th.right))
        return ScrollHit::PageForward;
    return ScrollHit::Thumb;
}

// The inverse of thumb(). Pixels outside the travel are clamped, so a drag past either end stops
// at the first or last position.
int ScrollBarPart::positionAt(int pixels) const {
    RECT th = thumb();
    const int travel = span(trough(), vertical) - span(th, vertical);
    if (travel <= 0)
        return 0;
    const int clamped = std::clamp(pixels, 0, travel);
    // Adding half the travel rounds to the nearest position: with a travel of 75 and maxPos() 150,
    // 30 pixels give (4500 + 37) / 75 = 60. The product is formed in long long as it can exceed an
    // int.
    return static_cast<int>((static_cast<long long>(clamped) * maxPos() + travel / 2) / travel);
}

void drawScrollBar(HDC dc, const ScrollBarPart& bar) {
    if (IsRectEmpty(&bar.rect))
        return;
    RECT tr = bar.trough();
    RECT back = bar.vertical ? RECT{bar.rect.left, bar.rect.top, bar.rect.right, tr.top}
                             : RECT{bar.rect.left, bar.rect.top, tr.left, bar.rect.bottom};
    RECT forward = bar.vertical ? RECT{bar.rect.left, tr.bottom, bar.rect.right, bar.rect.bottom}
                                : RECT{tr.right, bar.rect.top, bar.rect.right, bar.rect.bottom};
    fill(dc, tr, COLOR_SCROLLBAR);
    for (const RECT* button : {&back, &forward}) {
        fill(dc, *button, COLOR_BTNFACE);
        frame(dc, *button);
    }
    // Each arrow is greyed when there is nowhere further to go in its direction.
    arrow(dc, back, bar.vertical, false, bar.active() && bar.pos > 0);
    arrow(dc, forward, bar.vertical, true, bar.active() && bar.pos < bar.maxPos());
    if (bar.active()) {
        RECT th = bar.thumb();
        fill(dc, th, COLOR_BTNFACE);
        frame(dc, th);
    }
}

} // namespace port::comctl
