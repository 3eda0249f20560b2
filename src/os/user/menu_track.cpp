// Popup menus: TrackPopupMenuEx and TrackPopupMenu, the modal loop that they run, and the popup window class
// "#32768" (its painting, owner-drawn items through WM_MEASUREITEM and WM_DRAWITEM, MN_GETHMENU).
//
// Each open popup is one level: the top menu, then each submenu opened from it. A level keeps a copy of its
// items, taken after WM_INITMENUPOPUP has let the owner adjust them, so that painting and hit testing agree
// with what was measured even if the menu changes while it is shown.
#include "os/backend/screen.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/user/menu_model.h"
#include "os/user/user.h"

#include <algorithm>
#include <memory>

using namespace port;
using namespace port::user::menus;

namespace {

// Runs a popup menu as a nested message loop and shares its state with the popup windows through
// one per-thread pointer. TrackPopupMenuEx keeps the tracker on its own stack, opens the top
// level, then hands each message to the input handlers or dispatches it. Those handlers change the
// selection, push or pop levels, or end the loop by setting the done flag, with the chosen command
// if there is one. The window procedure finds its level by window handle and paints from that
// level's copied items. Messages go to the owner only while the menu lock is free, and the loop
// runs only while the top popup holds the capture.
constexpr DWORD ERROR_POPUP_ALREADY_ACTIVE = 1446;

// One open popup. Items and rects run in parallel by index; rects stay empty until measure has
// filled them. Because items is a copy, an index into it may no longer fit the live menu.
struct Level {
    HMENU menu = nullptr;
    std::vector<MenuItem> items;
    std::vector<RECT> rects; // client coordinates, one per item
    HWND hwnd = nullptr;
    // Index into items, or -1 for none. Change it through select, which also moves the highlight
    // flag in the live menu and asks for a repaint.
    int selected = -1;
    int openIndex = -1; // the item whose submenu is the next level
};

// State of one modal loop. Levels run from the top menu to the innermost submenu, and each sits
// behind a unique_ptr, so a reference to a parent level stays valid when opening a submenu grows
// the vector.
struct Tracker {
    HWND owner = nullptr;
    bool notify = true;
    std::vector<std::unique_ptr<Level>> levels;
    bool done = false;
    // 0 stands for no choice, so a dismissed menu returns 0 under TPM_RETURNCMD and posts no
    // WM_COMMAND.
    UINT chosen = 0;
    bool pressed = false; // a press began inside this loop, so a release may choose
};

// Points at the Tracker on the stack of this thread's running TrackPopupMenuEx, null otherwise. It
// must be cleared before that call returns, or window procedures would follow a dangling pointer.
thread_local Tracker* t_tracker = nullptr;

// Declared ahead because registerPopupClass needs its address, while the body depends on painting
// code further down.
LRESULT popupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Width of the strip left of the text, where the check mark goes, and of the matching strip on the
// right for the submenu arrow.
int gutter() {
    return dpX(16);
}
int separatorHeight() {
    return dpY(7);
}

// Null when no loop runs on this thread or the window has no level, as during its creation and
// destruction; callers must handle that.
Level* levelOf(HWND hwnd) {
    if (!t_tracker)
        return nullptr;
    for (auto& l : t_tracker->levels)
        if (l->hwnd == hwnd)
            return l.get();
    return nullptr;
}

// The text as it shows: "&&" is one "&", a single "&" marks the next character.
std::u16string visibleText(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skipping the marker and copying what follows handles both cases: "Save && E&xit" becomes
        // "Save & Exit". A lone "&" at the very end has nothing to mark and is kept.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// Finds the first marked character, case-folded so that it compares with an equally folded key; 0
// when there is none. For "A && &B" the pair is stepped over and the result is the folded B.
WCHAR mnemonicOf(std::u16string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return foldCase(text[i + 1]);
        // Steps over the second half of "&&"; otherwise it would be taken as a marker for the
        // character after it.
        ++i;
    }
    return 0;
}

// The label and the accelerator text after a tab.
std::pair<std::u16string, std::u16string> splitTab(const std::u16string& text) {
    auto tab = text.find(u'\t');
    if (tab == std::u16string::npos)
        return {text, {}};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

// Measuring and painting must both use this font, or the text would not fit the measured rows. It
// is a stock object, so nobody deletes it.
HFONT menuFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Fills level.rects and returns the window size. Rows are stacked with a common width, the widest
// item's, inside a one-pixel border. It sends WM_MEASUREITEM to the owner, so the menu lock must
// not be held here.
SIZE measure(Level& level, HWND owner) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, menuFont());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int rowHeight = std::max<int>(tm.tmHeight + dpY(6), dpY(18));
    int width = 0;
    std::vector<int> heights;
    for (const MenuItem& it : level.items) {
        int w = 0;
        int h = rowHeight;
        if (it.separator()) {
            h = separatorHeight();
        } else if (it.ownerDraw()) {
            MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
            SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            w = gutter() + static_cast<int>(mis.itemWidth);
            // An owner that leaves the height at 0 gets the ordinary text row height.
            if (mis.itemHeight > 0)
                h = static_cast<int>(mis.itemHeight);
        } else {
            auto [label, accel] = splitTab(it.text);
            SIZE s{0, 0};
            std::u16string shown = visibleText(label);
            GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &s);
            // Room for the check mark on the left and the arrow on the right is reserved in every
            // text row, so labels line up whether or not an item has either.
            w = gutter() + s.cx + gutter();
            if (!accel.empty()) {
                SIZE a{0, 0};
                GetTextExtentPoint32W(dc, accel.c_str(), static_cast<int>(accel.size()), &a);
                w += a.cx + dpX(8);
            }
        }
        width = std::max(width, w);
        heights.push_back(h);
    }
    // The font goes back out of the DC before the DC is deleted, so no selected object is left
    // behind.
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    width = std::max(width, dpX(40));
    level.rects.clear();
    // Rows start at 1 to leave the border free. Two rows of height 18 take tops 1 and 19 and end
    // at 37, so the window is 38 high.
    int top = 1;
    for (int h : heights) {
        level.rects.push_back(RECT{1, top, 1 + width, top + h});
        top += h;
    }
    return SIZE{width + 2, top + 1};
}

