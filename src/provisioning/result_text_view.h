// ResultTextView: the read-only text box of an answer's XML text and of the network test's lines. It takes
// over the template's edit control: the clipboard commands from a menu or accelerator, a context menu on
// tap-and-hold (menu 204), and the items of its popup menus drawn with their icons from bitmap 204.
#pragma once

#include "os/comctl/imagelist.h"
#include "os/kernel/types.h"
#include "ui/message_map.h"
#include "ui/window.h"

#include <string>
#include <vector>

namespace provisioning {

class ResultTextView : public ui::CWindowImpl<ResultTextView> {
public:
    ~ResultTextView() override;

    // The image list of the menu icons: bitmap 204 as 16 x 16 images at 96 dpi, scaled to the screen.
    void createImageList();
    void destroyImageList();
    HIMAGELIST ImageList() const { return imageList; }

    // Replaces the whole text.
    void setText(LPCWSTR text) const;
    // Adds text at the end, scrolled into view, not undoable.
    void appendOutput(LPCWSTR text) const;

    // The icon of a menu command in the image list, -1 for none.
    static int imageOfCommand(UINT command);

    LRESULT OnCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnLButtonDown(UINT flags, POINT point);
    LRESULT OnInitMenuPopup(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnMeasureItem(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnDrawItem(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

    using Map = ui::MessageMap<ResultTextView, ui::OnMessage<WM_COMMAND, &ResultTextView::OnCommand>,
                               ui::OnMessage<WM_LBUTTONDOWN, &ResultTextView::OnLButtonDown>,
                               ui::OnMessage<WM_INITMENUPOPUP, &ResultTextView::OnInitMenuPopup>,
                               ui::OnMessage<WM_MEASUREITEM, &ResultTextView::OnMeasureItem>,
                               ui::OnMessage<WM_DRAWITEM, &ResultTextView::OnDrawItem>>;

private:
    void showContextMenu(POINT client);

    HIMAGELIST imageList = nullptr;
    // The open context menu; null when none is open.
    HMENU contextMenu = nullptr;
    // The texts of the owner-drawn items of the popups opened so far, by command; an item's data is its
    // command.
    struct ItemText {
        UINT command;
        std::u16string text;
    };
    std::vector<ItemText> itemTexts;
};

} // namespace provisioning
