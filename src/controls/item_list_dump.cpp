/*
 * Writes the state of an item list window into a dump as one object. registerItemListDump ties
 * writeList to a window class name; writeList then gets the control back from the window handle
 * and reads it through its public accessors and its scroller. Each row writes the shared members
 * first and then adds its own through describe.
 */
#include "controls/item_list_dump.h"

#include "controls/item_list_ctrl.h"
#include "os/user/describe.h"

namespace controls {

using port::user::DumpWriter;

void ListItem::describe(DumpWriter&) const {}

namespace {

void writeIndicator(DumpWriter& out, const ScrollIndicator& ind) {
    out.beginObject();
    out.member("visible", ind.visible());
    out.member("position", ind.position);
    out.member("length", ind.length);
    out.member("enlargement", ind.enlargement);
    out.member("dragState", ind.dragState);
    out.endObject();
}

void writeList(HWND hwnd, DumpWriter& out) {
    auto* list = dynamic_cast<ItemListCtrl*>(ui::detail::boundObject(hwnd));
    out.beginObject();
    // A window with no ItemListCtrl bound to it still gives an empty object, so beginObject and
    // endObject stay paired.
    if (!list) {
        out.endObject();
        return;
    }
    const KineticScroller& s = list->scroller();
    out.member("count", list->itemCount());
    out.member("focus", list->focusIndex());
    out.member("active", list->activeIndex());
    out.key("selection");
    out.beginArray();
    for (int i : list->selection())
        out.value(i);
    out.endArray();
    out.key("offset");
    out.beginObject();
    out.member("x", s.offset.x);
    out.member("y", s.offset.y);
    out.endObject();
    out.member("contentHeight", s.contentSize.cy);
    out.member("flicking", s.flickRunning);
    out.key("indicator");
    writeIndicator(out, s.vertical);
    out.key("rows");
    out.beginArray();
    for (int i = 0; i < list->itemCount(); ++i) {
        const ListItem* row = list->itemAt(i);
        out.beginObject();
        out.member("index", i);
        out.member("kind", row->kind());
        out.member("text", row->text());
        out.member("height", row->height);
        out.member("state", row->state);
        out.member("selected", (row->state & kRowSelected) != 0);
        out.member("focused", (row->state & kRowFocused) != 0);
        // Called while the row's object is still open, so an override may only add members and
        // must close whatever it opens itself.
        row->describe(out);
        out.endObject();
    }
    out.endArray();
    out.endObject();
}

} // namespace

void registerItemListDump(std::u16string_view className) {
    port::user::registerDumpContent(className, writeList);
}

} // namespace controls
