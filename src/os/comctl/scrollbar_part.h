// A scroll bar drawn inside a control's client area (the port's window system has no non-client scroll
// bars): its geometry, the parts that a stylus can hit, the thumb position that a drag gives, and its drawing
// in the device's flat look. The WM_HSCROLL and WM_VSCROLL request codes that the controls answer live here
// too.
#pragma once

#include "os/gdi/gdi.h"
#include "os/kernel/types.h"

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;

constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;

namespace port::comctl {

enum class ScrollHit { None, LineBack, LineForward, PageBack, PageForward, Thumb };

struct ScrollBarPart {
    bool vertical = true;
    RECT rect{0, 0, 0, 0};
    // Units of the whole content, units in view, first unit in view.
    int total = 0;
    int page = 0;
    int pos = 0;

    int maxPos() const { return total > page ? total - page : 0; }
    bool active() const { return total > page && page > 0; }
    // The square arrow buttons at both ends take the bar's thickness each.
    int thickness() const;
    int length() const;
    // The trough between the arrows and the thumb inside it (empty when nothing scrolls).
    RECT trough() const;
    RECT thumb() const;
    ScrollHit hitTest(POINT p) const;
    // The position that puts the thumb's leading edge `pixels` into the trough.
    int positionAt(int pixels) const;
};

void drawScrollBar(HDC dc, const ScrollBarPart& bar);

} // namespace port::comctl