// Keeps a span inside 0..limit: start 200, length 80, limit 240 gives 160. A span longer than the
// limit starts at 0, so its beginning stays visible.
int clampInto(int start, int length, int limit) {
    return std::max(0, std::min(start, limit - length));
}

// Where a popup of `size` goes for the point (x, y) and the alignment flags, kept on the screen: an
// alignment that would run off the edge turns to the other side of the point.
POINT place(SIZE size, UINT flags, int x, int y, const RECT* exclude) {
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    int left = x;
    if (flags & TPM_RIGHTALIGN)
        left = x - size.cx;
    else if (flags & TPM_CENTERALIGN)
        left = x - size.cx / 2;
    int top = y;
    if (flags & TPM_BOTTOMALIGN)
        top = y - size.cy;
    else if (flags & TPM_VCENTERALIGN)
        top = y - size.cy / 2;
    // For x = 200, width 80 and screen width 240, the right edge would be 280, so the popup flips
    // to 120. If the flip gives a negative left, the next test goes back to x and the final clamp
    // shifts the popup in.
    if (left + size.cx > sw)
        left = x - size.cx;
    if (left < 0 && !(flags & (TPM_RIGHTALIGN | TPM_CENTERALIGN)))
        left = x;
    if (top + size.cy > sh)
        top = y - size.cy;
    if (top < 0 && !(flags & (TPM_BOTTOMALIGN | TPM_VCENTERALIGN)))
        top = y;
    if (exclude) {
        RECT mine{left, top, left + size.cx, top + size.cy};
        RECT overlap;
        // The popup moves only if it really overlaps the rectangle. It prefers below (or right)
        // and takes the other side only when the first does not fit and the second does. With a
        // rectangle from 290 to 310, height 100 and screen height 320, below would end at 410, so
        // the top becomes 190.
        if (IntersectRect(&overlap, &mine, exclude)) {
            if (flags & TPM_VERTICAL)
                top = (exclude->bottom + size.cy <= sh || exclude->top - size.cy < 0)
                          ? exclude->bottom
                          : exclude->top - size.cy;
            else
                left = (exclude->right + size.cx <= sw || exclude->left - size.cx < 0)
                           ? exclude->right
                           : exclude->left - size.cx;
        }
    }
    return POINT{clampInto(left, size.cx, sw), clampInto(top, size.cy, sh)};
}

