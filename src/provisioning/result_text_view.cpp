/*
 * Fills and extends an edit control that shows text, and draws the items of its popup menus with
 * icons beside their texts. A tap-and-hold loads a menu and tracks it with the edit control as
 * owner, so the menu's messages come back to this class. As a popup opens, its command items get
 * their state, have their texts stored and become owner-drawn; measuring and drawing then look
 * those texts up by command. The icons come from an image list that has to be created beforehand,
 * and without it the items show text alone.
 */
#include "provisioning/result_text_view.h"

#include "os/backend/screen.h"
#include "os/comctl/edit.h"
#include "os/gdi/gdi.h"
#include "os/shell/gesture.h"
#include "os/user/menu.h"
#include "os/user/resources.h"
#include "os/user/user.h"
#include "resources/resource_ids.h"
#include "ui/app_module.h"

#include <algorithm>

namespace provisioning {

namespace {

// Room around an item's icon and text, in pixels of a 96-dpi screen.
constexpr int kItemPadding = 2;
constexpr int kTextGap = 4;

// Shared by measuring and drawing, so the width reserved for an item fits the text drawn in it. It
// is a stock object, so callers select it and put the old font back but don't delete it.
HFONT menuFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

} // namespace

ResultTextView::~ResultTextView() {
    destroyImageList();
}

// The indexes have to follow the left-to-right order of the images in the strip, because the list
// is filled from it in that order. A command without an icon, such as select all, gets -1, and its
// text still starts at the same column as the others.
int ResultTextView::imageOfCommand(UINT command) {
    switch (command) {
    case resources::ID_EDIT_COPY:
        return resources::editImageCopy;
    case resources::ID_EDIT_CUT:
        return resources::editImageCut;
    case resources::ID_EDIT_PASTE:
        return resources::editImagePaste;
    case resources::ID_EDIT_UNDO:
        return resources::editImageUndo;
    case resources::ID_EDIT_CLEAR:
        return resources::editImageErase;
    default:
        return -1;
    }
}

// The strip is drawn for 96 dpi; on a denser screen every image is stretched to its scaled size, so the icons
// keep their size beside the scaled menu text. The mask colour is the strip's top-left pixel.
void ResultTextView::createImageList() {
    // A second call keeps the existing list; to rebuild it, for example at another size,
    // destroyImageList has to run first.
    if (imageList)
        return;
    HBITMAP strip = LoadBitmapW(ui::resourceInstance(), MAKEINTRESOURCEW(resources::IDB_EDITIMAGES));
    if (!strip)
        return;
    BITMAP info{};
    GetObjectW(strip, sizeof(info), &info);
    const int size = port::dpX(resources::editImageSize);
    HDC screen = GetDC(nullptr);
    HDC source = CreateCompatibleDC(screen);
    HGDIOBJ oldSource = SelectObject(source, strip);
    const COLORREF mask = GetPixel(source, 0, 0);
    HBITMAP images = strip;
    // With 16-pixel images and a scaled size of 32, a strip 80 pixels wide holds 5 images and is
    // stretched to 160 x 32. At equal sizes the strip itself goes into the list.
    if (size != resources::editImageSize) {
        const int count = info.bmWidth / resources::editImageSize;
        images = CreateCompatibleBitmap(screen, size * count, size);
        HDC target = CreateCompatibleDC(screen);
        HGDIOBJ oldTarget = SelectObject(target, images);
        StretchBlt(target, 0, 0, size * count, size, source, 0, 0, resources::editImageSize * count,
                   resources::editImageSize, SRCCOPY);
        SelectObject(target, oldTarget);
        DeleteDC(target);
    }
    // The strip has to leave the device context before it is added to the image list and deleted,
    // since GDI does not let a bitmap be used freely while it is selected.
    SelectObject(source, oldSource);
    DeleteDC(source);
    ReleaseDC(nullptr, screen);
    imageList = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, resources::editImageCount, 1);
    if (imageList)
        ImageList_AddMasked(imageList, images, mask);
    // The image list keeps its own copy of the pixels, so both bitmaps can go. When nothing was
    // stretched they are the same handle, which must be deleted only once.
    if (images != strip)
        DeleteObject(images);
    DeleteObject(strip);
}

