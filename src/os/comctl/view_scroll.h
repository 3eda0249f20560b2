// The scrolled view of the list view and the tree view: which of the two in-client scroll bars a content of
// a given size needs, the part of the client area that shows the content, the scroll positions (in pixels)
// kept inside the content, stylus presses and drags on the bars, and their drawing.
#pragma once

#include "os/comctl/scrollbar_part.h"
#include "os/kernel/types.h"

#include <functional>

namespace port::comctl {

class ViewScroll {
public:
    // The content's size for a view of the given size (a list's grid reflows with the view's width).
    using ContentSize = std::function<SIZE(int viewWidth, int viewHeight)>;

    // Chooses the bars (each only where allowed and needed), sets the view rectangle and clamps the
    // positions. Returns the content size for the chosen view.
    SIZE layout(const RECT& client, const ContentSize& content, bool allowHorizontal, bool allowVertical);

    const RECT& view() const { return view_; }
    int x() const { return horz_.pos; }
    int y() const { return vert_.pos; }
    bool horizontalShown() const { return !IsRectEmpty(&horz_.rect); }
    bool verticalShown() const { return !IsRectEmpty(&vert_.rect); }
    // Sets a position, kept within the content; true when it changed.
    bool scrollTo(int x, int y);

    // A press on a bar scrolls (arrows by `line`, the trough by a page) or starts a thumb drag; true when
    // the press hit a bar.
    bool press(POINT p, int lineX, int lineY);
    // While a thumb is dragged, follows the stylus; true when the position changed.
    bool drag(POINT p);
    bool dragging() const { return dragging_ != nullptr; }
    void release() { dragging_ = nullptr; }

    void draw(HDC dc) const;
    // Sets WS_HSCROLL and WS_VSCROLL in the window's style to the bars that are shown, as the platform's
    // controls do when they show and hide their bars.
    void showInStyle(HWND hwnd) const;

private:
    ScrollBarPart horz_{false};
    ScrollBarPart vert_{true};
    RECT view_{0, 0, 0, 0};
    ScrollBarPart* dragging_ = nullptr;
    int grab_ = 0;
};

} // namespace port::comctl