// The class is registered on first use; later calls find it and return, so it is not registered
// twice.
void registerPopupClass() {
    WNDCLASSW existing{};
    if (GetClassInfoW(nullptr, POPUPMENU_CLASS, &existing))
        return;
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = popupProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = POPUPMENU_CLASS;
    RegisterClassW(&wc);
}

// Opens `menu` as the next level: WM_INITMENUPOPUP first, then the items are copied, measured and shown.
bool openLevel(Tracker& t, HMENU menu, int index, UINT flags, POINT at, const RECT* exclude) {
    // The owner may change or even destroy the menu while handling this message, so the handle is
    // looked up again afterwards and the items are read only then.
    if (t.notify)
        SendMessageW(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     MAKELPARAM(static_cast<WORD>(index), FALSE));
    auto level = std::make_unique<Level>();
    level->menu = menu;
    {
        // The lock covers just the copy. It must be released before measure, which sends messages
        // to the owner.
        std::lock_guard l(lock());
        auto m = menuOf(menu);
        if (!m)
            return false;
        level->items = m->items;
    }
    SIZE size = measure(*level, t.owner);
    POINT p = place(size, flags, at.x, at.y, exclude);
    level->hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, POPUPMENU_CLASS, u"", WS_POPUP, p.x, p.y,
                                  size.cx, size.cy, nullptr, nullptr, nullptr, nullptr);
    if (!level->hwnd)
        return false;
    HWND hwnd = level->hwnd;
    // The level joins the list before the window is shown, so that a paint caused by showing it
    // already finds its items through levelOf.
    t.levels.push_back(std::move(level));
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return true;
}

// The selected item of an open popup carries MF_HILITE in the menu itself, as the platform's does, so that
// GetMenuState and the dump can tell which item is selected.
void markHilite(const Level& level, int index, bool on) {
    if (index < 0)
        return;
    std::lock_guard l(lock());
    // The index comes from the level's copy, so the live menu may be gone or shorter by now;
    // either case is skipped quietly. The lookup bypasses menuOf, which would set the last error.
    auto m = table().get(HandleTable<Menu>::value(level.menu));
    if (!m || static_cast<std::size_t>(index) >= m->items.size())
        return;
    UINT& state = m->items[static_cast<std::size_t>(index)].state;
    state = on ? (state | MFS_HILITE) : (state & ~MFS_HILITE);
}

// Closes levels from the innermost outward until `first` remain: with three open, first = 1 leaves
// only the top menu. Passing 0 closes everything. Each level's highlight flag is cleared from the
// live menu on the way.
void closeFrom(Tracker& t, std::size_t first) {
    while (t.levels.size() > first) {
        markHilite(*t.levels.back(), t.levels.back()->selected, false);
        HWND hwnd = t.levels.back()->hwnd;
        // The level leaves the list before its window is destroyed, so messages sent during
        // destruction find no level for that window.
        t.levels.pop_back();
        DestroyWindow(hwnd);
    }
    if (!t.levels.empty()) {
        t.levels.back()->openIndex = -1;
        // The top popup must hold the capture, since the modal loop gives up as soon as it does
        // not.
        if (GetCapture() != t.levels.front()->hwnd)
            SetCapture(t.levels.front()->hwnd);
    }
}