void ResultTextView::destroyImageList() {
    if (imageList)
        ImageList_Destroy(imageList);
    // The null handle lets createImageList build a new list and makes a repeated destroy harmless.
    imageList = nullptr;
}

// A null text empties the box.
void ResultTextView::setText(LPCWSTR text) const {
    ::SetWindowTextW(m_hWnd, text ? text : u"");
}

void ResultTextView::appendOutput(LPCWSTR text) const {
    const int end = ::GetWindowTextLengthW(m_hWnd);
    // Start and end both at the text's length make an empty selection there, so the replacement
    // below inserts the text and overwrites nothing.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessage(EM_SCROLLCARET);
    SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

// Only commands from a menu or an accelerator (code 0) are the text box's own.
LRESULT ResultTextView::OnCommand(UINT, WPARAM wParam, LPARAM, bool& handled) {
    const WORD id = LOWORD(wParam);
    if (HIWORD(wParam) != 0) {
        handled = false;
        return 0;
    }
    switch (id) {
    case resources::ID_EDIT_SELECT_ALL:
        ::SetFocus(m_hWnd);
        // The range 0 to -1 is the edit control's form for the whole text.
        SendMessage(EM_SETSEL, 0, -1);
        SendMessage(EM_SCROLLCARET);
        break;
    case resources::ID_EDIT_CUT:
        SendMessage(WM_CUT);
        break;
    case resources::ID_EDIT_COPY:
        SendMessage(WM_COPY);
        break;
    case resources::ID_EDIT_PASTE:
        SendMessage(WM_PASTE);
        break;
    // Undo and clear also end here and are passed on as not handled.
    default:
        handled = false;
    }
    return 0;
}

LRESULT ResultTextView::OnLButtonDown(UINT, POINT point) {
    SHRGINFO info{};
    info.cbSize = sizeof(info);
    info.hwndClient = m_hWnd;
    info.ptDown = point;
    // With this flag the gesture is reported through the return value, which the test below needs.
    info.dwFlags = SHRG_RETURNCMD;
    if (SHRecognizeGesture(&info) == GN_CONTEXTMENU) {
        showContextMenu(point);
        return 0;
    }
    // Anything but tap-and-hold is an ordinary tap, for the edit control itself.
    SetMsgHandled(false);
    return 0;
}

void ResultTextView::showContextMenu(POINT client) {
    HMENU menu = LoadMenuW(ui::resourceInstance(), MAKEINTRESOURCEW(resources::IDR_MENU_EDIT));
    if (!menu)
        return;
    contextMenu = menu;
    // The tap arrives in client coordinates, while the menu is placed in screen coordinates.
    POINT screen = client;
    ::ClientToScreen(m_hWnd, &screen);
    if (HMENU popup = GetSubMenu(menu, 0))
        TrackPopupMenuEx(popup, TPM_LEFTALIGN | TPM_TOPALIGN, screen.x, screen.y, m_hWnd, nullptr);
    contextMenu = nullptr;
    // Tracking returns only after the popup has closed, so the menu is no longer in use here.
    // Destroying it also destroys the popup, which is its submenu.
    DestroyMenu(menu);
}

// Runs before the popup is measured and drawn, which both depend on the texts stored here. Items
// are addressed by position, and replacing one in place leaves the count and the positions
// unchanged.
LRESULT ResultTextView::OnInitMenuPopup(UINT, WPARAM wParam, LPARAM, bool&) {
    HMENU popup = reinterpret_cast<HMENU>(wParam);
    const bool hasText = ::GetWindowTextLengthW(m_hWnd) > 0;
    const bool canUndo = SendMessage(EM_CANUNDO) != 0;
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        WCHAR text[128] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STATE;
        info.dwTypeData = text;
        info.cch = 128;
        // Separators and items that open a submenu keep the system's own drawing.
        if (!GetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &info) || info.hSubMenu ||
            (info.fType & MFT_SEPARATOR))
            continue;
        bool enabled = (info.fState & MFS_GRAYED) == 0;
        switch (info.wID) {
        case resources::ID_EDIT_CLEAR:
        case resources::ID_EDIT_COPY:
        case resources::ID_EDIT_CUT:
        case resources::ID_EDIT_PASTE:
            enabled = true;
            break;
        case resources::ID_EDIT_SELECT_ALL:
            enabled = hasText;
            break;
        case resources::ID_EDIT_UNDO:
            enabled = canUndo;
            break;
        default:
            break;
        }
        // An item that is already owner-drawn has no text to read back, so the stored one stays. A
        // reloaded menu has its texts again, and they replace the entry of the same command
        // instead of adding a duplicate.
        if (!(info.fType & MFT_OWNERDRAW)) {
            auto known = std::find_if(itemTexts.begin(), itemTexts.end(),
                                      [&](const ItemText& t) { return t.command == info.wID; });
            if (known == itemTexts.end())
                itemTexts.push_back({info.wID, text});
            else
                known->text = text;
        }
        // The call replaces the item's flags as a whole, so the grayed and checked states have to
        // be passed again. The last argument becomes the item data, by which measuring and drawing
        // find the text.
        ModifyMenuW(popup, static_cast<UINT>(i),
                    MF_BYPOSITION | MF_OWNERDRAW | (enabled ? 0u : MF_GRAYED) |
                        ((info.fState & MFS_CHECKED) ? MF_CHECKED : 0u),
                    info.wID, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(info.wID)));
    }
    return 0;
}

