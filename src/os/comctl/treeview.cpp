// The tree view control, class "SysTreeView32".
//
// Styles: TVS_HASBUTTONS, TVS_HASLINES, TVS_LINESATROOT, TVS_SHOWSELALWAYS, TVS_NOSCROLL, TVS_NOHSCROLL; the
// scroll bars come and go with the content, and WS_HSCROLL and WS_VSCROLL say which ones are shown.
// Messages: TVM_INSERTITEMW (TVI_ROOT, TVI_FIRST, TVI_LAST, TVI_SORT or after a sibling; TVIF_TEXT,
// TVIF_PARAM, TVIF_IMAGE, TVIF_SELECTEDIMAGE, TVIF_CHILDREN, TVIF_STATE for TVIS_EXPANDED and TVIS_BOLD),
// TVM_DELETEITEM (TVI_ROOT or null deletes every item), TVM_EXPAND (TVE_EXPAND, TVE_COLLAPSE, TVE_TOGGLE),
// TVM_GETNEXTITEM (TVGN_ROOT, TVGN_NEXT, TVGN_PREVIOUS, TVGN_PARENT, TVGN_CHILD, TVGN_FIRSTVISIBLE,
// TVGN_NEXTVISIBLE, TVGN_PREVIOUSVISIBLE, TVGN_CARET, TVGN_LASTVISIBLE, TVGN_DROPHILITE), TVM_GETITEMW,
// TVM_SETITEMW, TVM_GETCOUNT, TVM_GETINDENT, TVM_GETITEMHEIGHT, TVM_GETVISIBLECOUNT, TVM_SELECTITEM
// (TVGN_CARET, TVGN_FIRSTVISIBLE), TVM_ENSUREVISIBLE, TVM_HITTEST, TVM_GETITEMRECT; WM_PAINT,
// WM_ERASEBKGND, WM_SETFONT, WM_GETFONT, WM_SIZE, WM_SETFOCUS, WM_KILLFOCUS, WM_GETDLGCODE, WM_LBUTTONDOWN,
// WM_LBUTTONDBLCLK, WM_MOUSEMOVE, WM_LBUTTONUP, WM_KEYDOWN (up, down, home, end, page up and down, left,
// right, add, subtract, Enter), WM_NCCREATE, WM_NCDESTROY. Notifications: TVN_SELCHANGINGW (a nonzero answer
// keeps the old selection), TVN_SELCHANGEDW, TVN_ITEMEXPANDINGW (a nonzero answer refuses), TVN_ITEMEXPANDEDW
// (from TVM_EXPAND only for an item's first expansion, as on the platform; always for the stylus and keys),
// TVN_DELETEITEMW, TVN_KEYDOWN (before the key acts), NM_CLICK, NM_DBLCLK, NM_RETURN, NM_SETFOCUS,
// NM_KILLFOCUS. Items are checked HTREEITEM handles: a deleted item's handle, or one of another tree, fails
// the call. Inserting last is constant time; painting walks only the rows in view.
#include "os/comctl/treeview.h"
#include "os/backend/screen.h"
#include "os/comctl/control_support.h"
#include "os/comctl/text_widths.h"
#include "os/comctl/view_scroll.h"
#include "os/gdi/gdi.h"
#include "os/kernel/handle_table.h"
#include "os/kernel/text.h"
#include "os/user/describe.h"
#include "os/user/dialog.h"
#include "os/user/user.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace port::comctl {

namespace {

// Keeps one tree of linked items per window and shows its open part as a flat list of rows.
// Changes only mark the rows stale and invalidate the client area; prepare() then rebuilds the
// rows and lays out the scroll bars before painting, hit testing and key handling use row numbers.
// The nodes live in a handle table shared by the trees and point to each other with raw pointers.
// A notification may run code that deletes items or the window, so selection, expansion and clicks
// carry handles across it and look up the state and the node again afterwards.
struct Node {
    HWND owner = nullptr;
    HTREEITEM handle = nullptr;
    Node* parent = nullptr; // null for the hidden root
    Node* first = nullptr;
    Node* last = nullptr;
    Node* next = nullptr;
    Node* prev = nullptr;
    std::u16string text;
    LPARAM param = 0;
    int image = 0;
    int selectedImage = 0;
    int childrenFlag = 0; // TVIF_CHILDREN: a button even before children are inserted
    // Holds the expanded, expanded-once and bold bits. TVIS_SELECTED is not kept here: it is added
    // from TreeState::caret whenever a state is reported, so the two cannot disagree.
    UINT state = 0;
    int width = -1; // label text width in pixels, measured when first needed
    int row = -1;   // index among the shown rows, valid while the rows are current
    // 0 for top-level items. rebuildRows sets it together with `row`, so like `row` it is right
    // only for items that are shown.
    int level = 0;
};

// Items of every tree share one table of checked handles. It lives as long as the process, so that a tree
// destroyed during the exit of static objects still finds it.
HandleTable<Node>& items() {
    static auto* table = new HandleTable<Node>(handle_tag::treeitem);
    return *table;
}

struct TreeState {
    // Hidden parent of the top-level items. Because of it every item has a parent, and linking
    // needs no special case for the top level; it has no handle and must not be handed out, so
    // walks up the tree stop at its address.
    Node root;
    std::size_t count = 0;
    // The selected item, null for none. It has to be cleared or moved before its node leaves the
    // handle table.
    Node* caret = nullptr;
    HFONT font = nullptr;
    bool hasFocus = false;
    bool invalid = false; // the whole client area is already invalidated
    // The item whose label took the button press, waiting for the release that selects it. Losing
    // the mouse capture clears it.
    Node* pressed = nullptr;
    // The items in view when scrolled through from top to bottom, that is, those whose ancestors
    // are all expanded. Raw pointers: the list must be emptied before nodes in it are removed from
    // the handle table, since rebuildRows writes through the old entries.
    std::vector<Node*> rows;
    bool rowsDirty = true;
    int contentWidth = 0;
    ViewScroll scroll;
};

TreeState* stateOf(HWND hwnd) {
    return comctl::stateOf<TreeState>(hwnd);
}

HFONT fontOf(const TreeState& s) {
    return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// These values are positions passed in place of a handle and name no item, so they must not reach
// the table lookup.
bool isSpecial(HTREEITEM h) {
    return h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == TVI_SORT;
}

// The item behind a handle of this tree; null for stale handles and for items of another tree.
Node* nodeOf(HWND hwnd, HTREEITEM h) {
    if (!h || isSpecial(h))
        return nullptr;
    std::shared_ptr<Node> n = items().get(HandleTable<Node>::value(h));
    // The table is shared by all trees, so the owner check is what rejects another window's item.
    // The pointer returned does not keep the node alive; it holds only until the item is removed,
    // which any notification may cause.
    return n && n->owner == hwnd ? n.get() : nullptr;
}

// The flag lets an item show a button and be expanded while it has no children yet, so that the
// parent window can insert them when TVN_ITEMEXPANDINGW arrives.
bool hasChildren(const Node* n) {
    return n->first != nullptr || n->childrenFlag != 0;
}

bool expanded(const Node* n) {
    return (n->state & TVIS_EXPANDED) != 0;
}

// Many changes in a row cost one InvalidateRect: the flag stays set until onPaint clears it.
// Anything that clears the flag elsewhere, or paints without clearing it, would stop later changes
// from being shown.
void invalidateAll(HWND hwnd, TreeState& s) {
    if (!s.invalid) {
        InvalidateRect(hwnd, nullptr, TRUE);
        s.invalid = true;
    }
}

// Nothing is laid out here. A thousand insertions mark the rows stale a thousand times and are
// paid for by a single rebuild in the next prepare().
void structureChanged(HWND hwnd, TreeState& s) {
    s.rowsDirty = true;
    invalidateAll(hwnd, s);
}

// Fills the item part of a notification. The label is not included and TVIF_TEXT is not set in the
// mask. For a null item only the mask is written, so the caller's zeroed structure goes out with a
// null hItem, as when nothing was selected before.
void describe(const Node* n, TVITEMW& item, const TreeState& s) {
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    if (!n)
        return;
    item.hItem = n->handle;
    item.state = n->state | (n == s.caret ? TVIS_SELECTED : 0);
    item.stateMask = 0xFFFF;
    item.lParam = n->param;
}

// ---- geometry

struct Geometry {
    int itemHeight = 1;
    int indent = 1;
    int rootOffset = 0; // the room before top-level items for their lines and buttons
};

Geometry geometryOf(HWND hwnd, const TreeState& s) {
    Geometry g;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, fontOf(s));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // At least 1, because row numbers are found by dividing by this height, even if the font
    // metrics could not be read.
    g.itemHeight = std::max<int>(1, tm.tmHeight + 3);
    g.indent = dpX(19);
    const DWORD style = styleOf(hwnd);
    // Top-level items get a column of their own only when there is something to draw in it:
    // TVS_LINESATROOT alone, without lines or buttons, leaves them at the left edge.
    g.rootOffset = ((style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS))) ? g.indent : 0;
    return g;
}