// Accepts -1 to clear the selection. The repaint skips the background erase because paint fills
// the whole client area itself.
void select(Level& level, int index) {
    if (level.selected == index)
        return;
    markHilite(level, level.selected, false);
    level.selected = index;
    markHilite(level, index, true);
    InvalidateRect(level.hwnd, nullptr, FALSE);
}

// Searches from `from`, inclusive, in the direction of step (1 or -1) and wraps once around.
// Adding n keeps the remainder non-negative: with n = 3, going up from 0 gives (0 - 1 + 3) % 3 =
// 2. Returns -1 when the list is empty or nothing can be selected.
int firstSelectable(const Level& level, int from, int step) {
    const int n = static_cast<int>(level.items.size());
    for (int k = 0, i = from; k < n; ++k, i = (i + step + n) % n)
        if (level.items[static_cast<std::size_t>(i)].selectable())
            return i;
    return -1;
}

void openSubmenu(Tracker& t, std::size_t levelIndex, int item, bool selectFirst) {
    // Deeper levels go first, since the new popup must become the level right after this parent.
    // This also resets the parent's openIndex, which is why it is set only afterwards.
    closeFrom(t, levelIndex + 1);
    Level& parent = *t.levels[levelIndex];
    HMENU sub = parent.items[static_cast<std::size_t>(item)].sub;
    RECT pr;
    GetWindowRect(parent.hwnd, &pr);
    const RECT& ir = parent.rects[static_cast<std::size_t>(item)];
    // The submenu overlaps the parent's border by one pixel, and the -1 on top cancels its own
    // border, so its first row lines up with the parent item.
    POINT at{pr.right - 1, pr.top + ir.top - 1};
    // A submenu that does not fit on the right opens on the left of its parent.
    RECT beside{pr.left, pr.top, pr.right - 1, pr.bottom};
    parent.openIndex = item;
    // With a parent from 100 to 200, a submenu 80 wide and a 240 wide screen, 199 + 80 runs off,
    // so place flips to 119. That overlaps the parent, and the excluded rectangle then sends it to
    // 100 - 80 = 20.
    if (openLevel(t, sub, item, TPM_LEFTALIGN | TPM_TOPALIGN, at, &beside) && selectFirst)
        select(*t.levels.back(), firstSelectable(*t.levels.back(), 0, 1));
}

// Carries out an item: a submenu opens, a command ends the loop with its id. byKey selects the
// first usable entry of the new submenu, so that arrow keys continue from there; a tap leaves it
// unselected.
void activate(Tracker& t, std::size_t levelIndex, int item, bool byKey) {
    const MenuItem& it = t.levels[levelIndex]->items[static_cast<std::size_t>(item)];
    if (!it.selectable())
        return;
    if (it.sub) {
        // Acting on an item whose submenu is already open leaves that submenu as it is instead of
        // closing and reopening it.
        if (t.levels[levelIndex]->openIndex != item)
            openSubmenu(t, levelIndex, item, byKey);
        return;
    }
    t.chosen = it.id;
    t.done = true;
}

// The deepest level under a screen point and the item there (-1 for none).
std::pair<int, int> hit(const Tracker& t, POINT screen) {
    // Deepest first, because a submenu can lie over its parent and must win there. The popups have
    // no frame of their own, so subtracting the window origin gives client coordinates.
    for (int li = static_cast<int>(t.levels.size()) - 1; li >= 0; --li) {
        const Level& l = *t.levels[static_cast<std::size_t>(li)];
        RECT wr;
        GetWindowRect(l.hwnd, &wr);
        if (!PtInRect(&wr, screen))
            continue;
        POINT c{screen.x - wr.left, screen.y - wr.top};
        for (std::size_t i = 0; i < l.rects.size(); ++i)
            if (PtInRect(&l.rects[i], c))
                return {li, static_cast<int>(i)};
        // A point on the border belongs to the popup but to no item; it must not count as outside,
        // which would dismiss the menu.
        return {li, -1};
    }
    return {-1, -1};
}

