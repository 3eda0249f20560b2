#include "app/home_view.h"

#include "app/about_dialog.h"
#include "os/backend/screen.h"
#include "os/comctl/listview.h"
#include "os/gdi/gdi.h"
#include "os/shell/menubar.h"
#include "os/user/keys.h"
#include "os/user/user.h"
#include "plugins/plugin_manager.h"
#include "ui/app_module.h"

namespace app {

namespace {

// A 96-dpi icon's side; the image list's icons are this many pixels of a 96-dpi screen.
constexpr int kIconSize = 32;
constexpr int kNoItem = -1;

// `icon` at `size` x `size` pixels: the icon itself when it has that size (the resources hold artwork for 96
// and 192 dpi), otherwise a new bitmap, stretched from it, that the caller deletes.
HBITMAP iconAtSize(HBITMAP icon, int size) {
    BITMAP info{};
    if (!GetObjectW(icon, sizeof info, &info) || (info.bmWidth == size && info.bmHeight == size))
        return icon;
    HDC source = CreateCompatibleDC(nullptr);
    HDC target = CreateCompatibleDC(nullptr);
    HBITMAP scaled = source && target ? CreateCompatibleBitmap(source, size, size) : nullptr;
    if (scaled) {
        HGDIOBJ oldSource = SelectObject(source, icon);
        HGDIOBJ oldTarget = SelectObject(target, scaled);
        StretchBlt(target, 0, 0, size, size, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(source, oldSource);
        SelectObject(target, oldTarget);
    }
    if (source)
        DeleteDC(source);
    if (target)
        DeleteDC(target);
    return scaled ? scaled : icon;
}

// The icon's own background colour, read at column 1, row 1, where the drawn artwork leaves it showing.
COLORREF transparentColourOf(HBITMAP icon) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return CLR_INVALID;
    HGDIOBJ previous = SelectObject(dc, icon);
    COLORREF colour = GetPixel(dc, 1, 1);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return colour;
}

} // namespace

HomeView::HomeView() {
    SetName(plugins::kHomeViewName);
}

LRESULT HomeView::OnInitDialog(HWND, LPARAM) {
    HWND control = GetDlgItem(resources::IDC_PLUGIN_LIST).m_hWnd;
    list.Attach(control);
    list.SetViewMode(LVS_ICON);

    // The icons scale with the screen's density, as the text does.
    const int iconSize = port::dpX(kIconSize);
    imageList = ImageList_Create(iconSize, iconSize, ILC_COLOR32 | ILC_MASK, 1, 1);
    SendMessageW(control, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(imageList));
    SendMessageW(control, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(imageList));

    fillList();

    LVITEMW first{};
    first.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    first.state = LVIS_SELECTED | LVIS_FOCUSED;
    if (SendMessageW(control, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&first)))
        SendMessageW(control, LVM_ENSUREVISIBLE, 0, FALSE);
    ::SetFocus(control);

    // The dialog's default initialisation still runs; it leaves the focus where it was put here.
    SetMsgHandled(false);
    return 0;
}

void HomeView::fillList() {
    HWND control = list.List();
    int position = 0;
    for (const plugins::PluginEntry& entry : manager().Plugins()) {
        plugins::IPluginView* view = entry.view;
        LPCWSTR displayName = view->GetDisplayName();
        LPCWSTR name = view->GetName();
        HBITMAP icon = view->GetIcon();
        if (!icon)
            continue;
        HBITMAP sized = iconAtSize(icon, port::dpX(kIconSize));
        int image = ImageList_AddMasked(imageList, sized, transparentColourOf(sized));
        if (sized != icon)
            DeleteObject(sized);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = position;
        item.pszText = const_cast<LPWSTR>(displayName);
        item.iImage = image;
        // The view keeps its name text in place for its whole life, so the item can point at it.
        item.lParam = reinterpret_cast<LPARAM>(name);
        SendMessageW(control, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        ++position;
    }
}

LRESULT HomeView::OnSetFocus(HWND) {
    SHMENUBARINFO info{};
    info.cbSize = sizeof(info);
    info.hwndParent = m_hWnd;
    info.dwFlags = 0;
    info.nToolBarId = resources::IDR_MENUBAR;
    info.hInstRes = ui::resourceInstance();
    if (SHCreateMenuBar(&info)) {
        // The bar of the previous focus is no longer shown by anyone; a bar kept per return to this view
        // would pile up for as long as the program runs.
        if (menuBar && menuBar != info.hwndMB)
            ::DestroyWindow(menuBar);
        menuBar = info.hwndMB;
    }
    // The icon list takes the keyboard focus at once, so that the first arrow key moves the selection and
    // Return opens the selected entry. Handled: the dialog's own focus handling is not needed.
    if (HWND control = list.List())
        ::SetFocus(control);
    return 0;
}

LRESULT HomeView::OnSize(UINT, SIZE size) {
    if (HWND control = list.List())
        ::SetWindowPos(control, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    SetMsgHandled(false);
    return 0;
}

LRESULT HomeView::OnListClick(LPNMHDR header) {
    auto* activate = reinterpret_cast<NMITEMACTIVATE*>(header);
    if (activate->iItem != kNoItem)
        open(activate->iItem);
    return 0;
}

LRESULT HomeView::OnListKeyDown(LPNMHDR header) {
    auto* keyDown = reinterpret_cast<NMLVKEYDOWN*>(header);
    if (keyDown->wVKey != VK_RETURN) {
        SetMsgHandled(false);
        return 0;
    }
    int item = static_cast<int>(
        SendMessageW(list.List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED));
    if (item != kNoItem)
        open(item);
    return 0;
}

void HomeView::open(int item) {
    LVITEMW read{};
    read.mask = LVIF_PARAM;
    read.iItem = item;
    if (!SendMessageW(list.List(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read)) || !read.lParam)
        return;
    manager().ActivatePlugin(reinterpret_cast<LPCWSTR>(read.lParam));
}

LRESULT HomeView::OnCancel(UINT, int, HWND) {
    PostMessageW(::GetParent(m_hWnd), WM_CLOSE, 0, 0);
    return 0;
}

LRESULT HomeView::OnAbout(UINT, int, HWND) {
    AboutDialog about;
    (void)about.DoModal(GetActiveWindow());
    return 0;
}

} // namespace app