// Distance from the left edge of the content, before scrolling. With an indent of 19 and the same
// root offset, an item of level 2 starts at 19 + 2 * 19 = 57, and its button column runs from 38
// to 57.
int labelLeft(const Geometry& g, const Node* n) {
    return g.rootOffset + n->level * g.indent;
}

// Walks the open part of the tree in display order, without recursion, and gives each item it
// meets its row and level. Does nothing while the rows are current, so callers may ask for it
// freely.
void rebuildRows(HWND hwnd, TreeState& s, const Geometry& g) {
    if (!s.rowsDirty)
        return;
    // Items that were shown and are now under a closed parent must not keep an old number: a row
    // of -1 is how other code knows that an item is not shown.
    for (Node* n : s.rows)
        n->row = -1;
    s.rows.clear();
    s.contentWidth = 0;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, fontOf(s));
    // Labels of thousands of new items are measured here at once, from the font's unit widths.
    TextWidths widths(dc, [] {});
    int level = 0;
    for (Node* n = s.root.first; n;) {
        n->level = level;
        n->row = static_cast<int>(s.rows.size());
        s.rows.push_back(n);
        if (n->width < 0)
            n->width = widths.width(n->text);
        // The 6 pixels are the label's margins, 3 on each side of the text; labelRect adds the
        // same amount and drawRow starts the text 3 pixels in. The three have to change together.
        s.contentWidth = std::max(s.contentWidth, labelLeft(g, n) + n->width + 6);
        if (expanded(n) && n->first) {
            n = n->first;
            ++level;
            continue;
        }
        // After the last child, climb until an ancestor has a next sibling, taking one off the
        // level at each step. Reaching the hidden root means that the walk is over. The level
        // therefore returns to the value it had when that ancestor was entered.
        while (n && !n->next) {
            n = n->parent;
            --level;
            if (n == &s.root)
                n = nullptr;
        }
        if (n)
            n = n->next;
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    s.rowsDirty = false;
}

// Brings the rows and the scroll bars up to date and shows in the style which bars are there.
Geometry prepare(HWND hwnd, TreeState& s) {
    const Geometry g = geometryOf(hwnd, s);
    rebuildRows(hwnd, s, g);
    RECT client{};
    GetClientRect(hwnd, &client);
    const DWORD style = styleOf(hwnd);
    const bool scrolls = !(style & TVS_NOSCROLL);
    const int width = s.contentWidth;
    // Counts all shown rows, not just those that fit, since this is the extent to be scrolled
    // over. 50 rows of 20 pixels give 1000.
    const int height = static_cast<int>(s.rows.size()) * g.itemHeight;
    s.scroll.layout(
        client,
        [&](int, int) {
            return SIZE{width, height};
        },
        scrolls && !(style & TVS_NOHSCROLL), scrolls);
    s.scroll.showInStyle(hwnd);
    return g;
}

// In client coordinates, so rows scrolled off the top give values above the view: row 1 of height
// 20 with a scroll position of 30 starts 10 pixels before the view's top.
int rowTop(const TreeState& s, const Geometry& g, int row) {
    return s.scroll.view().top + row * g.itemHeight - s.scroll.y();
}

// Needs a shown item and a preceding prepare(): row, level and width are all filled in by
// rebuildRows. The rectangle may lie partly or wholly outside the view.
RECT labelRect(const TreeState& s, const Geometry& g, const Node* n) {
    const int top = rowTop(s, g, n->row);
    const int left = s.scroll.view().left + labelLeft(g, n) - s.scroll.x();
    return RECT{left, top, left + n->width + 6, top + g.itemHeight};
}

bool showsButton(HWND hwnd, const Geometry& g, const Node* n) {
    // A top-level item has room for a button only when the root offset exists; deeper items always
    // have the indent of their parent to put it in.
    return (styleOf(hwnd) & TVS_HASBUTTONS) && hasChildren(n) && (n->level > 0 || g.rootOffset > 0);
}

