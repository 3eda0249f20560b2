// ListItem, the base row of an ItemListCtrl, and ItemNotify, the record that the list sends with each change
// of focus, selection and activation (codes ILN_SELECTCHANGE, ILN_ACTIVATECHANGE, ILN_FOCUSCHANGE).
#pragma once

#include "os/gdi/gdi.h"
#include "os/kernel/types.h"
#include "os/user/messages.h"

#include <string>

namespace port::user {
class DumpWriter;
}

namespace controls {

class ItemListCtrl;

constexpr int ILN_SELECTCHANGE = -2000;
constexpr int ILN_ACTIVATECHANGE = -2001;
constexpr int ILN_FOCUSCHANGE = -2002;

// Row state flags.
constexpr UINT kRowSelected = 0x1;
constexpr UINT kRowFocused = 0x2;

// The notification record; its header is the platform's, so the record travels in a WM_NOTIFY message.
struct ItemNotify {
    NMHDR hdr{};
    int index = -1;
    // 1: the row gained the property; 0: it lost it.
    int state = 0;

    int code() const { return static_cast<int>(hdr.code); }
};

class ListItem {
public:
    ListItem() = default;
    ListItem(const ListItem&) = delete;
    ListItem& operator=(const ListItem&) = delete;
    virtual ~ListItem() = default;

    // Paints the row into `rect` (client coordinates of the list); the base row draws nothing.
    virtual void draw(HDC dc, int index, const RECT& rect);
    // What a tap at `point` means: 1 acts on the row (selects and activates it), anything else ignores the
    // tap.
    virtual int hitTest(int index, const RECT& rect, POINT point);

    // What the dump says of the row: its kind ("row" for the base), the text it shows, and any members of its
    // own (written into the row's object after the shared ones).
    virtual const char* kind() const { return "row"; }
    virtual std::u16string text() const { return {}; }
    virtual void describe(port::user::DumpWriter& out) const;

    ItemListCtrl* owner = nullptr;
    UINT state = 0;
    // Device pixels, fixed by the row kind's constructor.
    int height = 0;
    // The list deletes the row when it removes it.
    bool ownedByList = true;
};

} // namespace controls
