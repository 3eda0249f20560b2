/*
 * Shows property rows in groups that unfold and fold within one flat list. A group keeps pointers
 * to its members; expand inserts them after the group's row or takes them out again. List
 * notifications reach the rows through preNotify, and closeActive ends the active row's editing
 * without sending one.
 */
#include "controls/property_list_ctrl.h"

#include "os/backend/screen.h"
#include "os/gdi/font_request.h"
#include "os/user/user.h"

#include <algorithm>
#include <cstring>

namespace controls {

namespace {

HFONT tahoma(int points, LONG weight) {
    LOGFONTW font = port::gdi::fontRequest(u"Tahoma", -port::ptHeight(points), weight);
    font.lfCharSet = DEFAULT_CHARSET;
    return CreateFontIndirectW(&font);
}

} // namespace

PropertyListCtrl::PropertyListCtrl()
    : labelWidth_(port::dpX(80)), valueFont_(tahoma(9, FW_NORMAL)), groupFont_(tahoma(8, FW_BOLD)),
      labelFont_(tahoma(8, FW_NORMAL)) {
    singleSelection_ = true;
}

ui::WindowClassInfo PropertyListCtrl::GetWndClassInfo() {
    ui::WindowClassInfo info;
    info.name = u"PropertyListCtrl";
    return info;
}

int PropertyListCtrl::indicatorInset() const {
    return scroller().vertical.visible() ? scroller().indicatorThickness.cx : 0;
}

void PropertyListCtrl::addRowToGroup(PropertyGroupRow* group, PropertyRow* row) {
    if (!group || !row)
        return;
    // The owner is copied from the group now, so the group's own must be set first.
    row->owner = group->owner;
    group->members.push_back(row);
}

bool PropertyListCtrl::expand(PropertyGroupRow* group, bool on, int index) {
    if (!group || on == group->expanded)
        return false;
    group->expanded = on;
    if (index == -1)
        index = indexOf(group);
    auto repaint = [this] {
        if (IsWindow()) {
            Invalidate(FALSE);
            UpdateWindow();
        }
    };
    const int n = static_cast<int>(group->members.size());
    if (on) {
        for (int j = 0; j < n; ++j) {
            // Keeps the members' order: a group at 4 with three members puts them at 5, 6 and 7.
            insertItem(group->members[static_cast<std::size_t>(j)], index + 1 + j);
            repaint();
        }
    } else {
        // A member with an open editor closes it before it leaves the list, so its text is kept.
        if (activeIndex() > index && activeIndex() <= index + n)
            closeActive();
        for (int j = 0; j < n; ++j) {
            // The same index each time, because the rows below move up after each removal. The
            // group still holds the pointers, so a member survives folding only if its ownedByList
            // is false.
            removeItemAt(index + 1);
            repaint();
        }
    }
    return true;
}

void PropertyListCtrl::setCaption(PropertyRow* row, std::u16string_view text) {
    row->caption = std::u16string(text);
    row->captionWithColon = row->caption + u":";
}

void PropertyListCtrl::setValue(TextPropertyRow* row, std::u16string_view text) {
    row->value = std::u16string(text);
    if (IsWindow()) {
        const int index = indexOf(row);
        // A row inside a folded group has index -1; its value is stored and shows once it is
        // drawn.
        if (index != -1)
            invalidateItem(index, true);
    }
}

void PropertyListCtrl::closeActive() {
    if (PropertyRow* row = rowAt(activeIndex())) {
        const int active = activeIndex();
        // Called directly rather than through notify, so the parent gets no ILN_ACTIVATECHANGE and
        // the list's active index has to be cleared here.
        row->onActivate(false, active);
        forgetActive();
    }
}

void PropertyListCtrl::preNotify(ItemNotify& record) {
    PropertyRow* row = rowAt(record.index);
    switch (record.code()) {
    case ILN_FOCUSCHANGE:
        if (row)
            row->onFocus(record.state != 0, record.index);
        break;
    case ILN_ACTIVATECHANGE:
        if (row) {
            if (row->enabled())
                row->onActivate(record.state != 0, record.index);
        } else {
            // An activation change that names no property row closes the one still active.
            closeActive();
        }
        break;
    case ILN_SELECTCHANGE:
        if (row)
            row->onSelect(record.state != 0, record.index);
        break;
    default:
        break;
    }
}

LRESULT PropertyListCtrl::OnMouseMove(UINT, POINT) {
    closeActive();
    // Marks the move as unhandled so that it goes on along the message map after the editor is
    // closed.
    SetMsgHandled(false);
    return 0;
}

} // namespace controls
