// The tree view: insertion order and navigation, expansion hiding and showing children, deletion with
// checked handles, selection by stylus and keys with their notifications, horizontal scrolling for wide
// text, the dump, and a large tree.
#include "os/automation/dump.h"
#include "os/comctl/treeview.h"
#include "os/gdi/gdi.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tess::test;

// Gives each test a parent window that logs tree notifications into `notes`, plus helpers that
// wrap the tree messages. A test calls make() first, because the helpers send to `tree`.
struct TreeView : ::testing::Test {
    MessageRecorder rec;
    HWND parent = nullptr;
    // The window the helpers talk to. A test may point it at another tree to aim them there.
    HWND tree = nullptr;
    // Optional hook that runs after the notification is logged; its result becomes the reply to
    // WM_NOTIFY. With no hook the reply is 0, which lets a pending selection or expansion go
    // ahead.
    std::function<LRESULT(NMHDR*)> onNotify;
    // Codes of the notifications with the item they name (itemNew, or itemOld for deletions).
    std::vector<std::pair<UINT, HTREEITEM>> notes;

    void SetUp() override {
        // The class has to exist before make() can create a window of it.
        ASSERT_TRUE(port::comctl::registerTreeViewClass());
        const std::u16string cls =
            rec.registerClass([this](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
                if (m != WM_NOTIFY)
                    return std::nullopt;
                auto* hdr = reinterpret_cast<NMHDR*>(l);
                // NMTREEVIEWW begins with an NMHDR, so one pointer can be read both ways. `tv` is
                // used just for the codes that carry the larger structure; clicks and keys do not,
                // and are logged with a null item.
                auto* tv = reinterpret_cast<NMTREEVIEWW*>(l);
                switch (hdr->code) {
                case TVN_SELCHANGINGW:
                case TVN_SELCHANGEDW:
                case TVN_ITEMEXPANDINGW:
                case TVN_ITEMEXPANDEDW:
                    notes.emplace_back(hdr->code, tv->itemNew.hItem);
                    break;
                case TVN_DELETEITEMW:
                    notes.emplace_back(hdr->code, tv->itemOld.hItem);
                    break;
                case NM_CLICK:
                case TVN_KEYDOWN:
                    notes.emplace_back(hdr->code, nullptr);
                    break;
                default:
                    break;
                }
                return onNotify ? onNotify(hdr) : 0;
            });
        parent = CreateWindowExW(0, cls.c_str(), u"", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override {
        // Destroying the parent also destroys its child trees, so tests need not clean up the
        // trees they make.
        DestroyWindow(parent);
        pump();
    }

    HWND make(int w = 200, int h = 200, DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT) {
        // For a child window the menu argument carries the control id. WS_HSCROLL is always set at
        // creation, whatever `style` says; the wide text test checks that the tree drops it when
        // the text fits.
        tree = CreateWindowExW(0, WC_TREEVIEW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | style, 0,
                               0, w, h, parent, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(1011)),
                               nullptr, nullptr);
        return tree;
    }
    // Returns the new item's handle, or null if the tree refuses the parent or the sibling to
    // insert after.
    HTREEITEM add(HTREEITEM under, const std::u16string& text, HTREEITEM after = TVI_LAST,
                  HWND into = nullptr) {
        TVINSERTSTRUCTW in{};
        in.hParent = under;
        in.hInsertAfter = after;
        in.item.mask = TVIF_TEXT;
        // The field is not const because the same structure also receives text; an insertion just
        // reads it.
        in.item.pszText = const_cast<LPWSTR>(text.c_str());
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(into ? into : tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
    }
    // `from` is the item to start at. Codes such as TVGN_ROOT and TVGN_CARET need none, so it
    // defaults to null.
    HTREEITEM get(WPARAM code, HTREEITEM from = nullptr) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(from)));
    }
    // The marker "<failed>" tells a refused handle from an item whose text is empty. The buffer
    // holds 63 characters and the terminator, so longer texts cannot be compared in full.
    std::u16string textOf(HTREEITEM h) {
        WCHAR buf[64]{};
        TVITEMW item{};
        item.mask = TVIF_TEXT;
        item.hItem = h;
        item.pszText = buf;
        item.cchTextMax = 64;
        return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? std::u16string(buf)
                                                                                    : u"<failed>";
    }
    // The texts of the shown rows, from the first visible one down.
    std::vector<std::u16string> shown() {
        std::vector<std::u16string> out;
        for (HTREEITEM h = get(TVGN_FIRSTVISIBLE); h; h = get(TVGN_NEXTVISIBLE, h))
            out.push_back(textOf(h));
        return out;
    }
    BOOL expand(HTREEITEM h, WPARAM how) {
        return static_cast<BOOL>(SendMessageW(tree, TVM_EXPAND, how, reinterpret_cast<LPARAM>(h)));
    }
    RECT rectOf(HTREEITEM h, BOOL textOnly = TRUE) {
        RECT r{};
        // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it will
        // fill. Copying the bytes avoids writing a handle through a RECT pointer of another type.
        std::memcpy(&r, &h, sizeof(h));
        if (!SendMessageW(tree, TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(&r)))
            return RECT{0, 0, 0, 0};
        return r;
    }
    // True both for an item under a closed parent and for a stale handle, since the tree gives no
    // rectangle for either.
    bool notShown(HTREEITEM h) {
        const RECT r = rectOf(h);
        return IsRectEmpty(&r) != FALSE;
    }
    // Item rectangles are in the tree's client coordinates, while tap() and drag() are given
    // screen coordinates.
    POINT screen(POINT p) {
        ClientToScreen(tree, &p);
        return p;
    }
};

