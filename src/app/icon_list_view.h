// IconListView: a list-view control that a dialog already holds, given the application's own look. It
// subclasses the control and is also the first map that the owning dialog chains to, so it sees both the
// dialog's and the control's background erase and the list's custom-draw notifications, which the list sends
// to the dialog (or, reflected, back to itself).
//
// Its look: the control's client area filled with the background colour, a light-blue text background
// behind every label, and for the selected item a light-blue frame above its label with the icon drawn
// again, plainly, over the platform's own selected drawing.
#pragma once

#include "os/comctl/commctrl_defs.h"
#include "os/comctl/listview.h"
#include "os/kernel/types.h"
#include "ui/message_map.h"
#include "ui/window.h"

namespace app {

class IconListView : public ui::CWindowImpl<IconListView> {
public:
    // Red 200, green 200, blue 255: the label background and the selection frame.
    static constexpr COLORREF kHighlightColour = 0x00FFC8C8;
    static constexpr COLORREF kDefaultBackground = 0x00FFFFFF;

    // Takes over the control's window messages. A report or list view (the lowest view-type bit set) gets
    // its column 0, "Column", sized to its header. A control that cannot be taken over gets no column and
    // keeps its own erase handling; the drawing that arrives through the dialog's messages still works.
    void Attach(HWND list);

    // Replaces the control's view type by `mode` (LVS_ICON, LVS_REPORT, LVS_SMALLICON, LVS_LIST) with single
    // selection, and remembers it for the icon placement.
    void SetViewMode(DWORD mode);

    // CLR_NONE leaves the background unfilled.
    void SetBackgroundColour(COLORREF colour) { backgroundColour_ = colour; }
    COLORREF BackgroundColour() const { return backgroundColour_; }
    DWORD ViewMode() const { return viewMode_; }
    HWND List() const { return list_; }

    // Where an icon of `icon` size is drawn in the icon rectangle `rect`: centred (each offset truncated
    // toward zero) in every view but report view, where it sits at the rectangle's top-left corner.
    static POINT IconOrigin(const RECT& rect, SIZE icon, DWORD viewMode);

    // The message hook: the owning dialog offers each of its messages here before its own handling (through
    // ui::ChainMember), and the subclassed control's messages arrive here too.
    LRESULT OnEraseBackground(HDC dc);
    LRESULT OnNotify(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

    using Map = ui::MessageMap<IconListView, ui::OnMessage<WM_ERASEBKGND, &IconListView::OnEraseBackground>,
                               ui::OnMessage<WM_NOTIFY, &IconListView::OnNotify>,
                               ui::OnMessage<ui::OCM_NOTIFY, &IconListView::OnNotify>>;

private:
    LRESULT customDraw(NMLVCUSTOMDRAW& cd, bool& handled);
    void paintItemOverlay(const NMLVCUSTOMDRAW& cd);

    HWND list_ = nullptr;
    COLORREF backgroundColour_ = kDefaultBackground;
    // The list's normal image list, read again at every item paint because the owner may replace it.
    HIMAGELIST imageList_ = nullptr;
    DWORD viewMode_ = LVS_REPORT;
};

} // namespace app