// ---- selection, expansion, deletion

bool ensureVisible(HWND hwnd, Node* n);

// Moves the selection, or clears it when `n` is null, and reports it before and after. Choosing
// the item already selected succeeds without notifications. A false result means that it was
// refused, or that the window or the item went away while the notifications ran.
bool selectItem(HWND hwnd, Node* n, UINT cause) {
    TreeState* s = stateOf(hwnd);
    if (!s)
        return false;
    if (n == s->caret)
        return true;
    NMTREEVIEWW nm{};
    nm.action = cause;
    describe(s->caret, nm.itemOld, *s);
    describe(n, nm.itemNew, *s);
    // The handle outlives the node: if the receiver of TVN_SELCHANGINGW deletes the item, the
    // lookup below gives null instead of a dangling pointer.
    const HTREEITEM wanted = n ? n->handle : nullptr;
    if (notify(hwnd, nm.hdr, TVN_SELCHANGINGW) != 0)
        return false;
    s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    if (!s)
        return false;
    n = wanted ? nodeOf(hwnd, wanted) : nullptr;
    if (wanted && !n)
        return false;
    // Set before ensureVisible, which may expand parents and so send notifications of its own;
    // their receivers already see the new selection.
    s->caret = n;
    invalidateAll(hwnd, *s);
    if (n)
        ensureVisible(hwnd, n);
    s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    if (!s)
        return false;
    // Described a second time so that the new item now carries TVIS_SELECTED. itemOld keeps what
    // was true before the change, its selected bit included.
    describe(s->caret, nm.itemNew, *s);
    notify(hwnd, nm.hdr, TVN_SELCHANGEDW);
    return true;
}