void stylus(Tracker& t, const MSG& m) {
    auto [li, item] = hit(t, m.pt);
    switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (li < 0) {
            // A tap outside every popup dismisses the menu; the tap itself goes nowhere.
            t.done = true;
            return;
        }
        t.pressed = true;
        // Pressing another item closes the submenus below this level, while pressing the item that
        // owns the open submenu keeps it.
        if (t.levels[static_cast<std::size_t>(li)]->openIndex != item)
            closeFrom(t, static_cast<std::size_t>(li) + 1);
        select(
            *t.levels[static_cast<std::size_t>(li)],
            item >= 0 &&
                    t.levels[static_cast<std::size_t>(li)]->items[static_cast<std::size_t>(item)].selectable()
                ? item
                : -1);
        return;
    case WM_MOUSEMOVE:
        if (!t.pressed)
            return;
        if (li < 0) {
            // Dragging off every popup clears only the innermost selection; the menu stays open
            // and the stroke can come back.
            select(*t.levels.back(), -1);
            return;
        }
        {
            Level& l = *t.levels[static_cast<std::size_t>(li)];
            select(l, item >= 0 && l.items[static_cast<std::size_t>(item)].selectable() ? item : -1);
        }
        return;
    case WM_LBUTTONUP:
        if (!t.pressed)
            return; // the end of the stroke that opened the menu
        t.pressed = false;
        // A release outside the items chooses nothing and leaves the menu open.
        if (li >= 0 && item >= 0)
            activate(t, static_cast<std::size_t>(li), item, false);
        return;
    default:
        return;
    }
}

// Looks only at the innermost level, and the first match wins. Grayed and owner-drawn items are
// passed over.
void mnemonic(Tracker& t, WCHAR c) {
    const WCHAR want = foldCase(c);
    Level& l = *t.levels.back();
    for (std::size_t i = 0; i < l.items.size(); ++i) {
        const MenuItem& it = l.items[i];
        if (it.selectable() && !it.ownerDraw() && mnemonicOf(it.text) == want) {
            select(l, static_cast<int>(i));
            activate(t, t.levels.size() - 1, static_cast<int>(i), true);
            return;
        }
    }
}

void keyDown(Tracker& t, UINT vk) {
    const std::size_t deepest = t.levels.size() - 1;
    Level& l = *t.levels[deepest];
    const int n = static_cast<int>(l.items.size());
    switch (vk) {
    case VK_UP:
    case VK_DOWN: {
        if (n == 0)
            return;
        const int step = vk == VK_DOWN ? 1 : -1;
        // With nothing selected, down starts at the first item and up at the last. Otherwise the
        // search starts one step beyond the selection, so it moves on even when the current item
        // is selectable.
        const int from = l.selected < 0 ? (step > 0 ? 0 : n - 1) : (l.selected + step + n) % n;
        select(l, firstSelectable(l, from, step));
        return;
    }
    case VK_RIGHT:
        if (l.selected >= 0 && l.items[static_cast<std::size_t>(l.selected)].sub)
            activate(t, deepest, l.selected, true);
        return;
    case VK_LEFT:
        // At the top level there is no parent to return to, so left does nothing there; Escape, in
        // contrast, ends the menu.
        if (deepest > 0)
            closeFrom(t, deepest);
        return;
    case VK_ESCAPE:
        if (deepest > 0)
            closeFrom(t, deepest);
        else
            t.done = true;
        return;
    case VK_TSOFT1:
    case VK_TSOFT2:
        // The soft key that opened a menu bar's menu closes it again, as does the other one.
        t.done = true;
        return;
    case VK_RETURN:
        if (l.selected >= 0)
            activate(t, deepest, l.selected, true);
        return;
    default:
        // The virtual-key codes of digits and letters equal their upper-case character codes, so
        // they can be used as characters directly.
        if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
            mnemonic(t, static_cast<WCHAR>(vk));
        return;
    }
}