using V = std::vector<std::u16string>;

TEST_F(TreeView, ChildrenStayHiddenUntilTheirParentIsExpanded) {
    make();
    HTREEITEM doc = add(TVI_ROOT, u"wap-provisioningdoc");
    HTREEITEM cm = add(doc, u"CM_WiFiEntries");
    HTREEITEM wifi = add(cm, u"HomeNet");
    add(wifi, u"DestId=1");
    add(doc, u"Registry");
    HTREEITEM second = add(TVI_ROOT, u"characteristic-query");
    // The count includes hidden items: two at the top level and four below doc.
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(get(TVGN_ROOT), doc);
    EXPECT_EQ(get(TVGN_NEXT, doc), second);
    EXPECT_EQ(get(TVGN_CHILD, doc), cm);
    EXPECT_EQ(get(TVGN_PARENT, cm), doc);
    EXPECT_EQ(get(TVGN_PARENT, doc), nullptr);
    EXPECT_EQ(shown(), (V{u"wap-provisioningdoc", u"characteristic-query"}));
    EXPECT_TRUE(notShown(cm));

    // Emptying the log here leaves just what the expansion sends for the exact comparison below.
    notes.clear();
    EXPECT_TRUE(expand(doc, TVE_EXPAND));
    EXPECT_EQ(shown(), (V{u"wap-provisioningdoc", u"CM_WiFiEntries", u"Registry", u"characteristic-query"}));
    const std::vector<std::pair<UINT, HTREEITEM>> first{{TVN_ITEMEXPANDINGW, doc}, {TVN_ITEMEXPANDEDW, doc}};
    EXPECT_EQ(notes, first);
    const RECT parentRect = rectOf(doc);
    const RECT childRect = rectOf(cm);
    EXPECT_GT(childRect.left, parentRect.left);
    // The child's row starts where the parent's ends, so it is the very next row, indented to the
    // right.
    EXPECT_EQ(childRect.top, parentRect.bottom);

    // A message expands or collapses again without notifications; an item without children cannot.
    notes.clear();
    EXPECT_TRUE(expand(doc, TVE_TOGGLE));
    EXPECT_EQ(shown(), (V{u"wap-provisioningdoc", u"characteristic-query"}));
    EXPECT_TRUE(expand(doc, TVE_EXPAND));
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(expand(second, TVE_EXPAND));
    EXPECT_TRUE(expand(wifi, TVE_EXPAND)); // under a closed parent: opens, stays out of view
    EXPECT_EQ(shown(), (V{u"wap-provisioningdoc", u"CM_WiFiEntries", u"Registry", u"characteristic-query"}));
    EXPECT_TRUE(expand(cm, TVE_EXPAND));
    // Opening cm reveals wifi and also "DestId=1", because wifi was already opened while out of
    // view. That brings four rows to six.
    EXPECT_EQ(shown().size(), 6u);

    TVITEMW state{};
    state.mask = TVIF_STATE | TVIF_CHILDREN;
    state.hItem = doc;
    // The mask limits the answer to this one bit, so the state can be compared for equality below.
    state.stateMask = TVIS_EXPANDED;
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&state)));
    EXPECT_EQ(state.state, TVIS_EXPANDED);
    // cChildren is a flag and not a count: doc has two children and still reports 1.
    EXPECT_EQ(state.cChildren, 1);
}

