// PropertyListCtrl: labelled values in two columns (a caption with a colon, then the value) under collapsible
// group headers, on the item list. Its rows paint themselves, each notification is routed to the row
// concerned (focus, selection, activation), a tap on a header toggles its group, and a text row shows its
// value in an in-place editor while it is active: read-only rows hand the focus straight back to the list so
// that it keeps the keys, editable ones bring up the input panel.
//
// Messages: WM_MOUSEMOVE first (an open editor closes before the content moves), then everything as the
// item list and its scroller handle it.
//
// Rows keep their focus, active and selection indices across the inserts and removals of expanding and
// collapsing a group, so the highlight stays on the row that had it.
#pragma once

#include "controls/item_list_ctrl.h"
#include "controls/property_rows.h"
#include "ui/gdi_objects.h"

#include <string_view>

namespace controls {

class PropertyListCtrl : public ItemListImpl<PropertyListCtrl> {
public:
    PropertyListCtrl();

    static ui::WindowClassInfo GetWndClassInfo();

    // The header goes into the list; its members join only when it is expanded.
    void addGroup(PropertyGroupRow* group) { addItem(group); }
    // The row's owner becomes the group's list, and the row joins the group's members. The group must
    // already be in the list.
    void addRowToGroup(PropertyGroupRow* group, PropertyRow* row);
    // Shows or hides the group's members, repainting after each row; `index` is the group's place in the
    // list, or -1 to look it up. False when the group is already in that state.
    bool expand(PropertyGroupRow* group, bool on, int index);

    static void setCaption(PropertyRow* row, std::u16string_view text);
    // Sets the value and repaints the row at once when it is in the list.
    void setValue(TextPropertyRow* row, std::u16string_view text);
    static void setEditStyle(TextPropertyRow* row, DWORD bits) { row->editStyle = bits; }

    int labelWidth() const { return labelWidth_; }
    HFONT valueFont() const { return valueFont_; }
    HFONT groupFont() const { return groupFont_; }
    HFONT labelFont() const { return labelFont_; }
    // The vertical indicator's width when it is shown, else 0: what the editor and focus frame leave free.
    int indicatorInset() const;

    void preNotify(ItemNotify& record) override;

    LRESULT OnMouseMove(UINT keys, POINT p);

    using Map = ui::MessageMap<PropertyListCtrl, ui::OnMessage<WM_MOUSEMOVE, &PropertyListCtrl::OnMouseMove>,
                               ui::ChainBase<ItemListCtrl>>;

private:
    PropertyRow* rowAt(int i) const { return static_cast<PropertyRow*>(itemAt(i)); }
    // Deactivates the active row (closing its editor) and forgets it.
    void closeActive();

    int labelWidth_;
    ui::CFont valueFont_;
    ui::CFont groupFont_;
    ui::CFont labelFont_;
};

} // namespace controls
