#include "app/icon_list_view.h"

#include "os/comctl/imagelist.h"
#include "os/gdi/gdi.h"
#include "os/user/user.h"
#include "ui/gdi_objects.h"

namespace app {

namespace {

// Fills the part of `strip` that lies inside `frame`, so that a frame never paints outside its own rectangle
// (an empty band above a report row gets no frame at all).
void fillStrip(HDC dc, RECT strip, const RECT& frame, HBRUSH brush) {
    RECT inside{};
    if (IntersectRect(&inside, &strip, &frame))
        FillRect(dc, &inside, brush);
}

} // namespace

void IconListView::Attach(HWND list) {
    list_ = list;
    if (!SubclassWindow(list))
        return;
    const auto style = static_cast<DWORD>(::GetWindowLongW(list, GWL_STYLE));
    if (style & 1) {
        // Report and list views show nothing without a column.
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_TEXT;
        column.fmt = LVCFMT_LEFT;
        column.pszText = const_cast<LPWSTR>(u"Column");
        ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        ::SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
    }
}

void IconListView::SetViewMode(DWORD mode) {
    const auto style = static_cast<DWORD>(::GetWindowLongW(list_, GWL_STYLE));
    ::SetWindowLongW(list_, GWL_STYLE,
                     static_cast<LONG>((style & ~LVS_TYPEMASK) | (mode & LVS_TYPEMASK) | LVS_SINGLESEL));
    viewMode_ = mode;
    // The items move to the new arrangement at once rather than at the next unrelated repaint.
    ::InvalidateRect(list_, nullptr, TRUE);
}

POINT IconListView::IconOrigin(const RECT& rect, SIZE icon, DWORD viewMode) {
    POINT p{rect.left, rect.top};
    if (viewMode != LVS_REPORT) {
        // Integer division truncates toward zero, also when the icon is larger than its rectangle.
        p.x += (rect.right - rect.left - icon.cx) / 2;
        p.y += (rect.bottom - rect.top - icon.cy) / 2;
    }
    return p;
}

LRESULT IconListView::OnEraseBackground(HDC dc) {
    // Without a control there is no rectangle to fill; the owner's own erase then stays in charge.
    if (!::IsWindow(list_)) {
        SetMsgHandled(false);
        return 0;
    }
    if (backgroundColour_ != CLR_NONE) {
        RECT client{};
        ::GetClientRect(list_, &client);
        ui::CBrush brush(CreateSolidBrush(backgroundColour_));
        FillRect(dc, &client, brush);
    }
    return 1;
}

LRESULT IconListView::OnNotify(UINT, WPARAM, LPARAM lParam, bool& handled) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // Only the attached list's own drawing is ours: its header, or any other control, keeps its default.
    if (!header || !list_ || header->hwndFrom != list_ || header->code != NM_CUSTOMDRAW) {
        handled = false;
        return 0;
    }
    return customDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam), handled);
}

LRESULT IconListView::customDraw(NMLVCUSTOMDRAW& cd, bool& handled) {
    switch (cd.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_POSTPAINT:
    case CDDS_PREERASE:
    case CDDS_POSTERASE:
    case CDDS_ITEMPREERASE:
    case CDDS_ITEMPOSTERASE:
        return CDRF_DODEFAULT;
    case CDDS_ITEMPREPAINT:
        cd.clrTextBk = kHighlightColour;
        return CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT:
        paintItemOverlay(cd);
        return CDRF_SKIPDEFAULT;
    case CDDS_SUBITEM | CDDS_ITEMPREPAINT:
        return CDRF_DODEFAULT;
    default:
        handled = false;
        return 0;
    }
}

void IconListView::paintItemOverlay(const NMLVCUSTOMDRAW& cd) {
    HDC dc = cd.nmcd.hdc;
    LVITEMW item{};
    item.mask = LVIF_STATE | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = static_cast<int>(cd.nmcd.dwItemSpec);
    item.stateMask = LVIS_SELECTED;
    if (!::SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return;

    if (item.state & LVIS_SELECTED) {
        RECT label{};
        label.left = LVIR_LABEL;
        if (::SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(item.iItem),
                           reinterpret_cast<LPARAM>(&label))) {
            // The band above the label, where the icon sits.
            const RECT band{label.left, cd.nmcd.rc.top, label.right, label.top};
            ui::CBrush brush(CreateSolidBrush(kHighlightColour));
            fillStrip(dc, RECT{band.left, band.top, band.right, band.top + 1}, band, brush);
            fillStrip(dc, RECT{band.left, band.top, band.left + 1, band.bottom}, band, brush);
            fillStrip(dc, RECT{band.right - 1, band.top, band.right, band.bottom}, band, brush);
            fillStrip(dc, RECT{band.left, band.bottom - 1, band.right, band.bottom}, band, brush);
        }
    }

    imageList_ = reinterpret_cast<HIMAGELIST>(::SendMessageW(list_, LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
    if (ImageList_GetImageCount(imageList_) < 1)
        return;
    RECT iconRect{};
    iconRect.left = LVIR_ICON;
    if (!::SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(item.iItem),
                        reinterpret_cast<LPARAM>(&iconRect)))
        return;
    int cx = 0;
    int cy = 0;
    if (!ImageList_GetIconSize(imageList_, &cx, &cy))
        return;
    if (item.iImage < 0)
        return;
    const POINT at = IconOrigin(iconRect, SIZE{cx, cy}, viewMode_);
    ImageList_Draw(imageList_, item.iImage, dc, at.x, at.y, ILD_TRANSPARENT);
}

} // namespace app