TEST_F(TreeView, InsertionPlacesItemsAmongTheirSiblings) {
    make();
    HTREEITEM b = add(TVI_ROOT, u"b");
    HTREEITEM d = add(TVI_ROOT, u"d");
    // With b and d in place, TVI_FIRST gives a, b, d. Inserting after the handle of b then gives
    // a, b, c, d.
    add(TVI_ROOT, u"a", TVI_FIRST);
    add(TVI_ROOT, u"c", b);
    add(TVI_ROOT, u"e", TVI_LAST);
    // A null parent means the top level, just as TVI_ROOT does.
    add(nullptr, u"f");
    EXPECT_EQ(shown(), (V{u"a", u"b", u"c", u"d", u"e", u"f"}));
    // After an item of another parent: refused.
    HTREEITEM child = add(d, u"child");
    EXPECT_EQ(add(TVI_ROOT, u"x", child), nullptr);
    // Six top-level items and one child; the refused "x" must not have been counted.
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 7);
}

TEST_F(TreeView, DeletingEverythingLeavesOnlyStaleHandles) {
    make();
    HTREEITEM top = add(TVI_ROOT, u"top");
    HTREEITEM kid = add(top, u"kid");
    HTREEITEM grandkid = add(kid, u"grandkid");
    HTREEITEM other = add(TVI_ROOT, u"other");
    // Selecting the deepest item makes the deletion remove the caret too. The log is cleared
    // afterwards, so the list below also proves that deleting everything sends no selection
    // notifications.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(grandkid));
    notes.clear();
    // TVI_ROOT in place of an item deletes the whole contents.
    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    // Every item is reported, each child before its parent.
    const std::vector<std::pair<UINT, HTREEITEM>> deleted{{TVN_DELETEITEMW, grandkid},
                                                          {TVN_DELETEITEMW, kid},
                                                          {TVN_DELETEITEMW, top},
                                                          {TVN_DELETEITEMW, other}};
    EXPECT_EQ(notes, deleted);
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(get(TVGN_ROOT), nullptr);
    EXPECT_EQ(get(TVGN_CARET), nullptr);
    // Each kind of message must reject a dead handle by itself: reading, expanding, navigating,
    // inserting under it, deleting, selecting and measuring.
    for (HTREEITEM stale : {top, kid, grandkid, other}) {
        EXPECT_EQ(textOf(stale), u"<failed>");
        EXPECT_FALSE(expand(stale, TVE_EXPAND));
        EXPECT_EQ(get(TVGN_CHILD, stale), nullptr);
        EXPECT_EQ(add(stale, u"orphan"), nullptr);
        EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(stale)));
        EXPECT_FALSE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(stale)));
        EXPECT_TRUE(notShown(stale));
    }
    // The tree fills again from nothing.
    HTREEITEM again = add(TVI_ROOT, u"again");
    // The first item of the refilled tree must not reuse the old handle, or a stale `top` would
    // suddenly name a live item.
    EXPECT_NE(again, top);
    EXPECT_EQ(get(TVGN_ROOT), again);
    pump();
}

TEST_F(TreeView, DeletingTheSelectedItemSelectsItsNeighbour) {
    make();
    HTREEITEM top = add(TVI_ROOT, u"top");
    HTREEITEM one = add(top, u"one");
    HTREEITEM two = add(top, u"two");
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(two));
    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(two)));
    // With no sibling after it, the caret falls back to the one before. When that goes too, it
    // moves up to the parent.
    EXPECT_EQ(get(TVGN_CARET), one);
    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(one)));
    EXPECT_EQ(get(TVGN_CARET), top);
    EXPECT_EQ(get(TVGN_CHILD, top), nullptr);
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 1);
}