// Strict: an item is not its own ancestor, and a null `n` has none. Callers that want the item
// itself included compare it separately.
bool isAncestor(const Node* ancestor, const Node* n) {
    for (const Node* p = n ? n->parent : nullptr; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// Expands or collapses one item. `always` sends the notifications on every change (the stylus and keys);
// TVM_EXPAND sends them only before an item's first expansion.
bool expandItem(HWND hwnd, Node* n, WPARAM action, bool always, UINT cause) {
    TreeState* s = stateOf(hwnd);
    if (!s || !n)
        return false;
    action &= TVE_ACTIONMASK;
    if (action != TVE_EXPAND && action != TVE_COLLAPSE && action != TVE_TOGGLE)
        return false;
    // A leaf cannot be opened or closed, so the call fails; an item already in the wanted state,
    // below, counts as success but sends nothing.
    if (!hasChildren(n))
        return false;
    const bool open = action == TVE_TOGGLE ? !expanded(n) : action == TVE_EXPAND;
    if (open == expanded(n))
        return true;
    // With `always` false a collapse is silent, and so is a second expansion, because
    // TVIS_EXPANDEDONCE stays set when the item is closed.
    const bool tell = always || (open && !(n->state & TVIS_EXPANDEDONCE));
    NMTREEVIEWW nm{};
    nm.action = open ? static_cast<UINT>(TVE_EXPAND) : static_cast<UINT>(TVE_COLLAPSE);
    describe(n, nm.itemNew, *s);
    // Taken before the notification, whose receiver may insert children, delete this item or
    // destroy the window. State and node are both fetched again through it.
    const HTREEITEM handle = n->handle;
    if (tell) {
        if (notify(hwnd, nm.hdr, TVN_ITEMEXPANDINGW) != 0)
            return false;
        s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
        n = nodeOf(hwnd, handle);
        if (!s || !n)
            return false;
    }
    if (open)
        n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else
        n->state &= ~TVIS_EXPANDED;
    structureChanged(hwnd, *s);
    // A collapse that hides the selected item moves the selection to the collapsed item.
    if (!open && isAncestor(n, s->caret))
        selectItem(hwnd, n, cause);
    // selectItem above may have notified as well, so window and item are checked once more.
    // Describing the item again makes TVN_ITEMEXPANDEDW carry the state after the change.
    if (tell && IsWindow(hwnd) && (n = nodeOf(hwnd, handle)) != nullptr) {
        describe(n, nm.itemNew, *stateOf(hwnd));
        notify(hwnd, nm.hdr, TVN_ITEMEXPANDEDW);
    }
    return true;
}

// Opens every closed ancestor of the item, then scrolls just far enough to bring its row into
// view. Fails if the item is still not shown afterwards, for instance because the parent window
// refused one of the expansions.
bool ensureVisible(HWND hwnd, Node* n) {
    TreeState* s = stateOf(hwnd);
    if (!s || !n)
        return false;
    std::vector<HTREEITEM> closed;
    for (Node* p = n->parent; p && p != &s->root; p = p->parent)
        if (!expanded(p))
            closed.push_back(p->handle);
    const HTREEITEM handle = n->handle;
    // The list was gathered from the item upwards, so going through it backwards opens the
    // outermost ancestor first. Handles are used because each expansion can notify; one that has
    // gone stale becomes null, which expandItem turns down.
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
        expandItem(hwnd, nodeOf(hwnd, *it), TVE_EXPAND, false, TVC_UNKNOWN);
    s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    n = nodeOf(hwnd, handle);
    if (!s || !n)
        return false;
    const Geometry g = prepare(hwnd, *s);
    // prepare() has just renumbered the rows, so -1 here means that some ancestor is still closed.
    if (n->row < 0)
        return false;
    const RECT& view = s->scroll.view();
    const int top = n->row * g.itemHeight;
    const int shown = view.bottom - view.top;
    // The position changes only when the row is not fully in view. With rows of 20, a view of 100
    // and position 0, row 7 spans 140 to 160, so the position becomes 160 - 100 = 60 and the row
    // ends at the bottom edge.
    int y = s->scroll.y();
    if (top < y)
        y = top;
    else if (top + g.itemHeight > y + shown)
        y = top + g.itemHeight - shown;
    if (s->scroll.scrollTo(s->scroll.x(), y))
        invalidateAll(hwnd, *s);
    return true;
}

// The items of a subtree with every child before its parent.
std::vector<Node*> subtreeChildrenFirst(Node* top) {
    // A parent-first walk, reversed at the end. For A with children B and C, and D under B, the
    // walk gives A B D C and the result is C D B A: siblings come out last to first, but no parent
    // precedes its child.
    std::vector<Node*> order;
    for (Node* n = top; n;) {
        order.push_back(n);
        if (n->first) {
            n = n->first;
            continue;
        }
        // The climb ends at `top`, so the siblings of the starting item are not drawn into the
        // list.
        while (n && n != top && !n->next)
            n = n->parent;
        n = (n && n != top) ? n->next : nullptr;
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// Each neighbour, or the parent's first or last pointer where there is no neighbour, is made to
// skip the item. The item keeps its own children and its parent pointer; it is not freed here.
void unlink(Node* n) {
    Node* p = n->parent;
    (n->prev ? n->prev->next : p->first) = n->next;
    (n->next ? n->next->prev : p->last) = n->prev;
    n->prev = n->next = nullptr;
}

// Deletes one item with its subtree, or everything for null and TVI_ROOT. The order matters:
// notify while the nodes are still linked, then drop each pointer to them (links, selection,
// pressed item, rows), and only then remove them from the table.
bool deleteItem(HWND hwnd, TreeState& s, HTREEITEM h) {
    const bool all = !h || h == TVI_ROOT;
    Node* top = all ? nullptr : nodeOf(hwnd, h);
    if (!all && !top)
        return false;
    std::vector<Node*> doomed;
    if (all) {
        for (Node* c = s.root.first; c; c = c->next) {
            std::vector<Node*> part = subtreeChildrenFirst(c);
            doomed.insert(doomed.end(), part.begin(), part.end());
        }
    } else {
        doomed = subtreeChildrenFirst(top);
    }
    // The selection leaves a deleted item for its next sibling, else its previous one, else its parent.
    Node* successor = nullptr;
    // True also when the selection sits somewhere below the deleted item, since it disappears
    // along with it.
    const bool caretGoes = s.caret && (all || s.caret == top || isAncestor(top, s.caret));
    if (caretGoes && !all)
        successor = top->next   ? top->next
                    : top->prev ? top->prev
                                : (top->parent != &s.root ? top->parent : nullptr);
    std::vector<HTREEITEM> handles;
    handles.reserve(doomed.size());
    for (Node* n : doomed)
        handles.push_back(n->handle);
    for (Node* n : doomed) {
        NMTREEVIEWW nm{};
        describe(n, nm.itemOld, s);
        notify(hwnd, nm.hdr, TVN_DELETEITEMW);
    }
    TreeState* now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    if (!now)
        return false;
    if (all) {
        now->root.first = now->root.last = nullptr;
    } else if (nodeOf(hwnd, h)) {
        unlink(nodeOf(hwnd, h));
    }
    if (caretGoes)
        now->caret = nullptr;
    if (now->pressed && (now->pressed == top || all || isAncestor(top, now->pressed)))
        now->pressed = nullptr;
    // Must precede the removal below: the next rebuildRows would otherwise write to nodes that no
    // longer exist.
    for (Node* n : now->rows)
        n->row = -1;
    now->rows.clear();
    structureChanged(hwnd, *now);
    std::size_t removed = 0;
    // Handles were collected beforehand, so no node has to be read while its relatives are being
    // removed. Only handles still in the table are counted, which keeps the item count right for
    // those that were already gone.
    for (HTREEITEM handle : handles)
        if (items().remove(HandleTable<Node>::value(handle)))
            ++removed;
    now->count -= std::min(now->count, removed);
    if (all)
        now->scroll.scrollTo(0, 0);
    // The selection is null by now, so the receiver of TVN_SELCHANGINGW gets an empty old item
    // instead of the deleted one. Deleting everything leaves no successor and sends no selection
    // change.
    if (successor)
        selectItem(hwnd, successor, TVC_UNKNOWN);
    return true;
}

// ---- insertion and item access

HTREEITEM insertItem(HWND hwnd, TreeState& s, const TVINSERTSTRUCTW* in) {
    if (!in)
        return nullptr;
    Node* parent = (!in->hParent || in->hParent == TVI_ROOT) ? &s.root : nodeOf(hwnd, in->hParent);
    if (!parent)
        return nullptr;
    Node* after = nullptr; // insert after this sibling; null with `atFront` false means last
    bool atFront = false;
    auto node = std::make_shared<Node>();
    const TVITEMW& item = in->item;
    if ((item.mask & TVIF_TEXT) && item.pszText)
        node->text = item.pszText;
    if (item.mask & TVIF_PARAM)
        node->param = item.lParam;
    if (item.mask & TVIF_IMAGE)
        node->image = item.iImage;
    if (item.mask & TVIF_SELECTEDIMAGE)
        node->selectedImage = item.iSelectedImage;
    if (item.mask & TVIF_CHILDREN)
        node->childrenFlag = item.cChildren != 0 ? 1 : 0;
    // Only bits named in the caller's stateMask count, and of those only expanded and bold. An
    // item may thus arrive already expanded, and its children are shown as soon as they are
    // inserted.
    if (item.mask & TVIF_STATE)
        node->state = item.state & item.stateMask & (TVIS_EXPANDED | TVIS_BOLD);
    if (in->hInsertAfter == TVI_FIRST) {
        atFront = true;
    } else if (in->hInsertAfter == TVI_SORT) {
        // Stops at the first sibling that sorts after the new text, so the siblings are expected
        // to be in order already. Equal texts are passed over and keep their order of insertion:
        // "b" put into "a", "B", "c" lands after "B".
        for (Node* c = parent->first; c && compareNoCase(c->text, node->text) <= 0; c = c->next)
            after = c;
        atFront = after == nullptr;
    } else if (in->hInsertAfter && in->hInsertAfter != TVI_LAST && in->hInsertAfter != TVI_ROOT) {
        after = nodeOf(hwnd, in->hInsertAfter);
        if (!after || after->parent != parent)
            return nullptr;
    } else {
        // Taken from the parent's last pointer, so appending does not walk the siblings. It is
        // null for a parent without children.
        after = parent->last;
    }
    node->owner = hwnd;
    node->parent = parent;
    // From here on the table keeps the node alive; the local pointer ends with this function,
    // while the links below are raw.
    const std::uintptr_t value = items().add(node);
    node->handle = HandleTable<Node>::as<HTREEITEM>(value);
    Node* n = node.get();
    if (atFront) {
        n->next = parent->first;
        (parent->first ? parent->first->prev : parent->last) = n;
        parent->first = n;
    } else if (!after) {
        parent->first = parent->last = n;
    } else {
        n->prev = after;
        n->next = after->next;
        (after->next ? after->next->prev : parent->last) = n;
        after->next = n;
    }
    ++s.count;
    // Only a change among the shown rows needs a new layout.
    if (parent == &s.root || (expanded(parent) && parent->row >= 0) || s.rowsDirty)
        structureChanged(hwnd, s);
    else if (!parent->first->next)
        invalidateAll(hwnd, s); // the parent gets its button
    return n->handle;
}

LRESULT getItem(HWND hwnd, const TreeState& s, TVITEMW* out) {
    // An output structure that is null, or that names no item of this tree, fails before any field
    // is written.
    Node* n = out ? nodeOf(hwnd, out->hItem) : nullptr;
    if (!n)
        return FALSE;
    if (out->mask & TVIF_TEXT)
        copyText(n->text, out->pszText, out->cchTextMax);
    if (out->mask & TVIF_PARAM)
        out->lParam = n->param;
    if (out->mask & TVIF_IMAGE)
        out->iImage = n->image;
    if (out->mask & TVIF_SELECTEDIMAGE)
        out->iSelectedImage = n->selectedImage;
    if (out->mask & TVIF_CHILDREN)
        out->cChildren = hasChildren(n) ? 1 : 0;
    if (out->mask & TVIF_STATE)
        out->state = (n->state | (n == s.caret ? TVIS_SELECTED : 0)) & out->stateMask;
    return TRUE;
}

LRESULT setItem(HWND hwnd, TreeState& s, const TVITEMW* in) {
    Node* n = in ? nodeOf(hwnd, in->hItem) : nullptr;
    if (!n)
        return FALSE;
    if (in->mask & TVIF_TEXT) {
        // A null text empties the label. The width is reset along with it, and the rows are marked
        // stale because only rebuildRows measures labels.
        n->text = in->pszText ? in->pszText : u"";
        n->width = -1;
        s.rowsDirty = true;
    }
    if (in->mask & TVIF_PARAM)
        n->param = in->lParam;
    if (in->mask & TVIF_IMAGE)
        n->image = in->iImage;
    if (in->mask & TVIF_SELECTEDIMAGE)
        n->selectedImage = in->iSelectedImage;
    if (in->mask & TVIF_CHILDREN)
        n->childrenFlag = in->cChildren != 0 ? 1 : 0;
    if (in->mask & TVIF_STATE) {
        // TVIS_SELECTED is filtered out, so the selection cannot be moved this way. Setting
        // TVIS_EXPANDED opens or closes the item directly, without the notifications that
        // expandItem sends.
        const UINT mask = in->stateMask & (TVIS_EXPANDED | TVIS_BOLD | TVIS_EXPANDEDONCE);
        n->state = (n->state & ~mask) | (in->state & mask);
        s.rowsDirty = true;
    }
    invalidateAll(hwnd, s);
    return TRUE;
}

// Codes that need no starting item are answered first; the others look up `h` and give 0 when it
// names no item of this tree.
LRESULT nextItem(HWND hwnd, TreeState& s, WPARAM code, HTREEITEM h) {
    auto out = [](Node* n) { return reinterpret_cast<LRESULT>(n ? n->handle : nullptr); };
    switch (code) {
    case TVGN_ROOT:
        return out(s.root.first);
    case TVGN_CARET:
        return out(s.caret);
    case TVGN_DROPHILITE:
        return 0;
    case TVGN_FIRSTVISIBLE:
    case TVGN_LASTVISIBLE: {
        const Geometry g = prepare(hwnd, s);
        if (s.rows.empty())
            return 0;
        // The last row of the whole expanded tree, even if it is scrolled out of view.
        if (code == TVGN_LASTVISIBLE)
            return out(s.rows.back());
        // A row cut off by the top edge counts as the first: at position 30 with rows of 20 this
        // is row 1, of which 10 pixels still show.
        const std::size_t top = static_cast<std::size_t>(s.scroll.y() / g.itemHeight);
        return out(s.rows[std::min(top, s.rows.size() - 1)]);
    }
    case TVGN_CHILD:
        if (!h || h == TVI_ROOT)
            return out(s.root.first);
        break;
    default:
        break;
    }
    Node* n = nodeOf(hwnd, h);
    if (!n)
        return 0;
    switch (code) {
    case TVGN_NEXT:
        return out(n->next);
    case TVGN_PREVIOUS:
        return out(n->prev);
    case TVGN_PARENT:
        return out(n->parent == &s.root ? nullptr : n->parent);
    case TVGN_CHILD:
        return out(n->first);
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        // Row numbers may be stale after insertions or expansions, so they are renewed before
        // stepping to a neighbouring row. An item under a closed parent has no row and gives 0.
        prepare(hwnd, s);
        if (n->row < 0)
            return 0;
        const int row = n->row + (code == TVGN_NEXTVISIBLE ? 1 : -1);
        return row >= 0 && row < static_cast<int>(s.rows.size()) ? out(s.rows[static_cast<std::size_t>(row)])
                                                                 : 0;
    }
    default:
        return 0;
    }
}

// Returns the item whose row holds the point, anywhere across its width, and says in `flags` which
// part was hit. Callers that care about the label or the button must test the flags and not just
// the result.
Node* hitTest(HWND hwnd, TreeState& s, POINT p, UINT* flags) {
    const Geometry g = prepare(hwnd, s);
    RECT client{};
    GetClientRect(hwnd, &client);
    UINT f = 0;
    if (p.y < client.top)
        f |= TVHT_ABOVE;
    if (p.y >= client.bottom)
        f |= TVHT_BELOW;
    if (p.x < client.left)
        f |= TVHT_TOLEFT;
    if (p.x >= client.right)
        f |= TVHT_TORIGHT;
    Node* hit = nullptr;
    const RECT& view = s.scroll.view();
    if (!f && PtInRect(&view, p)) {
        // The scroll position turns the client coordinate into one of the content: y = 15 at
        // position 30 with rows of 20 is 45 / 20, row 2.
        const int row = (p.y - view.top + s.scroll.y()) / g.itemHeight;
        if (row >= 0 && row < static_cast<int>(s.rows.size())) {
            hit = s.rows[static_cast<std::size_t>(row)];
            const RECT label = labelRect(s, g, hit);
            if (p.x >= label.right)
                f = TVHT_ONITEMRIGHT;
            else if (p.x >= label.left)
                f = TVHT_ONITEMLABEL;
            else if (showsButton(hwnd, g, hit) && p.x >= label.left - g.indent)
                f = TVHT_ONITEMBUTTON;
            else
                f = TVHT_ONITEMINDENT;
        } else {
            f = TVHT_NOWHERE;
        }
    }
    // Reached for points inside the client area but outside the view, where the scroll bars are.
    if (!f)
        f = TVHT_NOWHERE;
    *flags = f;
    return hit;
}

// ---- painting

void dottedLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
    if (x1 == x2) {
        for (int y = std::min(y1, y2); y < std::max(y1, y2); ++y)
            if (((x1 + y) & 1) == 0)
                SetPixel(dc, x1, y, colour);
    } else {
        for (int x = std::min(x1, x2); x < std::max(x1, x2); ++x)
            if (((x + y1) & 1) == 0)
                SetPixel(dc, x, y1, colour);
    }
}

void drawRow(HWND hwnd, TreeState& s, const Geometry& g, HDC dc, Node* n) {
    const DWORD style = styleOf(hwnd);
    const RECT label = labelRect(s, g, n);
    const int mid = (label.top + label.bottom) / 2;
    const COLORREF lineColour = GetSysColor(COLOR_GRAYTEXT);
    if (style & TVS_HASLINES) {
        // The node's own connector, then the lines of its ancestors that have later siblings.
        const int x = label.left - g.indent / 2;
        if (n->level > 0 || g.rootOffset > 0) {
            // The very first item has nothing above it, so its line starts at the middle of the
            // row. Others start at the top, and the line goes on to the bottom only if a sibling
            // follows.
            const bool firstOfAll = n->parent == &s.root && !n->prev;
            dottedLine(dc, x, firstOfAll ? mid : label.top, x, n->next ? label.bottom : mid + 1, lineColour);
            dottedLine(dc, x, mid, label.left, mid, lineColour);
        }
        int ax = x;
        for (const Node* a = n->parent; a && a != &s.root; a = a->parent) {
            // One column to the left for each ancestor. With a label at 57 and an indent of 19 the
            // item's own line is at 48, its parent's at 29 and its grandparent's at 10.
            ax -= g.indent;
            if (a->next && (a->level > 0 || g.rootOffset > 0))
                dottedLine(dc, ax, label.top, ax, label.bottom, lineColour);
        }
    }
    if (showsButton(hwnd, g, n)) {
        // Made odd so that the one-pixel strokes have a true centre: a size of 9 runs from cx - 4
        // up to but not including cx + 5. The box is filled after the lines are drawn, because it
        // covers the place where they meet.
        const int size = dpX(9) | 1;
        const int cx = label.left - g.indent / 2;
        RECT box{cx - size / 2, mid - size / 2, cx - size / 2 + size, mid - size / 2 + size};
        FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
        HBRUSH edge = GetSysColorBrush(COLOR_BTNSHADOW);
        const RECT sides[] = {{box.left, box.top, box.right, box.top + 1},
                              {box.left, box.bottom - 1, box.right, box.bottom},
                              {box.left, box.top, box.left + 1, box.bottom},
                              {box.right - 1, box.top, box.right, box.bottom}};
        for (const RECT& side : sides)
            FillRect(dc, &side, edge);
        HBRUSH ink = GetSysColorBrush(COLOR_WINDOWTEXT);
        RECT minus{box.left + 2, mid, box.right - 2, mid + 1};
        FillRect(dc, &minus, ink);
        // The horizontal stroke is always there; the vertical one turns it into a plus for a
        // closed item.
        if (!expanded(n)) {
            RECT plus{cx, box.top + 2, cx + 1, box.bottom - 2};
            FillRect(dc, &plus, ink);
        }
    }
    // Without the focus the selection is drawn only under TVS_SHOWSELALWAYS, and then in the
    // button colours instead of the highlight.
    const bool selected = n == s.caret && (s.hasFocus || (style & TVS_SHOWSELALWAYS));
    if (selected) {
        FillRect(dc, &label, GetSysColorBrush(s.hasFocus ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(s.hasFocus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    } else {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    }
    RECT text{label.left + 3, label.top, label.right, label.bottom};
    DrawTextW(dc, n->text.c_str(), static_cast<int>(n->text.size()), &text,
              DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
}

void onPaint(HWND hwnd) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    TreeState* s = stateOf(hwnd);
    if (!dc || !s) {
        EndPaint(hwnd, &ps);
        return;
    }
    // Cleared before drawing, so that a change made from here on can ask for another paint.
    s->invalid = false;
    const Geometry g = prepare(hwnd, *s);
    // Saves the DC's font, background mode, text colour and clip region. They are restored before
    // the scroll bars are drawn, since the clip to the view would cut off bars lying beside it.
    const int saved = SaveDC(dc);
    SelectObject(dc, fontOf(*s));
    SetBkMode(dc, TRANSPARENT);
    const RECT& view = s->scroll.view();
    IntersectClipRect(dc, view.left, view.top, view.right, view.bottom);
    // Only rows touching the update rectangle are drawn. At position 30 with rows of 20, an update
    // from 0 to 50 gives rows 30 / 20 = 1 to 80 / 20 = 4; row 4 starts right at the lower edge,
    // and the clipping takes care of it.
    const int firstRow =
        std::max(0, (std::max<int>(ps.rcPaint.top, view.top) - view.top + s->scroll.y()) / g.itemHeight);
    const int lastRow =
        (std::min<int>(ps.rcPaint.bottom, view.bottom) - view.top + s->scroll.y()) / g.itemHeight;
    for (int row = firstRow; row <= lastRow && row < static_cast<int>(s->rows.size()); ++row)
        drawRow(hwnd, *s, g, dc, s->rows[static_cast<std::size_t>(row)]);
    RestoreDC(dc, saved);
    s->scroll.draw(dc);
    EndPaint(hwnd, &ps);
}

// ---- input

void onButtonDown(HWND hwnd, POINT p) {
    // Taking the focus sends NM_SETFOCUS to the parent window, which may react by destroying this
    // one; the state is therefore read only afterwards.
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    TreeState* s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    if (!s)
        return;
    const Geometry g = prepare(hwnd, *s);
    if (s->scroll.press(p, g.indent, g.itemHeight)) {
        if (s->scroll.dragging())
            SetCapture(hwnd);
        invalidateAll(hwnd, *s);
        return;
    }
    UINT flags = 0;
    Node* hit = hitTest(hwnd, *s, p, &flags);
    if (hit && flags == TVHT_ONITEMBUTTON) {
        // Buttons act on the press and return without capturing the mouse, whereas a label is
        // selected on release.
        expandItem(hwnd, hit, TVE_TOGGLE, true, TVC_BYMOUSE);
        return;
    }
    s->pressed = (hit && (flags & TVHT_ONITEM)) ? hit : nullptr;
    // Captured even when no label was hit, because the release reports NM_CLICK for such presses
    // too.
    SetCapture(hwnd);
}

void onButtonUp(HWND hwnd, TreeState& s, POINT p) {
    if (s.scroll.dragging()) {
        s.scroll.release();
        ReleaseCapture();
        return;
    }
    // No capture means that the press went to a button or a scroll bar, or was the second one of a
    // double click, which does not capture; no NM_CLICK follows.
    if (GetCapture() != hwnd)
        return;
    // Copied out first, as ReleaseCapture sends WM_CAPTURECHANGED, whose handler clears the
    // pressed item. A handle is used because the receiver of NM_CLICK may delete the item.
    const HTREEITEM pressed = s.pressed ? s.pressed->handle : nullptr;
    s.pressed = nullptr;
    ReleaseCapture();
    NMHDR hdr{};
    if (notify(hwnd, hdr, NM_CLICK) != 0)
        return;
    TreeState* now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    Node* n = pressed ? nodeOf(hwnd, pressed) : nullptr;
    if (!now || !n)
        return;
    UINT flags = 0;
    // The release has to land on the label that was pressed; sliding off it before letting go
    // selects nothing.
    if (hitTest(hwnd, *now, p, &flags) == n && (flags & TVHT_ONITEM))
        selectItem(hwnd, n, TVC_BYMOUSE);
}

void onKeyDown(HWND hwnd, UINT key) {
    NMTVKEYDOWN nm{};
    nm.wVKey = static_cast<WORD>(key);
    notify(hwnd, nm.hdr, TVN_KEYDOWN);
    TreeState* s = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
    if (!s)
        return;
    const Geometry g = prepare(hwnd, *s);
    if (s->rows.empty())
        return;
    Node* caret = s->caret;
    // -1 both when nothing is selected and when the selected item is not shown. Up and Down then
    // start from the first row.
    const int row = caret ? caret->row : -1;
    const int last = static_cast<int>(s->rows.size()) - 1;
    // Whole rows that fit, 5 for a view of 110 and rows of 20, and at least 1 so that paging moves
    // even in a very low window.
    const int page =
        std::max(1, static_cast<int>((s->scroll.view().bottom - s->scroll.view().top) / g.itemHeight));
    // Clamping lets the cases below step past either end: Up on the first row gives the same item
    // again, and selectItem takes that as no change.
    auto rowNode = [&](int r) { return s->rows[static_cast<std::size_t>(std::clamp(r, 0, last))]; };
    Node* target = nullptr;
    switch (key) {
    case VK_RETURN: {
        NMHDR hdr{};
        notify(hwnd, hdr, NM_RETURN);
        return;
    }
    case VK_UP:
        target = row < 0 ? rowNode(0) : rowNode(row - 1);
        break;
    case VK_DOWN:
        target = row < 0 ? rowNode(0) : rowNode(row + 1);
        break;
    case VK_HOME:
        target = rowNode(0);
        break;
    case VK_END:
        target = rowNode(last);
        break;
    case VK_PRIOR:
        target = rowNode(row - page);
        break;
    case VK_NEXT:
        target = rowNode(row + page);
        break;
    case VK_LEFT:
        if (!caret)
            return;
        // Left closes an open item first and goes to the parent on the next press. On a closed
        // top-level item there is no target and nothing happens.
        if (expanded(caret) && hasChildren(caret)) {
            expandItem(hwnd, caret, TVE_COLLAPSE, true, TVC_BYKEYBOARD);
            return;
        }
        target = caret->parent != &s->root ? caret->parent : nullptr;
        break;
    case VK_RIGHT:
        if (!caret || !hasChildren(caret))
            return;
        // The counterpart of Left: the first press opens the item, the next one enters it. An item
        // marked as having children but still holding none gives a null target.
        if (!expanded(caret)) {
            expandItem(hwnd, caret, TVE_EXPAND, true, TVC_BYKEYBOARD);
            return;
        }
        target = caret->first;
        break;
    case VK_ADD:
    case VK_SUBTRACT:
        if (caret)
            expandItem(hwnd, caret, key == VK_ADD ? TVE_EXPAND : TVE_COLLAPSE, true, TVC_BYKEYBOARD);
        return;
    default:
        return;
    }
    if (target)
        selectItem(hwnd, target, TVC_BYKEYBOARD);
}

LRESULT itemRect(HWND hwnd, TreeState& s, BOOL textOnly, RECT* rect) {
    if (!rect)
        return FALSE;
    HTREEITEM h = nullptr;
    // On entry the caller's rectangle holds the item handle in its first bytes, as TVM_GETITEMRECT
    // lays down. It must be read before the result overwrites it, and copying the bytes avoids
    // reading a RECT through a pointer of another type.
    std::memcpy(&h, rect, sizeof(h));
    Node* n = nodeOf(hwnd, h);
    if (!n)
        return FALSE;
    const Geometry g = prepare(hwnd, s);
    if (n->row < 0)
        return FALSE;
    const RECT label = labelRect(s, g, n);
    if (textOnly) {
        *rect = label;
    } else {
        *rect = RECT{s.scroll.view().left, label.top, s.scroll.view().right, label.bottom};
    }
    return TRUE;
}

struct TreeViewControl : ControlProc<TreeViewControl, TreeState> {
    // Items are not reported one by one when the whole tree goes with its window.
    static void release(HWND, TreeState& s) {
        // Collected first and removed in a second loop, since removing a node while walking would
        // free the links that the walk follows.
        std::vector<HTREEITEM> handles;
        for (Node* c = s.root.first; c; c = c->next)
            for (Node* n : subtreeChildrenFirst(c))
                handles.push_back(n->handle);
        for (HTREEITEM h : handles)
            items().remove(HandleTable<Node>::value(h));
    }
    static void erase(HWND hwnd, TreeState&, HDC dc) {
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    }
    // Collapsed subtrees are visited as well: a width kept from the old font would otherwise come
    // back when they are opened. The font handle is only stored.
    static void setFont(HWND hwnd, TreeState& s, HFONT font, bool redraw) {
        s.font = font;
        for (Node* n = s.root.first; n;) {
            // Every label is measured again with the new font when it is next shown.
            n->width = -1;
            if (n->first) {
                n = n->first;
                continue;
            }
            while (n && n != &s.root && !n->next)
                n = n->parent;
            n = (n && n != &s.root) ? n->next : nullptr;
        }
        s.rowsDirty = true;
        if (redraw)
            invalidateAll(hwnd, s);
    }
    static LRESULT handle(HWND hwnd, TreeState* s, UINT msg, WPARAM wParam, LPARAM lParam);
};

LRESULT TreeViewControl::handle(HWND hwnd, TreeState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_PAINT:
        onPaint(hwnd);
        return 0;
    case WM_SIZE:
        // Nothing is laid out here; the paint that follows calls prepare(), which reads the new
        // client size.
        invalidateAll(hwnd, *s);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        s->hasFocus = msg == WM_SETFOCUS;
        invalidateAll(hwnd, *s);
        NMHDR hdr{};
        notify(hwnd, hdr, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
        onButtonDown(hwnd, at);
        return 0;
    case WM_LBUTTONDBLCLK: {
        // A double tap on an item's label opens or closes it, after NM_DBLCLK.
        NMHDR hdr{};
        if (notify(hwnd, hdr, NM_DBLCLK) != 0)
            return 0;
        TreeState* now = IsWindow(hwnd) ? stateOf(hwnd) : nullptr;
        UINT flags = 0;
        Node* hit = now ? hitTest(hwnd, *now, at, &flags) : nullptr;
        // The second press of a quick pair comes as this message and not as WM_LBUTTONDOWN, so a
        // button has to be handled here too; otherwise every other fast click on it would be lost.
        if (hit && (flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON)))
            expandItem(hwnd, hit, TVE_TOGGLE, true, TVC_BYMOUSE);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->scroll.dragging() && s->scroll.drag(at))
            invalidateAll(hwnd, *s);
        return 0;
    case WM_LBUTTONUP:
        onButtonUp(hwnd, *s, at);
        return 0;
    case WM_CAPTURECHANGED:
        // Ends a scroll drag or a pending click when the capture goes elsewhere, so that a later
        // mouse move or release does not carry on with it.
        s->scroll.release();
        s->pressed = nullptr;
        return 0;
    case WM_KEYDOWN:
        onKeyDown(hwnd, static_cast<UINT>(wParam));
        return 0;
    case TVM_INSERTITEMW:
        return reinterpret_cast<LRESULT>(
            insertItem(hwnd, *s, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM:
        return deleteItem(hwnd, *s, reinterpret_cast<HTREEITEM>(lParam)) ? TRUE : FALSE;
    case TVM_EXPAND:
        return expandItem(hwnd, nodeOf(hwnd, reinterpret_cast<HTREEITEM>(lParam)), wParam, false, TVC_UNKNOWN)
                   ? TRUE
                   : FALSE;
    case TVM_GETNEXTITEM:
        return nextItem(hwnd, *s, wParam, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_GETITEMW:
        return getItem(hwnd, *s, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMW:
        return setItem(hwnd, *s, reinterpret_cast<const TVITEMW*>(lParam));
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(s->count);
    case TVM_GETINDENT:
        return geometryOf(hwnd, *s).indent;
    case TVM_GETITEMHEIGHT:
        return geometryOf(hwnd, *s).itemHeight;
    case TVM_GETVISIBLECOUNT: {
        const Geometry g = prepare(hwnd, *s);
        // Whole rows only: 110 pixels of view with rows of 20 give 5.
        return (s->scroll.view().bottom - s->scroll.view().top) / g.itemHeight;
    }
    case TVM_SELECTITEM: {
        const auto h = reinterpret_cast<HTREEITEM>(lParam);
        Node* n = nodeOf(hwnd, h);
        // A null handle is allowed and clears the selection under TVGN_CARET. Stale handles and
        // the special values such as TVI_ROOT fail.
        if (h && !n)
            return FALSE;
        if (wParam == TVGN_CARET)
            return selectItem(hwnd, n, TVC_UNKNOWN) ? TRUE : FALSE;
        if (wParam == TVGN_FIRSTVISIBLE && n) {
            // Opens closed ancestors first, so that the item has a row whose top can then be made
            // the scroll position.
            if (!ensureVisible(hwnd, n))
                return FALSE;
            const Geometry g = prepare(hwnd, *s);
            if (s->scroll.scrollTo(s->scroll.x(), n->row * g.itemHeight))
                invalidateAll(hwnd, *s);
            return TRUE;
        }
        return wParam == TVGN_DROPHILITE ? TRUE : FALSE;
    }
    case TVM_ENSUREVISIBLE:
        return ensureVisible(hwnd, nodeOf(hwnd, reinterpret_cast<HTREEITEM>(lParam))) ? TRUE : FALSE;
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!info)
            return 0;
        Node* n = hitTest(hwnd, *s, info->pt, &info->flags);
        info->hItem = n ? n->handle : nullptr;
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_GETITEMRECT:
        return itemRect(hwnd, *s, static_cast<BOOL>(wParam), reinterpret_cast<RECT*>(lParam));
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Items as nested objects, written without recursion so that a deep document cannot exhaust the stack.
void dumpTreeView(HWND hwnd, user::DumpWriter& out) {
    out.beginObject();
    TreeState* s = stateOf(hwnd);
    out.key("items");
    out.beginArray();
    for (Node* n = s ? s->root.first : nullptr; n;) {
        out.beginObject();
        out.member("text", n->text);
        out.member("expanded", expanded(n));
        out.member("selected", n == s->caret);
        out.key("children");
        out.beginArray();
        // Going down leaves this item's object and children array open. The loop below closes one
        // pair for each level it climbs, which keeps the output balanced at any depth.
        if (n->first) {
            n = n->first;
            continue;
        }
        // Close this item and every parent whose last child it ends.
        for (;;) {
            out.endArray();
            out.endObject();
            if (n->next) {
                n = n->next;
                break;
            }
            n = n->parent;
            // The hidden root has no object of its own; its array is the outer one, closed after
            // the loop.
            if (n == &s->root) {
                n = nullptr;
                break;
            }
        }
    }
    out.endArray();
    out.endObject();
}

} // namespace

bool registerTreeViewClass() {
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all; without it a double click would
    // come as two plain presses.
    return registerControlClass(WC_TREEVIEW, TreeViewControl::proc, dumpTreeView, CS_DBLCLKS);
}

} // namespace port::comctl