LRESULT ResultTextView::OnMeasureItem(UINT, WPARAM, LPARAM lParam, bool& handled) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (!mis || mis->CtlType != ODT_MENU) {
        handled = false;
        return 0;
    }
    auto known = std::find_if(itemTexts.begin(), itemTexts.end(),
                              [&](const ItemText& t) { return t.command == mis->itemData; });
    const std::u16string text = known == itemTexts.end() ? std::u16string() : known->text;
    HDC dc = GetDC(m_hWnd);
    HGDIOBJ old = SelectObject(dc, menuFont());
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(m_hWnd, dc);
    const int icon = port::dpX(resources::editImageSize);
    const int pad = port::dpX(kItemPadding);
    // At 96 dpi, a text 60 wide and 13 high gives 2 + 16 + 4 + 60 + 2 = 84 by 16 + 2 * 2 = 20.
    // Drawing places the icon and the text with the same measures, so the two methods have to
    // change together.
    mis->itemWidth = static_cast<UINT>(pad + icon + port::dpX(kTextGap) + extent.cx + pad);
    mis->itemHeight = static_cast<UINT>(std::max<int>(icon, extent.cy) + 2 * pad);
    return TRUE;
}

LRESULT ResultTextView::OnDrawItem(UINT, WPARAM, LPARAM lParam, bool& handled) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (!dis || dis->CtlType != ODT_MENU) {
        handled = false;
        return 0;
    }
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const bool grayed = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    FillRect(dis->hDC, &dis->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    const int icon = port::dpX(resources::editImageSize);
    const int pad = port::dpX(kItemPadding);
    const int image = imageOfCommand(dis->itemID);
    // The icon is centred in the row: 16 pixels in a row of 20 start 2 below its top.
    if (image >= 0 && imageList)
        ImageList_Draw(imageList, image, dis->hDC, dis->rcItem.left + pad,
                       dis->rcItem.top + (dis->rcItem.bottom - dis->rcItem.top - icon) / 2, ILD_TRANSPARENT);
    auto known = std::find_if(itemTexts.begin(), itemTexts.end(),
                              [&](const ItemText& t) { return t.command == dis->itemData; });
    if (known != itemTexts.end()) {
        RECT r = dis->rcItem;
        r.left += pad + icon + port::dpX(kTextGap);
        HGDIOBJ old = SelectObject(dis->hDC, menuFont());
        SetBkMode(dis->hDC, TRANSPARENT);
        // Gray wins over the highlight colour, so a disabled item still looks disabled while it is
        // selected.
        SetTextColor(dis->hDC, GetSysColor(grayed     ? COLOR_GRAYTEXT
                                           : selected ? COLOR_HIGHLIGHTTEXT
                                                      : COLOR_MENUTEXT));
        DrawTextW(dis->hDC, known->text.c_str(), static_cast<int>(known->text.size()), &r,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dis->hDC, old);
    }
    return TRUE;
}

} // namespace provisioning