TEST_F(TreeView, ItemsOfAnotherTreeAreRefused) {
    make();
    HWND first = tree;
    HTREEITEM mine = add(TVI_ROOT, u"mine");
    HWND second = CreateWindowExW(0, WC_TREEVIEW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent, nullptr,
                                  nullptr, nullptr);
    // Redirects the helpers, so `mine` is now offered to a tree that did not create it.
    tree = second;
    EXPECT_EQ(textOf(mine), u"<failed>");
    EXPECT_EQ(add(mine, u"x"), nullptr);
    EXPECT_FALSE(SendMessageW(second, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(mine)));
    tree = first;
    // The first tree still knows the item, so the deletion refused by the second did not reach
    // across.
    EXPECT_EQ(textOf(mine), u"mine");
    // Destroying a tree makes its items' handles stale.
    DestroyWindow(first);
    // `first` is gone, so the helpers need a live window again. A failure below then comes from
    // the handle and not from a dead window.
    tree = second;
    EXPECT_EQ(textOf(mine), u"<failed>");
    EXPECT_FALSE(SendMessageW(second, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(mine)));
}

TEST_F(TreeView, TapsToggleOnTheButtonAndSelectOnTheText) {
    make();
    HTREEITEM doc = add(TVI_ROOT, u"doc");
    HTREEITEM child = add(doc, u"child");
    pump();
    RECT label = rectOf(doc);
    const int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
    // The button sits in the indent just left of the label, so half an indent back from the
    // label's left edge hits its middle. With an indent of 16 that is 8 pixels to the left.
    POINT button = screen(POINT{label.left - indent / 2, (label.top + label.bottom) / 2});
    // The hit test takes client coordinates, so the same point is used here without the conversion
    // to screen.
    TVHITTESTINFO hit{POINT{label.left - indent / 2, (label.top + label.bottom) / 2}, 0, nullptr};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))),
              doc);
    EXPECT_EQ(hit.flags, TVHT_ONITEMBUTTON);
    notes.clear();
    tap(button.x, button.y);
    EXPECT_EQ(shown(), (V{u"doc", u"child"}));
    EXPECT_EQ(get(TVGN_CARET), nullptr); // the button does not select
    // The button acts on the press, and the tap is no click.
    const std::vector<std::pair<UINT, HTREEITEM>> toggled{{TVN_ITEMEXPANDINGW, doc},
                                                          {TVN_ITEMEXPANDEDW, doc}};
    EXPECT_EQ(notes, toggled);

    advance(1000);
    notes.clear();
    const RECT childLabel = rectOf(child);
    const POINT text = screen(POINT{childLabel.left + 2, (childLabel.top + childLabel.bottom) / 2});
    tap(text.x, text.y);
    EXPECT_EQ(get(TVGN_CARET), child);
    // The click is reported first, then the selection change before and after it happens. The
    // order is part of the check.
    const std::vector<std::pair<UINT, HTREEITEM>> selected{
        {NM_CLICK, nullptr}, {TVN_SELCHANGINGW, child}, {TVN_SELCHANGEDW, child}};
    EXPECT_EQ(notes, selected);
    // A tap on the text also gives the tree the keyboard focus.
    EXPECT_EQ(GetFocus(), tree);

    // The selection shows in the system highlight colour.
    pump();
    HDC dc = GetDC(tree);
    // Two pixels in from the right and one below the top, the sample is meant to meet the
    // highlight fill and not a letter.
    const COLORREF c = GetPixel(dc, childLabel.right - 2, childLabel.top + 1);
    ReleaseDC(tree, dc);
    const COLORREF want = GetSysColor(COLOR_HIGHLIGHT);
    // The margin of 8 allows for a surface that stores fewer bits per channel; 5 bits, for
    // example, move in steps of about 8.
    EXPECT_NEAR(GetRValue(c), GetRValue(want), 8);
    EXPECT_NEAR(GetGValue(c), GetGValue(want), 8);
    EXPECT_NEAR(GetBValue(c), GetBValue(want), 8);

    // A tap on the button of an open item closes it; the hidden selection moves to that item.
    advance(1000);
    // The earlier button position still holds, because doc is the first row and has not moved.
    tap(button.x, button.y);
    EXPECT_EQ(shown(), (V{u"doc"}));
    EXPECT_EQ(get(TVGN_CARET), doc);
}