// True when the loop took the message for itself.
bool takeInput(Tracker& t, const MSG& m) {
    // Mouse and key messages are all swallowed, even those that change nothing, such as a key
    // release; otherwise they would reach the windows behind the menu.
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
        stylus(t, m);
        return true;
    }
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) {
        if (m.message == WM_KEYDOWN)
            keyDown(t, static_cast<UINT>(m.wParam));
        else if (m.message == WM_CHAR && m.wParam >= 0x20)
            mnemonic(t, static_cast<WCHAR>(m.wParam));
        return true;
    }
    return false;
}

void drawCheck(HDC dc, const RECT& r, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    const int cx = r.left + gutter() / 2;
    const int cy = (r.top + r.bottom) / 2;
    const int s = std::max(2, dpX(3));
    // The mark is drawn twice, the second time one pixel lower, to make the stroke thicker.
    for (int d = 0; d < 2; ++d) {
        MoveToEx(dc, cx - s, cy - 1 + d, nullptr);
        LineTo(dc, cx - 1, cy + s - 2 + d);
        LineTo(dc, cx + s + 1, cy - s - 1 + d);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

void drawArrow(HDC dc, const RECT& r, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    const int s = std::max(2, dpY(3));
    const int x = r.right - gutter() / 2 - s / 2;
    const int cy = (r.top + r.bottom) / 2;
    // Draws a right-pointing triangle in columns. LineTo leaves out its end point, hence the + 1:
    // for s = 3 the columns are 7, 5, 3 and 1 pixels high.
    for (int i = 0; i <= s; ++i) {
        MoveToEx(dc, x + i, cy - (s - i), nullptr);
        LineTo(dc, x + i, cy + (s - i) + 1);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

void paintItem(HDC dc, const Level& level, std::size_t i, HWND owner) {
    const MenuItem& it = level.items[i];
    const RECT& r = level.rects[i];
    // The cast keeps the comparison signed, so that a selection of -1 matches no item.
    const bool selected = static_cast<int>(i) == level.selected;
    if (it.separator()) {
        RECT line{r.left + dpX(2), (r.top + r.bottom) / 2, r.right - dpX(2), (r.top + r.bottom) / 2 + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_GRAYTEXT));
        return;
    }
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // Gray wins over the selection colour, so a grayed item looks disabled in either state.
    const COLORREF text = it.grayed() ? GetSysColor(COLOR_GRAYTEXT)
                          : selected  ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                      : GetSysColor(COLOR_MENUTEXT);
    SetTextColor(dc, text);
    SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (it.ownerDraw()) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_MENU;
        dis.itemID = it.id;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (selected ? ODS_SELECTED : 0) | (it.grayed() ? ODS_GRAYED | ODS_DISABLED : 0) |
                        (it.checked() ? ODS_CHECKED : 0);
        dis.hwndItem = reinterpret_cast<HWND>(level.menu);
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = it.data;
        // The owner may select its own fonts and colours into the DC; saving and restoring keeps
        // them from leaking into the items painted next.
        const int saved = SaveDC(dc);
        SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
        return;
    }
    if (it.checked())
        drawCheck(dc, r, text);
    if (it.sub)
        drawArrow(dc, r, text);
    auto [label, accel] = splitTab(it.text);
    RECT tr{r.left + gutter(), r.top, r.right - gutter(), r.bottom};
    SetBkMode(dc, TRANSPARENT);
    // The label is passed with its "&" marks, which DrawTextW turns into an underline. The
    // accelerator text uses DT_NOPREFIX, so an "&" in it shows as itself.
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!accel.empty())
        DrawTextW(dc, accel.c_str(), static_cast<int>(accel.size()), &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
}

// Paints from the level's copy, never from the live menu. A window without a level still gets its
// background and border. The system colour brushes used here are not ours to delete.
void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    if (const Level* level = levelOf(hwnd)) {
        HGDIOBJ oldFont = SelectObject(dc, menuFont());
        for (std::size_t i = 0; i < level->items.size(); ++i)
            paintItem(dc, *level, i, t_tracker->owner);
        SelectObject(dc, oldFont);
    }
    // The thin border that sets the popup off the screen under it.
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
    RECT edges[4] = {{0, 0, client.right, 1},
                     {0, client.bottom - 1, client.right, client.bottom},
                     {0, 0, 1, client.bottom},
                     {client.right - 1, 0, client.right, client.bottom}};
    for (const RECT& e : edges)
        FillRect(dc, &e, frame);
    EndPaint(hwnd, &ps);
}

LRESULT popupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erase as done, since paint covers the whole client area; erasing first would
        // only add flicker.
        return 1;
    case MN_GETHMENU: {
        const Level* level = levelOf(hwnd);
        return level ? reinterpret_cast<LRESULT>(level->menu) : 0;
    }
    case WM_MOUSEACTIVATE:
        return 3; // MA_NOACTIVATE: the menu never takes the activation from its owner
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) {
    if (!menuOf(menu))
        return FALSE;
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // One loop per thread: an owner that tries to open another popup while handling a message from
    // this menu gets an error.
    if (t_tracker) {
        SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    registerPopupClass();
    Tracker t;
    t.owner = owner;
    t.notify = (flags & TPM_NONOTIFY) == 0;
    // Set before the first message to the owner, so a nested call made from WM_ENTERMENULOOP is
    // already refused.
    t_tracker = &t;
    if (t.notify)
        SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    // rcExclude is read only if the caller's cbSize says that the structure is large enough to
    // hold it.
    const RECT* exclude = params && params->cbSize >= sizeof(TPMPARAMS) ? &params->rcExclude : nullptr;
    bool opened = openLevel(t, menu, 0, flags, POINT{x, y}, exclude);
    if (opened) {
        SetCapture(t.levels.front()->hwnd);
        while (!t.done) {
            MSG m;
            const BOOL r = GetMessageW(&m, nullptr, 0, 0);
            if (r == 0) {
                // WM_QUIT ends the menu and stays for the loop outside.
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            if (r == -1 || !IsWindow(owner))
                break;
            // Whatever is not input is dispatched as usual, so the popups and the thread's other
            // windows keep painting while the menu is open.
            if (!takeInput(t, m))
                DispatchMessageW(&m);
            if (t.levels.empty() || GetCapture() != t.levels.front()->hwnd)
                break; // somebody took the stylus away: the menu gives up
        }
        // Released only if the top popup still holds it, so a capture that another window has
        // taken is left alone.
        if (!t.levels.empty() && GetCapture() == t.levels.front()->hwnd)
            ReleaseCapture();
        closeFrom(t, 0);
    }
    // Cleared before WM_EXITMENULOOP, so the owner may open a new menu from that handler.
    t_tracker = nullptr;
    if (t.notify && IsWindow(owner))
        SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
    if (!opened)
        return FALSE;
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(t.chosen);
    // Posted after the popups are gone, so the command runs once the loop has ended. MAKEWPARAM
    // carries just the low 16 bits of the id: 0x12345 would arrive as 0x2345.
    if (t.chosen && t.notify)
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(t.chosen), 0), 0);
    return TRUE;
}

// Passes no TPMPARAMS, so the popup is placed without an excluded area.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// Works from the levels of this thread's running loop, so it fails when no menu is being tracked
// here.
BOOL GetMenuItemRect(HWND, HMENU menu, UINT item, LPRECT rect) {
    if (!rect || !t_tracker)
        return FALSE;
    for (const auto& level : t_tracker->levels) {
        if (level->menu != menu)
            continue;
        if (item >= level->rects.size())
            return FALSE;
        RECT wr;
        GetWindowRect(level->hwnd, &wr);
        *rect = level->rects[item];
        // The stored rectangles are client coordinates: for a popup at (40, 60), a first item
        // starting at (1, 1) is reported at (41, 61).
        OffsetRect(rect, wr.left, wr.top);
        return TRUE;
    }
    return FALSE;
}