TEST_F(TreeView, KeysWalkTheTreeAsThePlatformDoes) {
    make();
    HTREEITEM a = add(TVI_ROOT, u"a");
    HTREEITEM a1 = add(a, u"a1");
    HTREEITEM b = add(TVI_ROOT, u"b");
    SetFocus(tree);
    // Gives the walk a known start: the first step, VK_DOWN, must leave from a.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
    pump();
    std::vector<HTREEITEM> caretAtKey;
    // The hook is a fixture member and outlives this body's locals, which it holds by reference.
    // It touches them just for TVN_KEYDOWN, which arrives during the key() calls below; keep it
    // so, as TearDown destroys the window after the locals are gone.
    onNotify = [&](NMHDR* h) -> LRESULT {
        if (h->code == TVN_KEYDOWN)
            caretAtKey.push_back(get(TVGN_CARET));
        return 0;
    };
    // One key press with the caret and the number of shown rows expected after it. The steps build
    // on each other, so their order matters.
    struct Step {
        UINT key;
        HTREEITEM caret;
        std::size_t rows;
    };
    const std::vector<Step> steps{
        {VK_DOWN, b, 2},   // a is closed: its child is skipped
        {VK_UP, a, 2},     //
        {VK_RIGHT, a, 3},  // opens a
        {VK_RIGHT, a1, 3}, // then steps into it
        {VK_DOWN, b, 3},   //
        {VK_DOWN, b, 3},   // the last row stays
        {VK_HOME, a, 3},   //
        {VK_END, b, 3},    //
        {VK_UP, a1, 3},    //
        {VK_LEFT, a, 3},   // a leaf goes to its parent
        {VK_LEFT, a, 2},   // an open item closes
    };
    for (const Step& step : steps) {
        // Names the key in a failure message, since all steps share the same two checks.
        SCOPED_TRACE(step.key);
        key(step.key);
        EXPECT_EQ(get(TVGN_CARET), step.caret);
        EXPECT_EQ(shown().size(), step.rows);
    }
    // Each press must notify exactly once, even the second VK_DOWN on the last row, which moves
    // nothing. It is an ASSERT because the lines below index the list.
    ASSERT_EQ(caretAtKey.size(), steps.size());
    EXPECT_EQ(caretAtKey[0], a); // the parent hears of the key before the caret moves
    EXPECT_EQ(caretAtKey[1], b);
}

TEST_F(TreeView, WideTextBringsTheHorizontalScrollBar) {
    make(120, 150);
    add(TVI_ROOT, u"short");
    pump();
    // make() asked for WS_HSCROLL, so its absence shows that the tree itself removed the bar when
    // the text fitted.
    EXPECT_FALSE(GetWindowLongW(tree, GWL_STYLE) & WS_HSCROLL);
    HTREEITEM wide = add(TVI_ROOT, u"a very long item text that cannot fit into the control");
    pump();
    EXPECT_TRUE(GetWindowLongW(tree, GWL_STYLE) & WS_HSCROLL);
    // Two rows fit the height, and the horizontal bar taking some of it must not bring in a
    // vertical one.
    EXPECT_FALSE(GetWindowLongW(tree, GWL_STYLE) & WS_VSCROLL);
    RECT client{};
    GetClientRect(tree, &client);
    const RECT before = rectOf(wide);
    EXPECT_GT(before.right, client.right);
    // Dragging the thumb to the far right shows the end of the text.
    const int bar = client.bottom - GetSystemMetrics(SM_CYHSCROLL) / 2;
    // Starts 2 pixels beyond one bar height from the left, which steps over a square arrow button
    // and lands on the thumb, still at its left end as nothing has scrolled.
    const POINT from = screen(POINT{GetSystemMetrics(SM_CYHSCROLL) + 2, bar});
    const POINT to = screen(POINT{client.right, bar});
    drag(from.x, from.y, to.x, to.y, 100);
    const RECT after = rectOf(wide);
    EXPECT_LT(after.left, before.left);
    EXPECT_LE(after.right, client.right);
    // Together with the line above, the text must end within the last 8 pixels of the client area:
    // scrolled far enough, but not past its end.
    EXPECT_GE(after.right, client.right - 8);
    // Without the wide item the bar goes again.
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(wide));
    pump();
    EXPECT_FALSE(GetWindowLongW(tree, GWL_STYLE) & WS_HSCROLL);
    // Losing the bar must also reset the scroll offset. "short" and the wide item are both
    // top-level, so the old left edge of one serves as the expected edge of the other.
    EXPECT_EQ(rectOf(get(TVGN_ROOT)).left, before.left);
}

TEST_F(TreeView, DumpShowsItemsWithTheirState) {
    make();
    HTREEITEM doc = add(TVI_ROOT, u"doc");
    HTREEITEM cm = add(doc, u"cm");
    add(cm, u"a=1");
    add(doc, u"reg");
    add(TVI_ROOT, u"tail");
    expand(doc, TVE_EXPAND);
    // The caret is put on cm, which stays closed. Its child "a=1" must still be in the dump, which
    // lists items whether or not they are on show.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(cm));
    port::automation::JsonWriter out(0);
    port::automation::dumpWindow(tree, out);
    EXPECT_NE(
        out.text().find(R"("content":{"items":[{"text":"doc","expanded":true,"selected":false,"children":[)"
                        R"({"text":"cm","expanded":false,"selected":true,"children":[)"
                        R"({"text":"a=1","expanded":false,"selected":false,"children":[]}]},)"
                        R"({"text":"reg","expanded":false,"selected":false,"children":[]}]},)"
                        R"({"text":"tail","expanded":false,"selected":false,"children":[]}]})"),
        std::string::npos)
        << out.text();
}

TEST_F(TreeView, LargeTreeInsertsAndShowsOnlyWhatIsInView) {
    make(200, 200);
    constexpr int kParents = 200;
    constexpr int kChildren = 250;
    HTREEITEM top = add(TVI_ROOT, u"wap-provisioningdoc");
    HTREEITEM lastParent = nullptr;
    HTREEITEM lastChild = nullptr;
    for (int p = 0; p < kParents; ++p) {
        // The letters repeat after 26 parents, so the texts are not unique: parents 0 and 26 both
        // end in "A". The checks go by handle instead.
        lastParent = add(top, u"characteristic " + std::u16string(1, static_cast<char16_t>(u'A' + p % 26)));
        for (int c = 0; c < kChildren; ++c)
            lastChild = add(lastParent, u"parm=value");
    }
    ASSERT_NE(lastChild, nullptr);
    // One top item and 200 groups of a parent with its 250 children: 1 + 200 * 251 = 50201.
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 1 + kParents * (kChildren + 1));
    EXPECT_TRUE(expand(top, TVE_EXPAND));
    // Just the last parent is opened, so 1 + 200 + 250 = 451 rows can be scrolled through while
    // the other children stay hidden.
    EXPECT_TRUE(expand(lastParent, TVE_EXPAND));
    pump();
    EXPECT_TRUE(GetWindowLongW(tree, GWL_STYLE) & WS_VSCROLL);
    // The last visible item is the last row not hidden by a closed parent, even though it still
    // lies below the view.
    EXPECT_EQ(get(TVGN_LASTVISIBLE), lastChild);
    EXPECT_TRUE(SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(lastChild)));
    RECT client{};
    GetClientRect(tree, &client);
    const RECT r = rectOf(lastChild);
    EXPECT_LE(r.bottom, client.bottom);
    // The row must be wholly inside the view and not at its top edge, so rows before it remain in
    // sight.
    EXPECT_GT(r.top, client.top);
    pump();
    // Deletes everything while the tree is scrolled to its end, far from the first row.
    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);
}

} // namespace
